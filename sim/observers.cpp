// An observer's description lacks its class, which a bind needs: the
// observer interface's class name goes in front of it.
#include "observers.h"

#include <atomic>
#include <chrono>

#include "callback_host.h"
#include "log.h"

using corvane::AutoRefBase;
using corvane::Service;
using corvane::Tuple;

namespace zelsim {

namespace {
const char* const kObserverClass = "com.sarvel.zel.NotificationObserver";
const char* const kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";
constexpr std::size_t kMaxQueued = 4096;  // a backlog beyond this loses new messages
constexpr std::size_t kMaxDropped = 64;   // dropped registrations remembered for their unregistering
}  // namespace

struct Observers::Entry {
    Registration registration;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const Tuple>> queue;
    bool stopping = false;
    std::atomic<bool> done{false};
    std::thread thread;

    void run(Observers* owner);
    bool deliver(AutoRefBase& proxy, const Tuple& message);
    void warn(const std::string& what) const { log(Level::Warning, "observer " + registration.description + what); }
};

bool Observers::Entry::deliver(AutoRefBase& proxy, const Tuple& message) {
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

void Observers::Entry::run(Observers* owner) {
    AutoRefBase proxy;
    for (;;) {
        std::shared_ptr<const Tuple> message;
        {
            std::unique_lock<std::mutex> g(lock);
            wake.wait(g, [&] { return stopping || !queue.empty(); });
            if (stopping) break;
            message = queue.front();
            queue.pop_front();
        }
        if (!deliver(proxy, *message)) {
            warn(" dropped");
            std::lock_guard<std::mutex> g(owner->lock_);
            for (auto it = owner->active_.begin(); it != owner->active_.end(); ++it) {
                if (it->get() != this) continue;
                owner->retired_.push_back(*it);
                owner->active_.erase(it);
                owner->dropped_.push_back(registration);
                if (owner->dropped_.size() > kMaxDropped) owner->dropped_.pop_front();
                break;
            }
            break;
        }
    }
    done = true;
}

Observers::~Observers() { stop(); }

bool Observers::add(const Registration& registration) {
    std::string name;
    corvane::Address address;
    if (!parse_description(registration.bound, name, address)) return false;
    std::lock_guard<std::mutex> g(lock_);
    reap();
    for (const auto& e : active_)
        if (e->registration.description == registration.description) return true;
    for (auto it = dropped_.begin(); it != dropped_.end();)
        it = it->description == registration.description ? dropped_.erase(it) : it + 1;
    auto entry = std::make_shared<Entry>();
    entry->registration = registration;
    entry->thread = std::thread([entry, this] { entry->run(this); });
    active_.push_back(entry);
    log(Level::Info, "observer " + registration.description + " registered by " + caller_text(registration.caller));
    return true;
}

bool Observers::remove(const std::string& description, const std::string& caller) {
    std::lock_guard<std::mutex> g(lock_);
    reap();
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if ((*it)->registration.description != description) continue;
        if ((*it)->registration.caller != caller) {
            log(Level::Warning, "observer " + description + " stays: " + caller_text(caller) +
                                    " asked to unregister it, another caller registered it");
            return false;
        }
        {
            std::lock_guard<std::mutex> q((*it)->lock);
            (*it)->stopping = true;
        }
        (*it)->wake.notify_all();
        retired_.push_back(*it);
        active_.erase(it);
        log(Level::Info, "observer " + description + " unregistered");
        return true;
    }
    for (auto it = dropped_.rbegin(); it != dropped_.rend(); ++it) {
        if (it->description != description || it->caller != caller) continue;
        dropped_.erase(std::next(it).base());
        log(Level::Info, "observer " + description + " unregistered (it had been dropped)");
        return true;
    }
    return false;
}

void Observers::notify(const Tuple& message) {
    auto shared = std::make_shared<const Tuple>(message);
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& e : active_) {
        {
            std::lock_guard<std::mutex> q(e->lock);
            if (e->queue.size() >= kMaxQueued) {
                log(Level::Warning, "observer " + e->registration.description + " is behind: a notification is lost");
                continue;
            }
            e->queue.push_back(shared);
        }
        e->wake.notify_one();
    }
}

std::size_t Observers::count() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_.size();
}

void Observers::reap() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->done) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void Observers::stop() {
    std::vector<std::shared_ptr<Entry>> all;
    {
        std::lock_guard<std::mutex> g(lock_);
        all.swap(active_);
        for (auto& e : retired_) all.push_back(e);
        retired_.clear();
    }
    for (auto& e : all) {
        {
            std::lock_guard<std::mutex> q(e->lock);
            e->stopping = true;
        }
        e->wake.notify_all();
    }
    // A delivery in progress may wait for its call time-out: the process
    // does not wait for it beyond a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (auto& e : all) {
        while (!e->done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!e->thread.joinable()) continue;
        if (e->done) e->thread.join();
        else e->thread.detach();
    }
}

}  // namespace zelsim
