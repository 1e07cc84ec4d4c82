// Sockets that a child process does not inherit. A host that starts a
// program (fork and exec, or CreateProcess with inherited handles) must not
// hand it the middleware's sockets: a child holding an endpoint's listening
// socket keeps its port taken after the endpoint closes, and one holding a
// connection keeps it half alive. Sockets are made close-on-exec when they
// are created on Linux (SOCK_CLOEXEC, accept4), and non-inheritable on
// Windows (WSA_FLAG_NO_HANDLE_INHERIT, or the handle's flag cleared).
#pragma once

#include <functional>
#include <memory>

#include <asio/ip/tcp.hpp>

namespace corvane {
namespace net {

// Opens `socket` (a tcp::socket or tcp::acceptor) for `protocol`, not
// inheritable by child processes.
template <class Socket>
void open_private(Socket& socket, const asio::ip::tcp& protocol, asio::error_code& ec);

// Accepts the next connection of `acceptor` as a socket of `io` that child
// processes do not inherit, and calls `done` with it on the acceptor's loop.
void async_accept_private(asio::ip::tcp::acceptor& acceptor, asio::io_context& io,
                          std::function<void(const asio::error_code&, asio::ip::tcp::socket)> done);

// A native socket of `family` (AF_INET or AF_INET6), stream, TCP, not
// inheritable; invalid with `ec` set when none can be had.
asio::ip::tcp::socket::native_handle_type private_socket(int family, asio::error_code& ec);

template <class Socket>
void open_private(Socket& socket, const asio::ip::tcp& protocol, asio::error_code& ec) {
    const auto native = private_socket(protocol.family(), ec);
    if (ec) return;
    socket.assign(protocol, native, ec);
    if (ec) {
        asio::error_code ignored;
        asio::ip::tcp::socket orphan(socket.get_executor());
        orphan.assign(protocol, native, ignored);  // closed with `orphan`
    }
}

}  // namespace net
}  // namespace corvane
