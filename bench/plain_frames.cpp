// Plain framed sockets: one thread per connection, blocking reads and
// writes, buffers reused from frame to frame.
#include "plain_frames.h"

#include <thread>

#include <asio/detail/socket_ops.hpp>
#include <asio/io_context.hpp>

namespace bench {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Waits for the socket as a client on a non-blocking socket does (the
// middleware's client does on Windows): each wait is a poll.
bool wait(tcp::socket& s, bool read) {
    asio::error_code ec;
    namespace sops = asio::detail::socket_ops;
    const int r = read ? sops::poll_read(s.native_handle(), 0, 1000, ec) : sops::poll_write(s.native_handle(), 0, 1000, ec);
    return r >= 0 || ec == asio::error::interrupted;
}

// Moves `n` bytes with `some` (a socket's read_some or write_some), waiting
// whenever the socket would block.
template <class Some>
bool exactly(tcp::socket& s, bool read, std::size_t n, Some some) {
    std::size_t done = 0;
    while (done < n) {
        asio::error_code ec;
        const std::size_t k = some(done, ec);
        if (!ec) {
            done += k;
        } else if (ec == asio::error::would_block || ec == asio::error::try_again) {
            if (!wait(s, read)) return false;
        } else if (ec != asio::error::interrupted) {
            return false;
        }
    }
    return true;
}

// The first read of a frame takes up to this much, as the middleware's does.
constexpr std::size_t kFirstRead = 64 * 1024;

template <class Answer>
void serve(tcp::acceptor& acceptor, Answer answer) {
    for (;;) {
        asio::error_code ec;
        tcp::socket s(acceptor.get_executor());
        acceptor.accept(s, ec);
        if (ec) return;
        s.set_option(tcp::no_delay(true), ec);
        // A plain server thread: blocking reads, no wait before them.
        std::thread([s = std::move(s), answer]() mutable {
            std::vector<std::uint8_t> frame, out;
            for (;;) {
                const std::size_t n = read_frame(s, frame, false);
                if (n == 0) return;
                const std::vector<std::uint8_t>& reply = answer(frame, n, out);
                if (!write_all(s, reply.data(), reply.size())) return;
            }
        }).detach();
    }
}

}  // namespace

bool write_all(tcp::socket& s, const std::uint8_t* p, std::size_t n) {
    return exactly(s, false, n, [&](std::size_t done, asio::error_code& ec) {
        return s.write_some(asio::buffer(p + done, n - done), ec);
    });
}

std::size_t read_frame(tcp::socket& s, std::vector<std::uint8_t>& frame, bool wait_first) {
    // As a client on a non-blocking socket reads a reply: wait, then take
    // whatever has arrived into the whole buffer (usually the frame in one
    // read), and only read on for the rest of a longer one.
    if (frame.size() < kFirstRead) frame.resize(kFirstRead);
    if (wait_first && !wait(s, true)) return 0;
    std::size_t have = 0, total = 4;
    while (have < total) {
        const std::size_t want = (total > 4 ? total : frame.size()) - have;
        asio::error_code ec;
        const std::size_t k = s.read_some(asio::buffer(frame.data() + have, want), ec);
        if (!ec) {
            have += k;
            if (total == 4 && have >= 4) {
                total = 4 + std::size_t(be32(frame.data()));
                if (frame.size() < total) frame.resize(total);
            }
        } else if (ec == asio::error::would_block || ec == asio::error::try_again) {
            if (!wait(s, true)) return 0;
        } else if (ec != asio::error::interrupted) {
            return 0;
        }
    }
    return have == total ? total - 4 : 0;
}

std::vector<std::uint8_t> sized_frame(std::size_t payload_bytes, std::uint32_t reply_bytes) {
    if (payload_bytes < 4) payload_bytes = 4;
    std::vector<std::uint8_t> f(4 + payload_bytes, 0x5a);
    put_be32(f.data(), static_cast<std::uint32_t>(payload_bytes));
    put_be32(f.data() + 4, reply_bytes);
    return f;
}

void serve_sized_echo(tcp::acceptor& acceptor) {
    serve(acceptor, [](const std::vector<std::uint8_t>& frame, std::size_t n,
                       std::vector<std::uint8_t>& out) -> const std::vector<std::uint8_t>& {
        const std::uint32_t want = n >= 4 ? be32(frame.data() + 4) : 0;
        if (out.size() != 4 + std::size_t(want)) {
            out.assign(4 + std::size_t(want), 0xa5);
            put_be32(out.data(), want);
        }
        return out;
    });
}

void serve_acknowledged(tcp::acceptor& acceptor, std::vector<std::uint8_t> ack) {
    serve(acceptor, [ack](const std::vector<std::uint8_t>&, std::size_t,
                          std::vector<std::uint8_t>&) -> const std::vector<std::uint8_t>& { return ack; });
}

int free_port() {
    asio::io_context io;
    asio::error_code ec;
    tcp::acceptor a(io);
    a.open(tcp::v4(), ec);
    a.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), ec);
    if (ec) return 0;
    return a.local_endpoint().port();
}

}  // namespace bench
