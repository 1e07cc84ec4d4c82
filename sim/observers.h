// The registered observers and the delivery of notifications to them.
//
// Deliveries run on one pool of threads (at most kMaxWorkers), each
// observer's notifications in order and one at a time, so that one that is
// slow or cannot be reached holds up a worker, never the others' order nor
// the thread that serves the server's calls. An observer whose delivery
// fails (the bind or the call) is dropped and logged. Registrations are
// kept once per endpoint (the bound description, normalised: aliases of one
// host or port are one observer), at most kMaxPerCaller for each caller and
// kMaxObservers in all. Only the caller that registered an observer
// unregisters it.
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
    std::string bound;        // the description bound to deliver, normalised (callback_host.h)
};

class Observers {
public:
    static constexpr std::size_t kMaxPerCaller = 8;
    static constexpr std::size_t kMaxObservers = 256;
    static constexpr std::size_t kMaxWorkers = 16;
    static constexpr std::size_t kMaxQueued = 4096;  // per observer; a backlog beyond loses new messages
    static constexpr std::size_t kKeptDropped = 64;

    enum class Added { Registered, Already, Malformed, OverCap };

    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;
    ~Observers();

    // A bound description already registered changes nothing (Already).
    Added add(const Registration& registration);
    // False when `description` was not registered, or not by `caller`.
    // `bound` is the description's bound form when it can be had without
    // resolving a name (empty otherwise): an alias of the registered one.
    // An observer dropped because it could not be reached is unregistered
    // all the same (true): a host closes its endpoint before it tells the
    // server, and a delivery may fail in between.
    bool remove(const std::string& description, const std::string& bound, const std::string& caller);
    // Queues `message` for every observer (the "message" of onMessage).
    void notify(const corvane::Tuple& message);
    std::size_t count() const;
    // Stops the workers; waits a moment for those still calling.
    void stop();

private:
    struct Entry;
    void schedule(const std::shared_ptr<Entry>& e);  // with lock_ held
    void work();
    void drop(Entry* e);

    mutable std::mutex lock_;
    std::condition_variable ready_changed_;
    std::vector<std::shared_ptr<Entry>> active_;
    std::deque<std::shared_ptr<Entry>> dropped_;  // the last kKeptDropped dropped, for remove()
    std::deque<std::shared_ptr<Entry>> ready_;  // observers with messages and no worker
    std::vector<std::thread> workers_;
    std::size_t idle_workers_ = 0;
    std::size_t busy_ = 0;  // workers inside a delivery
    bool stopping_ = false;
};

}  // namespace zelsim
