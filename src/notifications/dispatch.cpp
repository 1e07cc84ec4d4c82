#include "notifications/dispatch.h"

#include "measures/details.h"

namespace zel_dotnet {
namespace notifications {

using namespace core::records;
using mw::AString;
using mw::Symbol;
using mw::Tuple;

const Fields<ConditionsRecord>& Conditions::fields() {
    using R = ConditionsRecord;
    static const Fields<R> table = {
        real<&R::temperature>("temperature"),
        real<&R::acceleratingVoltage>("acceleratingVoltage"),
        flag<&R::readyForAcquisition>("readyForAcquisition"),
        flag<&R::acceptableTemperature>("acceptableTemperature"),
        flag<&R::acceptableAcceleratingVoltage>("acceptableAcceleratingVoltage"),
    };
    return table;
}

const Fields<StatusNotificationRecord>& StatusNotification::fields() {
    using R = StatusNotificationRecord;
    static const Fields<R> table = {
        integer<&R::status>("status"),
        record<&R::conditions, Conditions>("conditions"),
    };
    return table;
}

const Fields<SpectrumNotificationRecord>& SpectrumNotification::fields() {
    using R = SpectrumNotificationRecord;
    static const Fields<R> table = {
        record<&R::information, measures::SpectrumInformation>("information"),
        channels<&R::data>("data"),
    };
    return table;
}

void status_notification_in(const Tuple& message, StatusNotificationRecord& into) {
    read_record<StatusNotification>(message, into);
}

void spectrum_notification_in(const Tuple& message, SpectrumNotificationRecord& into) {
    static const Symbol kSpectrum("spectrum");
    // The information and the counts, under a handler of their own.
    read_part<SpectrumNotification>(message, kSpectrum, into);
}

ZELObserver::ZELObserver(zel_notification_callback spectrum, zel_notification_callback status,
                         zel_notification_callback detection)
    : spectrum_(spectrum), status_(status), detection_(detection) {}

ZELObserver::~ZELObserver() = default;

int32_t ZELObserver::onMessage(const Tuple& message) {
    static const Symbol kId("id");
    static const Symbol kDetection("detection");

    AString id;
    try {
        message.get_astring(kId, id);
    } catch (mw::Failure) {
        return kHandled;  // an "id" that is no text names no kind
    }

    // Each record is cleared first, so that what a message does not fill
    // reads 0 rather than whatever the stack held.
    if (id == "ZEL_STATUS") {
        if (!status_) return kHandled;
        StatusNotificationRecord record{};
        status_notification_in(message, record);
        status_(&record);
    } else if (id == "ZEL_SPECTRUM") {
        if (!spectrum_) return kHandled;
        SpectrumNotificationRecord record{};
        spectrum_notification_in(message, record);
        spectrum_(&record);
    } else if (id == "ZEL_DETECTION") {
        if (!detection_) return kHandled;
        DetectionResultRecord record{};
        read_part<measures::DetectionResult>(message, kDetection, record);
        detection_(&record);
    }
    return kHandled;
}

}  // namespace notifications
}  // namespace zel_dotnet
