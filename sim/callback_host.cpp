// The host of a description is compared with the caller as addresses, an
// IPv4 address seen through an IPv6 socket as itself; a name is resolved
// with the system's resolver, on the thread that serves the call.
#include "callback_host.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zelsim {

namespace {

asio::ip::address plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

bool names_caller(const std::string& host, const asio::ip::address& caller) {
    asio::error_code ec;
    const asio::ip::address literal = asio::ip::make_address(host, ec);
    if (!ec) return plain(literal) == caller;
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    const auto results = resolver.resolve(host, "0", asio::ip::resolver_base::numeric_service, ec);
    if (ec) return false;
    for (const auto& r : results)
        if (plain(r.endpoint().address()) == caller) return true;
    return false;
}

}  // namespace

bool parse_description(const std::string& description, std::string& name, corvane::Address& address) {
    const std::size_t at = description.find('@');
    if (at == std::string::npos || at == 0 || !corvane::parse_address(description.c_str() + at + 1, address))
        return false;
    name = description.substr(0, at);
    return true;
}

std::string bound_at_caller(const std::string& description, const std::string& caller) {
    std::string name;
    corvane::Address address;
    if (caller.empty() || !parse_description(description, name, address)) return "";
    asio::error_code ec;
    const asio::ip::address peer = plain(asio::ip::make_address(caller, ec));
    if (ec || !names_caller(address.host, peer)) return "";
    return name + "@TCPIP:" + caller + ":" + std::to_string(address.port);
}

}  // namespace zelsim
