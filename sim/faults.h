// Faults on demand: `--fault OPERATION:KIND[:N]` makes the simulator answer
// an operation badly, for a host's tests.
//
// Kinds: status (answer -1), raise (raise a middleware failure code, so the
// client's call raises), drop (close the connection, no reply), stall
// (answer after the client's call time-out), malformed (a reply frame that
// does not decode). Without N every call; with a number N every N-th call;
// with "once" the first call only.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim {

enum class FaultKind { None, Status, Raise, Drop, Stall, Malformed };

struct FaultRule {
    std::string operation;
    FaultKind kind = FaultKind::None;
    unsigned every = 1;  // fires on calls every, 2*every, ...
    bool once = false;   // fires on the first call only
};

// Parses "OPERATION:KIND[:N]"; false with `error` set when it is not one
// (the operation's name is checked by the caller).
bool parse_fault(const std::string& text, FaultRule& out, std::string& error);

class Faults {
public:
    void add(const FaultRule& rule);
    // Counts a call of `operation` and answers the fault it gets, if any
    // (the first of the faults that fire, in the order given).
    FaultKind next(const std::string& operation);

private:
    struct Armed {
        FaultRule rule;
        unsigned long calls = 0;
    };
    std::mutex lock_;
    std::vector<Armed> armed_;
};

const char* fault_name(FaultKind kind);

}  // namespace zelsim
