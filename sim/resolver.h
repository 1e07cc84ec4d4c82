// Host names resolved away from the thread that serves the calls. The
// system's resolver may take seconds for one name; the call thread must
// never wait for it, or every client waits too. Names are resolved by a
// few worker threads and their answers kept for a minute; a call waits for
// an answer only briefly, and for all calls together at most a twentieth
// of the time, so that a flood of slow names leaves the others served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/address.hpp>

namespace zelsim {

class Resolver {
public:
    enum class Answer {
        Resolved,  // `addresses` holds what the name stands for
        Failed,    // the name does not resolve
        Pending,   // not resolved in time: being resolved, ask again later
        Busy,      // too many names waiting: not even queued
    };

    // How long one call waits, and how much waiting all calls may do in
    // a second.
    static constexpr int kWaitMs = 25;
    static constexpr int kWaitBudgetMsPerSecond = 50;
    static constexpr int kWorkers = 2;
    static constexpr std::size_t kMaxQueued = 32;
    static constexpr std::size_t kMaxKept = 256;
    static constexpr int kKeepSeconds = 60;

    // Resolves "localhost" at once, so that the system's resolver has
    // loaded what it needs before the first registration waits for it.
    Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    // The addresses of `name` (a host name, not a literal address).
    Answer resolve(const std::string& name, std::vector<asio::ip::address>& addresses);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        bool done = false;
        bool failed = false;
        std::vector<asio::ip::address> addresses;
        Clock::time_point expires;
    };
    void work();
    void forget_oldest();  // with the lock held
    int take_wait_budget(int want_ms);  // with the lock held

    std::mutex lock_;
    std::condition_variable answered_, queued_;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> queue_;
    int workers_ = 0;
    Clock::time_point budget_second_;
    int budget_used_ms_ = 0;
};

}  // namespace zelsim
