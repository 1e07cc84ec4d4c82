// The registered observers and the delivery of notifications to them.
//
// Each observer has a queue and a thread of its own, so that one that is
// slow or cannot be reached never holds up the others, nor the thread that
// serves the server's calls. An observer whose delivery fails (the bind or
// the call) is dropped and logged. Only the caller that registered an
// observer unregisters it.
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

// An observer as registered.
struct Registration {
    std::string description;  // "name@TCPIP:host:port", as the host gave it; unregistering names it
    std::string caller;       // the address it came from (empty within the process)
    std::string bound;        // the description bound to deliver: the same, or at the caller's address
};

class Observers {
public:
    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;
    ~Observers();

    // Registering a description already registered changes nothing. False
    // when the bound description names no address.
    bool add(const Registration& registration);
    // False when `description` was not registered, or not by `caller`. One
    // that was dropped after a failed delivery is still unregistered by its
    // caller, which may have closed its end first.
    bool remove(const std::string& description, const std::string& caller);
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
    std::deque<Registration> dropped_;  // the latest dropped, newest last
};

}  // namespace zelsim
