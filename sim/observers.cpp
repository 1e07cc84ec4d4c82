// An observer's description lacks its class, which a bind needs: the
// observer interface's class name goes in front of it. A worker delivers
// a batch of one observer's messages, then puts it back in line, so that
// a busy observer does not keep a worker from the others.
#include "observers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "callback_host.h"
#include "log.h"

using corvane::AutoRefBase;
using corvane::Service;
using corvane::Tuple;

namespace zelsim {

namespace {
const char* const kObserverClass = "com.sarvel.zel.NotificationObserver";
const char* const kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";
constexpr int kBatch = 16;  // messages of one observer before the next observer's turn
}  // namespace

struct Observers::Entry {
    Registration registration;
    std::vector<std::string> aliases;  // descriptions that registered it, as given
    std::deque<std::shared_ptr<const Tuple>> queue;  // under Observers::lock_
    bool scheduled = false;  // in ready_, or a worker has it
    bool gone = false;       // unregistered or dropped
    bool lagging = false;    // its backlog is full (logged once)
    AutoRefBase proxy;       // the worker that has it uses it

    bool deliver(const Tuple& message);
    void warn(const std::string& what) const {
        log(Level::Warning, "observer " + shown(registration.description) + what);
    }
};

bool Observers::Entry::deliver(const Tuple& message) {
    if (proxy.is_empty()) {
        const std::string name = std::string(kObserverClass) + ":" + registration.bound;
        try {
            proxy = Service::bind(name.c_str());
        } catch (int code) {
            warn(": bind failed (" + std::to_string(code) + ")");
            return false;
        }
        if (proxy.is_empty()) {
            warn(" cannot be reached");
            return false;
        }
    }
    Tuple request, reply;
    request.set_tuple("message", message);
    try {
        static_cast<Service*>(proxy.get_())->call(kOnMessage, request, reply);
    } catch (int code) {
        warn(": delivery failed (" + std::to_string(code) + ")");
        return false;
    }
    return true;
}

Observers::~Observers() { stop(); }

Observers::Added Observers::add(const Registration& registration) {
    std::string name;
    corvane::Address address;
    if (!parse_description(registration.bound, name, address)) return Added::Malformed;
    std::lock_guard<std::mutex> g(lock_);
    std::size_t of_caller = 0;
    for (const auto& e : active_) {
        if (e->registration.bound == registration.bound) {
            if (e->registration.caller == registration.caller &&
                std::find(e->aliases.begin(), e->aliases.end(), registration.description) == e->aliases.end() &&
                e->aliases.size() < kMaxPerCaller)
                e->aliases.push_back(registration.description);
            return Added::Already;
        }
        if (e->registration.caller == registration.caller) ++of_caller;
    }
    if (of_caller >= kMaxPerCaller || active_.size() >= kMaxObservers) {
        log(Level::Warning, "observer " + shown(registration.description) + " refused: " +
                                caller_text(registration.caller) + " has " + std::to_string(of_caller) +
                                " observers of the " + std::to_string(kMaxPerCaller) + " a caller may have, of " +
                                std::to_string(active_.size()) + " in all");
        return Added::OverCap;
    }
    auto entry = std::make_shared<Entry>();
    entry->registration = registration;
    entry->aliases.push_back(registration.description);
    active_.push_back(entry);
    log(Level::Info, "observer " + shown(registration.description) + " registered by " +
                         caller_text(registration.caller));
    return Added::Registered;
}

bool Observers::remove(const std::string& description, const std::string& bound, const std::string& caller) {
    std::lock_guard<std::mutex> g(lock_);
    const auto names = [&](const Entry& e) {
        return std::find(e.aliases.begin(), e.aliases.end(), description) != e.aliases.end() ||
               (!bound.empty() && e.registration.bound == bound);
    };
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        Entry& e = **it;
        if (!names(e)) continue;
        if (e.registration.caller != caller) {
            log(Level::Warning, "observer " + shown(description) + " stays: " + caller_text(caller) +
                                    " asked to unregister it, another caller registered it");
            return false;
        }
        e.gone = true;
        e.queue.clear();
        active_.erase(it);
        log(Level::Info, "observer " + shown(description) + " unregistered");
        return true;
    }
    for (auto it = dropped_.begin(); it != dropped_.end(); ++it) {
        if (!names(**it) || (*it)->registration.caller != caller) continue;
        dropped_.erase(it);
        log(Level::Info, "observer " + shown(description) + " unregistered (it had been dropped)");
        return true;
    }
    return false;
}

void Observers::schedule(const std::shared_ptr<Entry>& e) {
    if (e->scheduled || e->gone || e->queue.empty()) return;
    e->scheduled = true;
    ready_.push_back(e);
    // A worker for every observer waiting, as far as the pool goes: one
    // stuck in a call that does not answer leaves the others theirs.
    if (ready_.size() > idle_workers_ && workers_.size() < kMaxWorkers) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the workers there are serve it.
        }
    }
    ready_changed_.notify_one();
}

void Observers::notify(const Tuple& message) {
    auto shared = std::make_shared<const Tuple>(message);
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& e : active_) {
        if (e->queue.size() >= kMaxQueued) {
            if (!e->lagging) e->warn(" is behind: notifications are lost until it catches up");
            e->lagging = true;
            continue;
        }
        e->lagging = false;
        e->queue.push_back(shared);
        schedule(e);
    }
}

void Observers::drop(Entry* gone) {
    // With lock_ held.
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (it->get() != gone) continue;
        dropped_.push_back(*it);
        if (dropped_.size() > kKeptDropped) dropped_.pop_front();
        active_.erase(it);
        break;
    }
    gone->gone = true;
    gone->queue.clear();
    gone->proxy = AutoRefBase();  // called by the worker that has it
}

void Observers::work() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        ++idle_workers_;
        ready_changed_.wait(g, [&] { return stopping_ || !ready_.empty(); });
        --idle_workers_;
        if (stopping_) return;
        std::shared_ptr<Entry> e = ready_.front();
        ready_.pop_front();
        for (int sent = 0; sent < kBatch && !e->gone && !e->queue.empty() && !stopping_; ++sent) {
            std::shared_ptr<const Tuple> message = e->queue.front();
            e->queue.pop_front();
            ++busy_;
            g.unlock();
            const bool delivered = e->deliver(*message);
            g.lock();
            --busy_;
            if (!delivered && !e->gone) {
                e->warn(" dropped");
                drop(e.get());
            }
        }
        e->scheduled = false;
        if (stopping_) return;
        if (!e->gone && !e->queue.empty()) schedule(e);  // its turn again, after the others
    }
}

std::size_t Observers::count() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_.size();
}

void Observers::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        threads.swap(workers_);
        active_.clear();
        dropped_.clear();
        ready_.clear();
    }
    ready_changed_.notify_all();
    // A delivery in progress may wait for its call time-out: the process
    // does not wait for it beyond a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (busy_ == 0) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool all_out = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        all_out = busy_ == 0;
    }
    for (auto& t : threads) {
        if (all_out) t.join();
        else t.detach();
    }
}

}  // namespace zelsim
