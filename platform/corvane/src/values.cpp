// Interned names and local time, shared by the inline value code.
#include "corvane/values.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "corvane/errors.h"

namespace corvane {

// ---- Symbol -----------------------------------------------------------------

namespace {

// The interned texts, found by a view of the text so that interning a
// known name allocates nothing. Never destroyed: symbols live in static
// storage of other libraries and may outlive this one's static objects.
struct SymbolTable {
    std::mutex lock;
    std::unordered_map<std::string_view, const std::string*> texts;  // views into the values
    const std::string* empty = new std::string();
    std::size_t from_wire = 0;  // texts interned by received_name
};

SymbolTable& symbols() {
    static SymbolTable* table = new SymbolTable();
    return *table;
}

}  // namespace

namespace detail {

const std::string* intern(const char* text, std::size_t length) noexcept {
    SymbolTable& t = symbols();
    if (!text || length == 0) return t.empty;
    try {
        std::lock_guard<std::mutex> g(t.lock);
        const std::string_view key(text, length);
        auto it = t.texts.find(key);
        if (it != t.texts.end()) return it->second;
        std::unique_ptr<std::string> copy(new std::string(text, length));
        t.texts.emplace(std::string_view(*copy), copy.get());
        return copy.release();  // never freed: symbols keep pointing at it
    } catch (...) {
        return t.empty;  // out of memory: the name reads as empty
    }
}

std::uintptr_t received_name(const char* text, std::size_t length) noexcept {
    SymbolTable& t = symbols();
    try {
        {
            std::lock_guard<std::mutex> g(t.lock);
            const std::string_view key(text, length);
            auto it = t.texts.find(key);
            if (it != t.texts.end()) return reinterpret_cast<std::uintptr_t>(it->second);
            // Interned while the names received so far stay under the bound:
            // a peer's usual vocabulary, found by pointer from then on.
            if (t.from_wire < kMaxNamesFromWire && length <= kLongestNameFromWire) {
                std::unique_ptr<std::string> copy(new std::string(text, length));
                t.texts.emplace(std::string_view(*copy), copy.get());
                ++t.from_wire;
                return reinterpret_cast<std::uintptr_t>(copy.release());
            }
        }
        auto* n = new ReceivedName();
        n->text.assign(text, length);
        static_assert(alignof(ReceivedName) > 1, "the lowest bit marks a received name");
        return reinterpret_cast<std::uintptr_t>(n) | 1u;
    } catch (...) {
        return 0;
    }
}

void free_received_name(ReceivedName* name) noexcept { delete name; }

std::size_t interned_count() noexcept {
    SymbolTable& t = symbols();
    std::lock_guard<std::mutex> g(t.lock);
    return t.texts.size();
}

}  // namespace detail

// ---- TimeDate ---------------------------------------------------------------

namespace {

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

std::tm utc_tm(int64_t t) {
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    std::tm r{};
    r.tm_year = static_cast<int>(y - 1900);
    r.tm_mon = static_cast<int>(m) - 1;
    r.tm_mday = static_cast<int>(d);
    r.tm_hour = static_cast<int>(secs / 3600);
    r.tm_min = static_cast<int>(secs % 3600 / 60);
    r.tm_sec = static_cast<int>(secs % 60);
    r.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    int64_t jan1;
    {
        // Day of the year: days since 1 January of the same year.
        const int64_t yy = y - 1;
        jan1 = 365 * (yy - 1969) + (yy / 4 - 1969 / 4) - (yy / 100 - 1969 / 100) + (yy / 400 - 1969 / 400);
    }
    r.tm_yday = static_cast<int>(days - jan1);
    r.tm_isdst = 0;
    return r;
}

}  // namespace

namespace detail {

void local_time(int64_t t, std::tm& out) noexcept {
#if defined(_WIN32)
    const __time64_t t64 = t;
    if (_localtime64_s(&out, &t64) == 0) return;
#else
    const time_t tt = static_cast<time_t>(t);
    if (static_cast<int64_t>(tt) == t && localtime_r(&tt, &out) != nullptr) return;
#endif
    out = utc_tm(t);
}

}  // namespace detail

}  // namespace corvane
