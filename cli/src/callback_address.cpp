// A UDP socket "connected" to the server sends nothing, but the system
// picks the source address of the route for it, which getsockname reads.
#include "callback_address.h"

#include <cstring>

#ifdef _WIN32
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netdb.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

namespace zelctl {
namespace {

#ifdef _WIN32
using socket_t = SOCKET;
constexpr socket_t kNoSocket = INVALID_SOCKET;
void close_socket(socket_t s) { closesocket(s); }
// Holds the socket library open for its own lifetime, so every return path of the function below
// ends with WSACleanup. The empty variant for other systems lets the same code compile there.
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};
#else
using socket_t = int;
constexpr socket_t kNoSocket = -1;
void close_socket(socket_t s) { close(s); }
struct Winsock {};
#endif

}  // namespace

std::string callback_host_for(const std::string& server_host) {
    const std::string fallback = "127.0.0.1";
    const Winsock winsock;
    (void)winsock;
    addrinfo hints{};
    // IPv4 only: the local address is read into a sockaddr_in and printed into an INET_ADDRSTRLEN
    // buffer, both of which fit nothing longer.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // A UDP connect needs some port, though nothing is sent to it. This return has nothing to
    // free.
    if (getaddrinfo(server_host.c_str(), "9", &hints, &found) != 0 || !found) return fallback;
    std::string address = fallback;
    const socket_t s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s != kNoSocket) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) && std::strcmp(text, "0.0.0.0") != 0)
                address = text;
        }
        close_socket(s);
    }
    freeaddrinfo(found);
    return address;
}

}  // namespace zelctl
