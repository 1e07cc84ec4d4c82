// Symbols, strings, durations and dates.
#include "corvane/values.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "corvane/errors.h"

namespace corvane {

void raise(int32_t code) { throw static_cast<int>(code); }

// ---- Symbol -----------------------------------------------------------------

namespace {

// The interned texts. Never destroyed: symbols live in static storage of
// other libraries and may outlive this one's static objects.
struct SymbolTable {
    std::mutex lock;
    std::unordered_set<std::string> texts;
    const std::string* empty;
    SymbolTable() { empty = &*texts.insert(std::string()).first; }
};

SymbolTable& symbols() {
    static SymbolTable* table = new SymbolTable();
    return *table;
}

const std::string* intern(const char* text, std::size_t length) {
    SymbolTable& t = symbols();
    if (length == 0) return t.empty;
    std::lock_guard<std::mutex> g(t.lock);
    // Element addresses of an unordered_set are stable across rehashing.
    return &*t.texts.emplace(text, length).first;
}

}  // namespace

Symbol::Symbol() noexcept : text_(symbols().empty) {}
Symbol::Symbol(const char* text) : text_(intern(text, text ? std::strlen(text) : 0)) {}
Symbol::Symbol(const std::string& text) : text_(intern(text.data(), text.size())) {}

// ---- AString ----------------------------------------------------------------

AString::AString(const char* text) {
    if (text) s_.assign(text);
}

AString::AString(const char* text, std::size_t length) {
    if (text) s_.assign(text, length);
}

AString& AString::operator+=(const char* text) {
    if (text) s_.append(text);
    return *this;
}

AString& AString::operator+=(const AString& other) {
    s_.append(other.s_);
    return *this;
}

std::size_t AString::find(const char* text, std::size_t pos) const {
    if (!text) return npos;
    const std::size_t at = s_.find(text, pos);
    return at == std::string::npos ? npos : at;
}

bool AString::operator==(const char* text) const {
    return text ? s_ == text : s_.empty();
}

AString operator+(const char* text, const AString& s) {
    AString r(text);
    r += s;
    return r;
}

AString operator+(const AString& s, const char* text) {
    AString r(s);
    r += text;
    return r;
}

// ---- TimePeriod -------------------------------------------------------------

TimePeriod::operator timeval() const noexcept {
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(seconds_);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(microseconds_);
    return tv;
}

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

TimeDate::operator std::tm() const {
    const int64_t t = epoch_seconds();
    std::tm r{};
#if defined(_WIN32)
    const __time64_t t64 = t;
    if (_localtime64_s(&r, &t64) == 0) return r;
#else
    const time_t tt = static_cast<time_t>(t);
    if (static_cast<int64_t>(tt) == t && localtime_r(&tt, &r) != nullptr) return r;
#endif
    return utc_tm(t);
}

}  // namespace corvane
