// Each fault counts the calls of its operation on its own, so two faults on
// one operation fire on their own schedules.
#include "faults.h"

#include <cstdlib>

namespace zelsim {

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};
// Read in both directions, by parse_fault and fault_name. None has no row, so "none" is refused as
// a kind and is what fault_name falls back to.
const KindName kKinds[] = {
    {FaultKind::Status, "status"}, {FaultKind::Raise, "raise"},         {FaultKind::Drop, "drop"},
    {FaultKind::Stall, "stall"},   {FaultKind::Malformed, "malformed"},
};

}  // namespace

const char* fault_name(FaultKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    return "none";
}

// `out` is written only on success, so a refused text leaves the caller's rule as it was.
bool parse_fault(const std::string& text, FaultRule& out, std::string& error) {
    const std::size_t a = text.find(':');
    if (a == std::string::npos) {
        error = "expected OPERATION:KIND[:N], got \"" + text + "\"";
        return false;
    }
    const std::size_t b = text.find(':', a + 1);
    FaultRule rule;
    rule.operation = text.substr(0, a);
    // "Op:stall:3" has a = 2 and b = 8, so the kind is the 5 characters from index 3.
    const std::string kind = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    for (const KindName& k : kKinds)
        if (kind == k.name) rule.kind = k.kind;
    if (rule.kind == FaultKind::None) {
        error = "unknown fault kind \"" + kind + "\" (status, raise, drop, stall, malformed)";
        return false;
    }
    if (b != std::string::npos) {
        const std::string n = text.substr(b + 1);
        char* end = nullptr;
        // An empty text skips strtoul and leaves `end` null, so emptiness must be tested before
        // `*end`. strtoul would take "-1" and wrap it, hence the sign test.
        const unsigned long every = n.empty() ? 0 : std::strtoul(n.c_str(), &end, 10);
        if (n == "once") {
            rule.once = true;
        } else if (n.empty() || *end != '\0' || every == 0 || every > 1000000000ul || n[0] == '-' || n[0] == '+') {
            error = "expected a positive number or \"once\" after the kind, got \"" + n + "\"";
            return false;
        } else {
            rule.every = static_cast<unsigned>(every);
        }
    }
    out = rule;
    return true;
}

void Faults::add(const FaultRule& rule) {
    std::lock_guard<std::mutex> g(lock_);
    armed_.push_back({rule, 0});
}

FaultKind Faults::next(const std::string& operation) {
    std::lock_guard<std::mutex> g(lock_);
    FaultKind hit = FaultKind::None;
    for (Armed& a : armed_) {
        if (a.rule.operation != operation) continue;
        // Counted even when an earlier rule has already hit: with periods 2 and 3, call 6 fires
        // both, the first added wins and the other's turn is spent.
        ++a.calls;
        // `every` must not be zero here; parse_fault refuses 0.
        const bool fires = a.rule.once ? a.calls == 1 : a.calls % a.rule.every == 0;
        if (fires && hit == FaultKind::None) hit = a.rule.kind;
    }
    return hit;
}

}  // namespace zelsim
