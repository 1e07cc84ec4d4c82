// The host of a description is compared with the caller as addresses, an
// IPv4 address seen through an IPv6 socket as itself. A literal address is
// read as inet_aton reads it ("127.1" is 127.0.0.1), as the system's
// connect would.
#include "callback_host.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <asio/ip/address.hpp>

#if defined(_WIN32)
#  include <winsock2.h>
#else
#  include <arpa/inet.h>
#endif

#include "resolver.h"

namespace zelsim {

namespace {

asio::ip::address plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

// A literal address in any form the system takes for one; false for a name.
bool literal(const std::string& host, asio::ip::address& out) {
    asio::error_code ec;
    out = asio::ip::make_address(host, ec);
    if (!ec) {
        out = plain(out);
        return true;
    }
#if !defined(_WIN32)
    // The short and numeric IPv4 forms ("127.1", "2130706433").
    in_addr a{};
    if (!host.empty() && host.find_first_not_of("0123456789.xXabcdefABCDEF") == std::string::npos &&
        inet_aton(host.c_str(), &a) != 0) {
        out = asio::ip::address_v4(ntohl(a.s_addr));
        return true;
    }
#endif
    return false;
}

// Expects `caller` already reduced by plain. A failed lookup is a definite no, while Pending and
// Busy leave the switch and become Unresolved.
HostCheck names_caller(const std::string& host, const asio::ip::address& caller, Resolver& resolver) {
    asio::ip::address a;
    if (literal(host, a)) return a == caller ? HostCheck::Caller : HostCheck::NotCaller;
    std::vector<asio::ip::address> addresses;
    switch (resolver.resolve(host, addresses)) {
        case Resolver::Answer::Resolved:
            return std::find(addresses.begin(), addresses.end(), caller) != addresses.end() ? HostCheck::Caller
                                                                                             : HostCheck::NotCaller;
        case Resolver::Answer::Failed: return HostCheck::NotCaller;
        case Resolver::Answer::Pending:
        case Resolver::Answer::Busy: break;
    }
    return HostCheck::Unresolved;
}

}  // namespace

// The first '@' splits the text, so a name cannot contain one, and an empty name is refused.
// `name` is written only on success.
bool parse_description(const std::string& description, std::string& name, corvane::Address& address) {
    const std::size_t at = description.find('@');
    if (at == std::string::npos || at == 0 || !corvane::parse_address(description.c_str() + at + 1, address))
        return false;
    name = description.substr(0, at);
    return true;
}

std::string bound_at_caller(const std::string& description, const std::string& caller, Resolver& resolver,
                            HostCheck& check) {
    // Set before the first return, so that an empty caller or an unreadable description reports
    // NotCaller.
    check = HostCheck::NotCaller;
    std::string name;
    corvane::Address address;
    if (caller.empty() || !parse_description(description, name, address)) return "";
    asio::error_code ec;
    const asio::ip::address peer = plain(asio::ip::make_address(caller, ec));
    if (ec) return "";
    check = names_caller(address.host, peer, resolver);
    if (check != HostCheck::Caller) return "";
    return name + "@TCPIP:" + peer.to_string() + ":" + std::to_string(address.port);
}

std::string literal_bound_at_caller(const std::string& description, const std::string& caller) {
    std::string name;
    corvane::Address address;
    asio::ip::address host;
    // literal comes last because it needs the host that parse_description fills in.
    if (caller.empty() || !parse_description(description, name, address) || !literal(address.host, host)) return "";
    asio::error_code ec;
    const asio::ip::address peer = plain(asio::ip::make_address(caller, ec));
    if (ec || host != peer) return "";
    return name + "@TCPIP:" + peer.to_string() + ":" + std::to_string(address.port);
}

std::string normalised(const std::string& description) {
    std::string name;
    corvane::Address address;
    if (!parse_description(description, name, address)) return "";
    asio::ip::address a;
    std::string host = address.host;
    if (literal(host, a)) host = a.to_string();
    else std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return name + "@TCPIP:" + host + ":" + std::to_string(address.port);
}

}  // namespace zelsim
