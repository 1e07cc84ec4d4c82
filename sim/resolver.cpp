// Workers start with the first name and stay; they are detached, since a
// resolution cannot be cancelled and the process ends without waiting.
#include "resolver.h"

#include <algorithm>
#include <cctype>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zelsim {

namespace {

// Serves name lookups from a map of answers under one lock, while the workers make the blocking
// resolver calls with that lock released. A call drops an expired entry, puts an unknown name in
// both map and queue, wakes a worker and waits briefly for the entry to be done. Later calls for
// that name find the unfinished entry and do not queue it again. The workers use the object for as
// long as the process runs, so it must live that long too.
asio::ip::address plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

}  // namespace

Resolver::Resolver() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.emplace("localhost", Entry());
    queue_.push_back("localhost");
    ++workers_;
    std::thread([this] { work(); }).detach();
}

// The whole grant is charged even if the answer comes sooner. Two calls of 25 ms use up the 50; a
// third within that second is granted 0 and only looks.
int Resolver::take_wait_budget(int want_ms) {
    const auto now = Clock::now();
    if (now - budget_second_ >= std::chrono::seconds(1)) {
        budget_second_ = now;
        budget_used_ms_ = 0;
    }
    const int left = kWaitBudgetMsPerSecond - budget_used_ms_;
    const int granted = std::max(0, std::min(want_ms, left));
    budget_used_ms_ += granted;
    return granted;
}

void Resolver::forget_oldest() {
    auto oldest = entries_.end();
    // Unfinished entries are passed over: erasing one would let a name already with a worker be
    // queued again.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.done && (oldest == entries_.end() || it->second.expires < oldest->second.expires)) oldest = it;
    if (oldest != entries_.end()) entries_.erase(oldest);
}

Resolver::Answer Resolver::resolve(const std::string& host, std::vector<asio::ip::address>& addresses) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::unique_lock<std::mutex> g(lock_);
    auto it = entries_.find(name);
    if (it != entries_.end() && it->second.done && Clock::now() >= it->second.expires) {
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        // Checked before forget_oldest(), so that a refused call costs no kept answer.
        if (queue_.size() >= kMaxQueued) return Answer::Busy;
        if (entries_.size() >= kMaxKept) forget_oldest();
        if (entries_.size() >= kMaxKept) return Answer::Busy;  // all of them still being resolved
        entries_.emplace(name, Entry());
        queue_.push_back(name);
        if (workers_ < kWorkers) {
            ++workers_;
            std::thread([this] { work(); }).detach();
        }
        queued_.notify_one();
    }
    // A short wait, within the budget that all calls share.
    const int wait_ms = take_wait_budget(kWaitMs);
    const auto until = Clock::now() + std::chrono::milliseconds(wait_ms);
    answered_.wait_until(g, until, [&] {
        const auto e = entries_.find(name);
        return e == entries_.end() || e->second.done;
    });
    // The wait gave up the lock, so the entry is looked up again instead of trusting `it`.
    const auto e = entries_.find(name);
    if (e == entries_.end() || !e->second.done) return Answer::Pending;
    if (e->second.failed) return Answer::Failed;
    addresses = e->second.addresses;
    return Answer::Resolved;
}

void Resolver::work() {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        queued_.wait(g, [&] { return !queue_.empty(); });
        const std::string name = queue_.front();
        queue_.pop_front();
        g.unlock();
        Entry result;
        asio::error_code ec;
        const auto results = resolver.resolve(name, "0", asio::ip::resolver_base::numeric_service, ec);
        result.failed = static_cast<bool>(ec);
        if (!ec)
            for (const auto& r : results) result.addresses.push_back(plain(r.endpoint().address()));
        result.done = true;
        // Failures are kept as long as addresses, counted from the answer.
        result.expires = Clock::now() + std::chrono::seconds(kKeepSeconds);
        g.lock();
        entries_[name] = std::move(result);
        answered_.notify_all();
    }
}

}  // namespace zelsim
