// A mutex-guarded queue filled by the callbacks (the middleware's thread)
// and emptied by zelctl's main thread.
#include "notifications.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zelctl {
namespace {

struct Inbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Event> events;
};

Inbox& inbox() {
    static Inbox* box = new Inbox;  // outlives every callback, also at exit
    return *box;
}

void push(Event&& event) {
    Inbox& box = inbox();
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        if (std::holds_alternative<SpectrumEvent>(event) && !box.events.empty() &&
            std::holds_alternative<SpectrumEvent>(box.events.back()))
            box.events.back() = std::move(event);
        else
            box.events.push_back(std::move(event));
    }
    box.ready.notify_one();
}

}  // namespace

bool next_event(Event& event, std::chrono::milliseconds wait) {
    Inbox& box = inbox();
    std::unique_lock<std::mutex> lock(box.mutex);
    if (!box.ready.wait_for(lock, wait, [&] { return !box.events.empty(); })) return false;
    event = std::move(box.events.front());
    box.events.pop_front();
    return true;
}

void clear_events() {
    Inbox& box = inbox();
    std::lock_guard<std::mutex> lock(box.mutex);
    box.events.clear();
}

void ZEL_CALL on_status(void* record) {
    if (!record) return;
    try {
        const auto* r = static_cast<const StatusNotificationRecord*>(record);
        push(StatusEvent{r->status, r->conditions});
    } catch (...) {
        // Nothing may reach the library's frames; a lost notification is all.
    }
}

void ZEL_CALL on_spectrum(void* record) {
    if (!record) return;
    try {
        const auto* r = static_cast<const SpectrumNotificationRecord*>(record);
        // Every channel, trailing zeros too: the sketch's energy axis stays put.
        push(SpectrumEvent{r->information, std::vector<int32_t>(r->data, r->data + ZEL_SPECTRUM_CHANNELS)});
    } catch (...) {
    }
}

void ZEL_CALL on_detection(void* record) {
    if (!record) return;
    try {
        push(DetectionEvent{*static_cast<const DetectionResultRecord*>(record)});
    } catch (...) {
    }
}

}  // namespace zelctl
