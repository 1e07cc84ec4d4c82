// The observer that registration publishes, and the conversions of the
// three kinds of notification into the records its callbacks receive.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"
#include "notifications/observer.h"

namespace zel_dotnet {
namespace notifications {

// The instrument's conditions, the sub-tuple "conditions" of a status
// message (no class name of its own).
struct Conditions : core::records::TypedTuple<Conditions> {
    using Record = ConditionsRecord;
    static constexpr const char* kClassName = nullptr;
    static const core::records::Fields<Record>& fields();
};

// A status message: its "status" and "conditions".
struct StatusNotification : core::records::TypedTuple<StatusNotification> {
    using Record = StatusNotificationRecord;
    static constexpr const char* kClassName = nullptr;
    static const core::records::Fields<Record>& fields();
};

// The sub-tuple "spectrum" of a spectrum message: "information", then the
// counts in "data".
struct SpectrumNotification : core::records::TypedTuple<SpectrumNotification> {
    using Record = SpectrumNotificationRecord;
    static constexpr const char* kClassName = nullptr;
    static const core::records::Fields<Record>& fields();
};

// Each fills its record from the message under a handler of its own (the
// conditions convert as a sub-record of the status): a middleware failure
// ends that conversion, and what was filled stays. Fields a message lacks
// read as their defaults; channels past the message's counts, and counts
// past the last channel, are not written.
// spectrum_notification_in answers true when every field was read (the
// counts, its last, included).
void status_notification_in(const mw::Tuple& message, StatusNotificationRecord& into);
bool spectrum_notification_in(const mw::Tuple& message, SpectrumNotificationRecord& into);
// Clears what spectrum_notification_in will not write into a record of the
// stack: the information and the channels past the message's counts.
void clear_spectrum_notification(const mw::Tuple& message, SpectrumNotificationRecord& record);

// The observer with the host's three callbacks. onMessage reads the
// message's "id" and hands one record to the callback of that kind; the
// record is built cleared on the delivering thread's stack and lives while
// the callback runs. A null callback is never called; the answer is always
// 1. The callbacks are fixed at construction, so deliveries on any thread
// read them without a lock.
class ZELObserver : public com::sarvel::zel::NotificationObserver {
public:
    static constexpr int32_t kHandled = 1;

    ZELObserver(zel_notification_callback spectrum, zel_notification_callback status,
                zel_notification_callback detection);
    ~ZELObserver() override;

    int32_t onMessage(const Tuple& message) override;

private:
    const zel_notification_callback spectrum_;
    const zel_notification_callback status_;
    const zel_notification_callback detection_;
};

}  // namespace notifications
}  // namespace zel_dotnet
