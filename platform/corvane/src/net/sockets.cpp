// Linux creates and accepts sockets close-on-exec in one step, so no fork
// on another thread can catch one between its creation and its flag.
// Windows asks for a non-inheritable socket when it is created; an accepted
// socket (AcceptEx, through the loop) has its handle's flag cleared at once.
#include "net/sockets.h"

#include <utility>

#if defined(_WIN32)
#  include <winsock2.h>
#  include <ws2tcpip.h>
#  include <windows.h>
#  ifndef WSA_FLAG_NO_HANDLE_INHERIT
#    define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#  endif
#else
#  include <cerrno>
#  include <sys/socket.h>
#  include <netinet/in.h>
#  include <unistd.h>
#endif

namespace corvane {
namespace net {

using tcp = asio::ip::tcp;

#if defined(_WIN32)

namespace {

void keep_from_children(SOCKET s) {
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

tcp::socket::native_handle_type private_socket(int family, asio::error_code& ec) {
    SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        // A system that predates the flag: the handle's flag instead.
        s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (s != INVALID_SOCKET) keep_from_children(s);
    }
    if (s == INVALID_SOCKET) {
        ec = asio::error_code(WSAGetLastError(), asio::error::get_system_category());
        return s;
    }
    if (family == AF_INET6) {
        // Both families on one socket, as the loop's own sockets do.
        DWORD off = 0;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
    }
    ec = asio::error_code();
    return s;
}

void async_accept_private(tcp::acceptor& acceptor, asio::io_context& io,
                          std::function<void(const asio::error_code&, tcp::socket)> done) {
    acceptor.async_accept(io, [done = std::move(done)](const asio::error_code& ec, tcp::socket s) {
        if (!ec) keep_from_children(s.native_handle());
        done(ec, std::move(s));
    });
}

#else

tcp::socket::native_handle_type private_socket(int family, asio::error_code& ec) {
    const int s = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        ec = asio::error_code(errno, asio::error::get_system_category());
        return -1;
    }
    ec = asio::error_code();
    return s;
}

namespace {

using Done = std::function<void(const asio::error_code&, tcp::socket)>;

// Waits until the (non-blocking) acceptor is readable, then accept4s.
void wait_and_accept(tcp::acceptor& acceptor, asio::io_context& io, std::shared_ptr<Done> done) {
    acceptor.async_wait(tcp::acceptor::wait_read, [&acceptor, &io, done](const asio::error_code& ec) {
        if (ec) return (*done)(ec, tcp::socket(io));
        for (;;) {
            const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                tcp::socket s(io);
                asio::error_code assigned;
                const tcp protocol = acceptor.local_endpoint(assigned).protocol();
                if (!assigned) s.assign(protocol, fd, assigned);
                if (assigned) ::close(fd);
                return (*done)(assigned, std::move(s));
            }
            if (errno == EINTR) continue;
            // Gone before it could be taken (the peer reset it): wait again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                return wait_and_accept(acceptor, io, done);
            return (*done)(asio::error_code(errno, asio::error::get_system_category()), tcp::socket(io));
        }
    });
}

}  // namespace

void async_accept_private(tcp::acceptor& acceptor, asio::io_context& io, Done done) {
    asio::error_code ec;
    if (!acceptor.non_blocking()) acceptor.non_blocking(true, ec);
    wait_and_accept(acceptor, io, std::make_shared<Done>(std::move(done)));
}

#endif

}  // namespace net
}  // namespace corvane
