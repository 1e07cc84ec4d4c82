// The middleware opens only numbered ports, so a free one is found first by
// binding port 0 and reading what the system gave; another process may take
// it before the endpoint opens, so that is retried a few times.
#include "endpoint.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zelsim {

namespace {

int free_port(const std::string& host) {
    try {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        const auto results = resolver.resolve(host, "0", asio::ip::resolver_base::passive);
        for (const auto& r : results) {
            asio::ip::tcp::acceptor acceptor(io);
            asio::error_code ec;
            acceptor.open(r.endpoint().protocol(), ec);
            if (ec) continue;
            acceptor.bind(r.endpoint(), ec);
            if (ec) continue;
            return acceptor.local_endpoint().port();
        }
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace

std::string open_endpoint(corvane::ServiceManager& manager, const std::string& host, int port) {
    for (int attempt = 0; attempt < (port == 0 ? 20 : 1); ++attempt) {
        const int p = port == 0 ? free_port(host) : port;
        if (p == 0) return "";
        const std::string address = "TCPIP:" + host + ":" + std::to_string(p);
        if (manager.open_endpoint(address.c_str())) return address;
    }
    return "";
}

}  // namespace zelsim
