// Each kind's fields under the record's own names.
#include "event_text.h"

#include <cstdio>

#include "decisions.h"
#include "spectrum.h"
#include "times.h"

namespace zelctl {
namespace {

// Renders a notification in one of two forms. event_line and event_json pass the variant to
// std::visit with LineOf or JsonOf, which hold one overload per kind of event, so a new
// alternative in Event needs an overload in both. The JSON objects carry a kind key that tells a
// reader which other keys to expect. Spectra are reduced to their times and totals in both forms;
// the channel contents are not written out.
json conditions_json(const ConditionsRecord& c) {
    return {{"temperature", c.temperature},
            {"acceleratingVoltage", c.acceleratingVoltage},
            {"readyForAcquisition", c.readyForAcquisition},
            {"acceptableTemperature", c.acceptableTemperature},
            {"acceptableAcceleratingVoltage", c.acceptableAcceleratingVoltage}};
}

// The times leave the record's integer units here, as ISO text and as seconds, while evChannel and
// offset pass through unchanged.
json information_json(const SpectrumInformationRecord& i) {
    return {{"startDate", iso_utc(i.startDate)},
            {"duration", seconds_of(i.duration)},
            {"liveTime", seconds_of(i.liveTime)},
            {"evChannel", i.evChannel},
            {"offset", i.offset}};
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

struct LineOf {
    std::string operator()(const StatusEvent& e) const {
        // snprintf cuts the text at 255 characters and still terminates it. The bound matters
        // because %.2f writes a very large double with hundreds of digits.
        char t[256];
        std::snprintf(t, sizeof t,
                      "status %d: temperature %.2f (%s), accelerating voltage %.2f (%s), ready for acquisition: %s",
                      static_cast<int>(e.status), e.conditions.temperature,
                      e.conditions.acceptableTemperature ? "acceptable" : "not acceptable",
                      e.conditions.acceleratingVoltage,
                      e.conditions.acceptableAcceleratingVoltage ? "acceptable" : "not acceptable",
                      yes_no(e.conditions.readyForAcquisition));
        return t;
    }
    std::string operator()(const SpectrumEvent& e) const {
        char t[256];
        // The cast of the total to long long below keeps the argument in step with %lld, whatever
        // integer type total_counts returns.
        std::snprintf(t, sizeof t, "spectrum: %.3f s (live %.3f s), %zu channels, %lld counts",
                      seconds_of(e.information.duration), seconds_of(e.information.liveTime), e.data.size(),
                      static_cast<long long>(total_counts(e.data)));
        return t;
    }
    std::string operator()(const DetectionEvent& e) const { return "detection: " + detection_text(e.result); }
};

struct JsonOf {
    json operator()(const StatusEvent& e) const {
        return {{"kind", "status"}, {"status", e.status}, {"conditions", conditions_json(e.conditions)}};
    }
    json operator()(const SpectrumEvent& e) const {
        // Braced pairs that each start with a string become a JSON object; an element of another
        // shape would turn the whole list into an array.
        return {{"kind", "spectrum"},
                {"information", information_json(e.information)},
                {"channels", e.data.size()},
                {"totalCounts", total_counts(e.data)}};
    }
    json operator()(const DetectionEvent& e) const {
        // The result sits under its own key. The numeric code is kept beside the name, so a code
        // that the table lacks, named "unknown", can still be told from others.
        return {{"kind", "detection"},
                {"detection",
                 {{"value", e.result.value},
                  {"sigma", e.result.sigma},
                  {"decision", e.result.decision},
                  {"decisionName", decision_name(e.result.decision)}}}};
    }
};

}  // namespace

std::string event_line(const Event& event) { return std::visit(LineOf{}, event); }
json event_json(const Event& event) { return std::visit(JsonOf{}, event); }

}  // namespace zelctl
