// The registered observers and the delivery of notifications to them.
//
// Each observer has a queue and a thread of its own, so that one that is
// slow or cannot be reached never holds up the others, nor the thread that
// serves the server's calls. An observer whose delivery fails (the bind or
// the call) is dropped and logged.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <corvane/corvane.h>

namespace zelsim {

class Observers {
public:
    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;
    ~Observers();

    // "name@TCPIP:host:port". Registering one already registered changes
    // nothing. False for a description that names no address.
    bool add(const std::string& description);
    // False when it was not registered.
    bool remove(const std::string& description);
    // Queues `message` for every observer (the "message" of onMessage).
    void notify(const corvane::Tuple& message);
    std::size_t count() const;
    // Stops every delivery thread; waits a moment for those still calling.
    void stop();

private:
    struct Entry;
    void reap();  // joins the threads of observers that are gone

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Entry>> active_;
    std::vector<std::shared_ptr<Entry>> retired_;
};

}  // namespace zelsim
