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

bool parse_fault(const std::string& text, FaultSpec& out, std::string& error) {
    const std::size_t a = text.find(':');
    if (a == std::string::npos) {
        error = "expected OPERATION:KIND[:N], got \"" + text + "\"";
        return false;
    }
    const std::size_t b = text.find(':', a + 1);
    FaultSpec spec;
    spec.operation = text.substr(0, a);
    const std::string kind = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    for (const KindName& k : kKinds)
        if (kind == k.name) spec.kind = k.kind;
    if (spec.kind == FaultKind::None) {
        error = "unknown fault kind \"" + kind + "\" (status, raise, drop, stall, malformed)";
        return false;
    }
    if (b != std::string::npos) {
        const std::string n = text.substr(b + 1);
        char* end = nullptr;
        const unsigned long every = n.empty() ? 0 : std::strtoul(n.c_str(), &end, 10);
        if (n == "once") {
            spec.once = true;
        } else if (n.empty() || *end != '\0' || every == 0 || every > 1000000000ul || n[0] == '-' || n[0] == '+') {
            error = "expected a positive number or \"once\" after the kind, got \"" + n + "\"";
            return false;
        } else {
            spec.every = static_cast<unsigned>(every);
        }
    }
    out = spec;
    return true;
}

void Faults::add(const FaultSpec& spec) {
    std::lock_guard<std::mutex> g(lock_);
    armed_.push_back({spec, 0});
}

FaultKind Faults::next(const std::string& operation) {
    std::lock_guard<std::mutex> g(lock_);
    FaultKind hit = FaultKind::None;
    for (Armed& a : armed_) {
        if (a.spec.operation != operation) continue;
        ++a.calls;
        const bool fires = a.spec.once ? a.calls == 1 : a.calls % a.spec.every == 0;
        if (fires && hit == FaultKind::None) hit = a.spec.kind;
    }
    return hit;
}

}  // namespace zelsim
