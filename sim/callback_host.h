// Who a registration may have called back: by default only the host that
// registered. An observer's description names the host to call; it is
// accepted when that host is the caller's own address (a literal address,
// or a name one of whose addresses it is), and the observer is then bound
// at the caller's address itself, so that a name resolved again later
// cannot lead the deliveries anywhere else.
#pragma once

#include <string>

#include <corvane/corvane.h>

namespace zelsim {

// Splits "name@TCPIP:host:port"; false when it names no address.
bool parse_description(const std::string& description, std::string& name, corvane::Address& address);

// The description to bind for a registration of `description` from the
// peer address `caller` (numeric text): the same name and port at the
// caller's address, or empty when the description's host is not the caller
// (or there is no caller, or no address in the description).
std::string bound_at_caller(const std::string& description, const std::string& caller);

// The caller as the log names it.
inline std::string caller_text(const std::string& caller) { return caller.empty() ? "(no peer)" : caller; }

}  // namespace zelsim
