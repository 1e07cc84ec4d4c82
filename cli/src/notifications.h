// The server's notifications as zelctl keeps them. The library runs the
// callbacks on the middleware's thread: they only copy the record into the
// inbox, and zelctl's own thread takes the events out and prints them.
#pragma once

#include <chrono>
#include <cstdint>
#include <variant>
#include <vector>

#include "zel_dotnet.h"

namespace zelctl {

struct StatusEvent {
    int32_t status;
    ConditionsRecord conditions;
};

struct SpectrumEvent {
    SpectrumInformationRecord information;
    std::vector<int32_t> data;  // every channel of the record
};

struct DetectionEvent {
    DetectionResultRecord result;
};

using Event = std::variant<StatusEvent, SpectrumEvent, DetectionEvent>;

// The next event, waiting at most `wait`. Consecutive spectra that were
// not taken yet are merged into the latest one: a live view needs only it.
bool next_event(Event& event, std::chrono::milliseconds wait);
// Drops whatever is queued (before a measure starts).
void clear_events();

// The callbacks handed to zel_registerObserver. They never throw.
void ZEL_CALL on_status(void* record);
void ZEL_CALL on_spectrum(void* record);
void ZEL_CALL on_detection(void* record);

}  // namespace zelctl
