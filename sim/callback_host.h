// Who a registration may have called back: by default only the host that
// registered. An observer's description names the host to call; it is
// accepted when that host is the caller's own address (a literal address,
// or a name one of whose addresses it is), and the observer is then bound
// at the caller's address itself, so that a name resolved again later
// cannot lead the deliveries anywhere else. Names are resolved by the
// Resolver, never on the thread that serves the call.
#pragma once

#include <string>

#include <corvane/corvane.h>

namespace zelsim {

class Resolver;

// Splits "name@TCPIP:host:port"; false when it names no address.
bool parse_description(const std::string& description, std::string& name, corvane::Address& address);

enum class HostCheck {
    Caller,      // the host is the caller
    NotCaller,   // it is not (or there is no caller, or no address)
    Unresolved,  // a name not resolved in time: the caller may ask again
};

// The description to bind for a registration of `description` from the
// peer address `caller` (numeric text): the same name and port at the
// caller's address, or empty when `check` is not HostCheck::Caller.
std::string bound_at_caller(const std::string& description, const std::string& caller, Resolver& resolver,
                            HostCheck& check);

// The same as bound_at_caller for a literal host; empty for a name, which
// is not resolved.
std::string literal_bound_at_caller(const std::string& description, const std::string& caller);

// `description` with a literal host in its usual form and a name in lower
// case, and the port as a plain number: one text for all the spellings of
// one endpoint ("127.0.0.1", "127.1"; "0050", "50"). Empty when it names
// no address.
std::string normalised(const std::string& description);

// The caller as the log names it.
inline std::string caller_text(const std::string& caller) { return caller.empty() ? "(no peer)" : caller; }

}  // namespace zelsim
