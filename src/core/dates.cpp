#include "core/dates.h"

#include <atomic>
#include <cstddef>
#include <ctime>

#include <zel_winrt.h>

namespace zel_dotnet {
namespace core {

namespace {

int64_t convert(const mw::TimeDate& date) {
    std::tm broken_down = date;
    return static_cast<int64_t>(_mktime64(&broken_down));
}

// The dates converted last, with their seconds. A conversion is two passes
// through the time zone (two thousand instructions or so), and a host that
// reads its configuration again finds the same few dates in it. The zone is
// the one the C runtime loaded at its first use and keeps (until a tzset
// call loads it again), so a date's seconds stay what they were. One thread
// at a time looks in it: a thread that finds it in use converts without it.
class DateMemo {
public:
    int64_t to_epoch_seconds(const mw::TimeDate& date) {
        const int64_t key = date.epoch_seconds();
        if (in_use_.exchange(true, std::memory_order_acquire)) return convert(date);
        for (const Entry& e : entries_)
            if (e.filled && e.date == key) {
                const int64_t seconds = e.seconds;
                in_use_.store(false, std::memory_order_release);
                return seconds;
            }
        const int64_t seconds = convert(date);
        entries_[next_] = Entry{key, seconds, true};
        next_ = (next_ + 1) % kEntries;
        in_use_.store(false, std::memory_order_release);
        return seconds;
    }

private:
    struct Entry {
        int64_t date;
        int64_t seconds;
        bool filled;
    };
    // A configuration holds three dates, a measure and the characteristics one each.
    static constexpr std::size_t kEntries = 8;
    std::atomic<bool> in_use_{false};
    Entry entries_[kEntries] = {};
    std::size_t next_ = 0;  // the entry the next new date takes
};

DateMemo memo;

}  // namespace

int64_t to_epoch_seconds(const mw::TimeDate& date) { return memo.to_epoch_seconds(date); }

}  // namespace core
}  // namespace zel_dotnet
