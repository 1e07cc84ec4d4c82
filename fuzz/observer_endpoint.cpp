// Fuzz target: the observer's endpoint, fed over a real loopback socket.
// The library connects to a stand-in server in a child process (so that
// the endpoint accepts calls from 127.0.0.1, the server's address) and
// registers its observer once; each input is then sent as raw bytes on a fresh connection to the
// endpoint, the sending side is shut, and the answers are read until the
// endpoint closes. The endpoint must answer or close within the limit,
// every answer must be a frame the wire format allows, and every Reply must
// carry a status an endpoint gives (1 from the observer's call method).
// The callbacks read the whole record they are handed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "harness.h"
#include "zel_dotnet.h"

using namespace corvane::net;

namespace {

constexpr int kAnswerLimitMs = 5000;

volatile unsigned char g_sink;

template <class Record>
void ZEL_CALL receive(void* record) {
    fuzz::require(record != nullptr, "a callback got a null record");
    unsigned char copy[sizeof(Record)];
    std::memcpy(copy, record, sizeof copy);
    unsigned char sum = 0;
    for (unsigned char c : copy) sum = static_cast<unsigned char>(sum + c);
    g_sink = sum;
}

int observer_port() {
    static const int port = [] {
        const std::string server = std::to_string(fuzz::start_server_process());
        fuzz::require(zel_connect("127.0.0.1", server.c_str()) == 0, "the server process is not bound");
        for (int tries = 0; tries < 20; ++tries) {
            const int p = fuzz::free_port();
            const std::string text = std::to_string(p - 1);
            const int32_t r = zel_registerObserver("127.0.0.1", text.c_str(), &receive<StatusNotificationRecord>,
                                                   &receive<SpectrumNotificationRecord>,
                                                   &receive<DetectionResultRecord>);
            if (r == 0) return p;
            fuzz::require(r == 1, "zel_registerObserver answered an undocumented result");
        }
        fuzz::require(false, "the observer could not be registered");
        return 0;
    }();
    return port;
}

int connect_to(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    fuzz::require(s >= 0, "socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    int failed = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    if (failed == EINTR) {  // a signal came first: the connection goes on
        pollfd p{s, POLLOUT, 0};
        while (poll(&p, 1, kAnswerLimitMs) < 0 && errno == EINTR) {
        }
        socklen_t n = sizeof failed;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &failed, &n);
    }
    if (failed != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(failed));
        fuzz::require(false, "the endpoint refused a connection");
    }
    return s;
}

// Sends what the endpoint takes; it may close the connection midway.
void send_all(int s, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(s, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Everything the endpoint sends until it closes the connection.
std::vector<std::uint8_t> receive_all(int s) {
    std::vector<std::uint8_t> in;
    std::uint8_t buffer[65536];
    for (;;) {
        pollfd p{s, POLLIN, 0};
        const int ready = poll(&p, 1, kAnswerLimitMs);
        if (ready < 0 && errno == EINTR) continue;
        fuzz::require(ready > 0, "the endpoint neither answered nor closed the connection in time");
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return in;  // closed (or reset after a malformed frame)
        in.insert(in.end(), buffer, buffer + n);
    }
}

void require_answers(const std::vector<std::uint8_t>& in) {
    std::size_t at = 0;
    while (at < in.size()) {
        fuzz::require(in.size() - at >= kHeaderBytes, "an answer cut inside its length prefix");
        std::uint32_t length = 0;
        fuzz::require(frame_length(in.data() + at, length) == Error::None, "an answer with a bad length prefix");
        at += kHeaderBytes;
        fuzz::require(in.size() - at >= length, "an answer cut inside its payload");
        const Decoded d = decode(in.data() + at, length);
        fuzz::require(d.error == Error::None, "an answer that does not decode");
        at += length;
        const Message& m = d.message;
        fuzz::require(m.kind == Kind::Reply || m.kind == Kind::Raised, "the endpoint sent a request");
        if (m.kind != Kind::Reply) continue;
        // Probe answered, the observer's call method, no such service, no
        // such method.
        fuzz::require(m.status == 0 || m.status == 1 || m.status == -1014 || m.status == -1004,
                      "a Reply with a status no endpoint gives");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int s = connect_to(observer_port());
    send_all(s, data, size);
    shutdown(s, SHUT_WR);
    const std::vector<std::uint8_t> answers = receive_all(s);
    // Closed with a reset: the endpoint's side, which closed first, then
    // keeps no TIME_WAIT entry, so millions of runs do not use up the ports.
    const linger reset{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(s);
    require_answers(answers);
    return 0;
}
