#include "notifications/dispatch.h"

#include <cstring>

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
        channels<&R::data>("data"),  // last: the observer relies on it (onMessage)
    };
    return table;
}

void status_notification_in(const Tuple& message, StatusNotificationRecord& into) {
    read_record<StatusNotification>(message, into);
}

namespace {
const Symbol& spectrum_symbol() {
    static const Symbol kSpectrum("spectrum");
    return kSpectrum;
}
const Symbol& data_symbol() {
    static const Symbol kData("data");
    return kData;
}
// The channels a read of `message` fills.
std::size_t channels_filled(const Tuple& message) {
    const std::size_t counts = mw::counts_held(message, spectrum_symbol(), data_symbol());
    const std::size_t channels = ZEL_SPECTRUM_CHANNELS;
    return counts < channels ? counts : channels;
}
}  // namespace

bool spectrum_notification_in(const Tuple& message, SpectrumNotificationRecord& into) {
    // The information and the counts, under a handler of their own.
    return read_part<SpectrumNotification>(message, spectrum_symbol(), into);
}

void clear_spectrum_notification(const Tuple& message, SpectrumNotificationRecord& record) {
    std::memset(&record.information, 0, sizeof record.information);
    const std::size_t filled = channels_filled(message);
    std::memset(record.data + filled, 0, sizeof(int32_t) * (ZEL_SPECTRUM_CHANNELS - filled));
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
        // Cleared but for the channels the counts will fill: those are
        // written once, by the read, or cleared when it stopped before them
        // (the counts are the table's last field).
        SpectrumNotificationRecord record;
        clear_spectrum_notification(message, record);
        if (!spectrum_notification_in(message, record))
            std::memset(record.data, 0, sizeof(int32_t) * channels_filled(message));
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
