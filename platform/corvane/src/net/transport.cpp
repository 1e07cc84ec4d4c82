// The TCP transport: proxies for remote services, endpoints that deliver
// incoming calls on the I/O thread, and the peer check.
//
// Two sides, two ways of doing I/O:
//  - a proxy's call runs on the caller's thread with blocking steps bounded
//    by deadlines (non-blocking reads and writes and a wait on each; on
//    Linux the wait for an answer is a read with a timeout), so that any
//    thread can call, the I/O thread included, without needing the I/O
//    thread to make progress;
//  - endpoints run asynchronously on one I/O thread, which reads frames from
//    every connection, delivers the calls one at a time and writes the
//    replies.
// The I/O thread runs while endpoints are open: it starts when the first
// opens and ends by itself once the last has closed and its connections
// are done, so that a host whose endpoints are closed can end with its own
// threads. The next open starts it again. The transport is never destroyed
// and its thread is never joined: a process may exit, or unload the
// library, with endpoints open.
#include "net/transport.h"
#include "net/calling_peer.h"
#include "net/peer_limits.h"
#include "net/reply_fault.h"
#include "net/sockets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/detail/socket_ops.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <pthread.h>
#endif

#include "corvane/net.h"
#include "net/codec.h"

namespace corvane {
namespace net {

// ---- settings ----------------------------------------------------------------

namespace {

std::atomic<int> g_bind_ms{kBindTimeoutMs};
std::atomic<int> g_call_ms{kCallTimeoutMs};
std::atomic<int> g_frame_ms{kFrameTimeoutMs};

// How long close_endpoint waits for the I/O thread to have closed the
// endpoint when it is called from another thread. The I/O thread may be
// inside a long handler; after this the close still happens, later.
constexpr int kCloseWaitMs = 2000;
// Pause after a failed accept (out of descriptors, say) before the next.
constexpr int kAcceptRetryMs = 100;

}  // namespace

void set_timeouts(const Timeouts& t) {
    g_bind_ms.store(t.bind_ms > 0 ? t.bind_ms : kBindTimeoutMs);
    g_call_ms.store(t.call_ms > 0 ? t.call_ms : kCallTimeoutMs);
    g_frame_ms.store(t.frame_ms > 0 ? t.frame_ms : kFrameTimeoutMs);
}

Timeouts timeouts() {
    Timeouts t;
    t.bind_ms = g_bind_ms.load();
    t.call_ms = g_call_ms.load();
    t.frame_ms = g_frame_ms.load();
    return t;
}

namespace {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace sops = asio::detail::socket_ops;

Clock::time_point after_ms(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// An IPv4 address seen through an IPv6 socket compares as itself.
asio::ip::address plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

bool process_exiting() {
#if defined(_WIN32)
    // True once ExitProcess has started unloading DLLs: the I/O thread is
    // gone by then and nothing may wait for it.
    using Fn = BOOLEAN(WINAPI*)();
    static Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return fn && fn();
#else
    return false;
#endif
}

// True while this thread holds the loader lock: inside DllMain, a library
// being loaded or unloaded. Nothing may wait for the I/O thread then, which
// may itself need that lock (to end, or in a handler that loads a library).
bool in_loader_lock() {
#if defined(_WIN32)
    // The loader's critical section, PEB.LoaderLock; the PEB is found from
    // the thread's TEB (the header's accessor trips -Warray-bounds).
    const unsigned char* peb = nullptr;
#  if defined(__i386__)
    asm("movl %%fs:0x30, %0" : "=r"(peb));
    constexpr std::size_t kLoaderLock = 0xA0;
#  else
    asm("movq %%gs:0x60, %0" : "=r"(peb));
    constexpr std::size_t kLoaderLock = 0x110;
#  endif
    const auto* lock = *reinterpret_cast<const RTL_CRITICAL_SECTION* const*>(peb + kLoaderLock);
    return lock && reinterpret_cast<std::uintptr_t>(lock->OwningThread) == GetCurrentThreadId();
#else
    return false;
#endif
}

// The I/O thread's name, as debuggers and the tests see it.
void name_thread() {
#if defined(_WIN32)
    // Looked up: older systems do not have it.
    using Fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (fn) fn(GetCurrentThread(), L"corvane-io");
#else
    pthread_setname_np(pthread_self(), "corvane-io");
#endif
}

// ---- the addresses of the hosts this process has bound ----------------------

class Peers {
public:
    void add(const asio::ip::address& a) {
        std::lock_guard<std::mutex> g(m_);
        known_.insert(plain(a));
    }
    bool has(const asio::ip::address& a) const {
        std::lock_guard<std::mutex> g(m_);
        return known_.count(plain(a)) != 0;
    }

private:
    mutable std::mutex m_;
    std::set<asio::ip::address> known_;
};

// ---- one client connection, driven by the calling thread --------------------

enum class Io { Ok, Closed, Timeout, Malformed };

int32_t failure_code(Io io) {
    switch (io) {
        case Io::Ok: return 0;
        case Io::Closed: return error::ConnectionLost;
        case Io::Timeout: return error::Timeout;
        case Io::Malformed: return error::MalformedMessage;
    }
    return error::ConnectionLost;
}

bool would_block(const asio::error_code& ec) {
    return ec == asio::error::would_block || ec == asio::error::try_again;
}

// The bytes of `f` from `from` on, as buffers in the frame's order: its
// encoded bytes with its referenced arrays in their places.
void frame_buffers(const GatheredFrame& f, std::size_t from, std::vector<asio::const_buffer>& bufs) {
    bufs.clear();
    std::size_t pos = 0;  // where in the frame the next piece starts
    const auto add = [&](const std::uint8_t* p, std::size_t n) {
        const std::size_t skip = from > pos ? std::min(from - pos, n) : 0;
        if (n > skip) bufs.emplace_back(p + skip, n - skip);
        pos += n;
    };
    std::size_t at = 0;
    for (const GatheredFrame::Part& part : f.parts) {
        add(f.bytes.data() + at, part.at - at);
        add(part.data, part.size);
        at = part.at;
    }
    add(f.bytes.data() + at, f.bytes.size() - at);
}

class Link {
public:
    explicit Link(asio::io_context& io) : sock_(io) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connects to the first of `eps` that accepts before the deadline.
    bool open(const std::vector<tcp::endpoint>& eps, Clock::time_point deadline, tcp::endpoint& connected) {
        for (const tcp::endpoint& ep : eps) {
            if (ms_left(deadline) == 0) return false;
            if (open_one(ep, deadline)) {
                connected = ep;
                return true;
            }
        }
        return false;
    }

    Io send(const GatheredFrame& frame, Clock::time_point deadline) {
        const std::size_t total = frame.size();
        std::size_t off = 0;
        while (off < total) {
            asio::error_code ec;
            std::size_t n;
            if (frame.parts.empty()) {
                n = write_now(frame.bytes.data() + off, total - off, ec);
            } else {
                frame_buffers(frame, off, bufs_);
                n = write_now(bufs_, ec);
            }
            if (!ec) {
                off += n;
                continue;
            }
            if (ec == asio::error::interrupted) continue;
            if (!would_block(ec)) return Io::Closed;
            const Io w = wait(false, deadline);
            if (w != Io::Ok) return w;
        }
        return Io::Ok;
    }

    // One whole frame into `buffer`, from byte `at` on (a few bytes in, so
    // that its large arrays lie aligned): its payload is `size` bytes from
    // at + kHeaderBytes on (the buffer may be longer; it is kept for the
    // next frame). The length is checked before
    // the buffer is sized for it; a peer that sends more than the frame,
    // while it should be waiting, is malformed.
    Io receive(std::vector<std::uint8_t>& buffer, std::size_t at, std::size_t& size, Clock::time_point deadline) {
        if (buffer.size() < kFirstRead) buffer.resize(kFirstRead);
        // The bytes from `at` on, as the frame's: room is what is past `at`.
        const auto frame = [&] { return buffer.data() + at; };
        const auto room = [&] { return buffer.size() - at; };
        std::size_t have = 0;
        const Io first = first_read(frame(), room(), have, deadline);
        if (first != Io::Ok) return first;
        std::size_t total = kHeaderBytes;
        for (;;) {
            if (total == kHeaderBytes && have >= kHeaderBytes) {
                std::uint32_t length = 0;
                if (frame_length(frame(), length) != Error::None) return Io::Malformed;
                total = kHeaderBytes + length;
            }
            if (have >= total) break;
            // Room for what may come next, never more than a step past what
            // has arrived: an announced length alone buys little.
            if (total > kHeaderBytes && have == room()) buffer.resize(at + std::min(total, have + kGrowStep));
            const std::size_t want = (total > kHeaderBytes ? std::min(total, room()) : room()) - have;
            const Io r = read_some(frame() + have, want, have, deadline);
            if (r != Io::Ok) return r;
        }
        if (have > total) return Io::Malformed;
        size = total - kHeaderBytes;
        answered_at_ = Clock::now();
        return Io::Ok;
    }

    // True when the last answer on this connection came moments ago: its
    // state is known, and the next call goes without asking the socket
    // first (that poll would cost as much as the call's own read).
    bool answered_just_now() const { return Clock::now() - answered_at_ < kKnownFor; }

    // Readable while no call is waiting for a reply: the peer closed the
    // connection, or sent something it should not have. Either way it is
    // not fit to carry a call.
    bool stale() {
        asio::error_code ec;
        return sops::poll_read(sock_.native_handle(), 0, 0, ec) != 0;
    }

private:
    bool open_one(const tcp::endpoint& ep, Clock::time_point deadline) {
        asio::error_code ec;
        sock_.close(ec);
        open_private(sock_, ep.protocol(), ec);
        if (ec) return false;
        sock_.non_blocking(true, ec);
        if (ec) return false;
        sock_.set_option(tcp::no_delay(true), ec);
        sops::connect(sock_.native_handle(), ep.data(), ep.size(), ec);
        if (!ec) return connected();
        if (ec != asio::error::in_progress && !would_block(ec)) return false;
        for (;;) {
            const int left = ms_left(deadline);
            if (left == 0) break;
            asio::error_code wait_ec;
            const int ready = sops::poll_connect(sock_.native_handle(), left, wait_ec);
            if (ready < 0 && wait_ec != asio::error::interrupted) break;
            if (ready <= 0) continue;
            asio::error_code result;
            if (!sops::non_blocking_connect(sock_.native_handle(), result)) continue;
            if (!result) return connected();
            break;
        }
        sock_.close(ec);
        return false;
    }

    Io wait(bool read, Clock::time_point deadline) {
        for (;;) {
            const int left = ms_left(deadline);
            if (left == 0) return Io::Timeout;
            asio::error_code ec;
            const int ready = read ? sops::poll_read(sock_.native_handle(), 0, left, ec)
                                   : sops::poll_write(sock_.native_handle(), 0, left, ec);
            if (ready > 0) return Io::Ok;
            if (ready < 0 && ec != asio::error::interrupted) return Io::Closed;
        }
    }

    // Reads what has arrived (at least a byte, at most `n`) and adds it to `have`.
    Io read_some(std::uint8_t* p, std::size_t n, std::size_t& have, Clock::time_point deadline) {
        for (;;) {
            asio::error_code ec;
            const std::size_t k = read_now(p, n, ec);
            if (!ec) {
                have += k;
                return Io::Ok;
            }
            if (ec == asio::error::interrupted) continue;
            if (!would_block(ec)) return Io::Closed;  // eof, reset, aborted
            const Io w = wait(true, deadline);
            if (w != Io::Ok) return w;
        }
    }

#if defined(__linux__)
    // Once connected the socket blocks, with a receive timeout: the first
    // read of an answer waits in the read itself, one system call where a
    // wait and a read are two. Every other read and write is made
    // non-blocking by its flag, and waits as before.
    bool connected() {
        asio::error_code ec;
        sock_.non_blocking(false, ec);
        return !ec;
    }

    std::size_t write_now(const std::uint8_t* p, std::size_t n, asio::error_code& ec) {
        return transferred(sops::send1(sock_.native_handle(), p, n, MSG_DONTWAIT, ec), ec);
    }

    std::size_t write_now(const std::vector<asio::const_buffer>& bufs, asio::error_code& ec) {
        asio::detail::buffer_sequence_adapter<asio::const_buffer, std::vector<asio::const_buffer>> b(bufs);
        return transferred(sops::send(sock_.native_handle(), b.buffers(), b.count(), MSG_DONTWAIT, ec), ec);
    }

    std::size_t read_now(std::uint8_t* p, std::size_t n, asio::error_code& ec) {
        return transferred(sops::recv1(sock_.native_handle(), p, n, MSG_DONTWAIT, ec), ec);
    }

    static std::size_t transferred(asio::detail::signed_size_type k, asio::error_code& ec) {
        if (k > 0) return static_cast<std::size_t>(k);
        if (k == 0) ec = asio::error::eof;
        return 0;
    }

    // The first read of an answer: a blocking read while the time left is
    // well beyond the socket's timeout, else a wait and a read.
    Io first_read(std::uint8_t* p, std::size_t n, std::size_t& have, Clock::time_point deadline) {
        for (;;) {
            if (!read_timeout_fits(ms_left(deadline))) break;
            asio::error_code ec;
            const std::size_t k = transferred(sops::recv1(sock_.native_handle(), p, n, 0, ec), ec);
            if (!ec) {
                have += k;
                return Io::Ok;
            }
            if (ec == asio::error::interrupted) continue;
            if (!would_block(ec)) return Io::Closed;
            break;  // the timeout ran out: the rest of the time in waits
        }
        return read_some(p, n, have, deadline);
    }

    // Makes sure the socket's receive timeout ends before the deadline, `left`
    // ms away, with a margin for the kernel's rounding up to its tick. It is
    // set again only when the time left has moved out of a band above it,
    // so a proxy whose calls are all given the same time sets it once.
    bool read_timeout_fits(int left) {
        const int latest = left - kReadTimeoutMargin.count();
        if (latest <= 0) return false;
        if (read_timeout_ms_ > 0 && read_timeout_ms_ <= latest && read_timeout_ms_ + kReadTimeoutBand.count() >= latest)
            return true;
        const int ms = latest > kReadTimeoutBand.count() ? latest - kReadTimeoutBand.count() / 2 : latest;
        timeval tv{};
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
        if (::setsockopt(sock_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
        read_timeout_ms_ = ms;
        return true;
    }

    static constexpr std::chrono::milliseconds kReadTimeoutMargin{5};
    static constexpr std::chrono::milliseconds kReadTimeoutBand{20};
    int read_timeout_ms_ = 0;  // the socket's receive timeout; 0: none set
#else
    // A non-blocking socket throughout: each wait is a poll.
    bool connected() { return true; }

    std::size_t write_now(const std::uint8_t* p, std::size_t n, asio::error_code& ec) {
        return sock_.write_some(asio::buffer(p, n), ec);
    }

    std::size_t write_now(const std::vector<asio::const_buffer>& bufs, asio::error_code& ec) {
        return sock_.write_some(bufs, ec);
    }

    std::size_t read_now(std::uint8_t* p, std::size_t n, asio::error_code& ec) {
        return sock_.read_some(asio::buffer(p, n), ec);
    }

    // The answer takes a while: wait for it before the first read rather
    // than after a read that would only find nothing.
    Io first_read(std::uint8_t* p, std::size_t n, std::size_t& have, Clock::time_point deadline) {
        const Io ready = wait(true, deadline);
        if (ready != Io::Ok) return ready;
        return read_some(p, n, have, deadline);
    }
#endif

public:
    // The first read takes the header and, usually, the whole frame.
    static constexpr std::size_t kFirstRead = 64 * 1024;
    static constexpr std::chrono::milliseconds kKnownFor{1};
    static constexpr std::size_t kGrowStep = 1024 * 1024;

private:

    tcp::socket sock_;
    Clock::time_point answered_at_{};
    std::vector<asio::const_buffer> bufs_;  // a gathered frame's pieces, kept from send to send
};

class TcpTransport;

// ---- proxies -----------------------------------------------------------------

class Proxy final : public Service {
public:
    Proxy(TcpTransport& t, const std::string& class_name, const std::string& service_name, const Address& addr,
          std::unique_ptr<Link> link)
        : Service(class_name.c_str()), t_(t), addr_(addr), link_(std::move(link)) {
        set_name(service_name.c_str());
    }

    bool is_proxy() const override { return true; }
    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple& context) override;
    int32_t connect(const char* name, const char* address) override;
    using Service::do_call;

private:
    [[noreturn]] void fail(int32_t code) {
        link_.reset();  // the next call connects again
        shrink_buffers();
        raise(code);
    }
    void shrink_buffers();
    FrameBytes& reading_frame();

    TcpTransport& t_;
    std::mutex m_;  // one call at a time on the connection
    Address addr_;
    std::unique_ptr<Link> link_;  // null while not connected
    std::uint32_t next_id_ = 1;
    GatheredFrame out_;  // the call, its large arrays referenced in the request
    // The buffers answers are read into. The large arrays of an answer refer
    // to the one it came in, which is not read into again while they do:
    // the caller's tuples (and the one the next answer is decoded into)
    // hold on to the last few answers, each in a buffer of its own.
    static constexpr std::size_t kFrames = 4;
    FrameBytes in_[kFrames];
    std::size_t reading_ = 0;  // the one the last answer was read into
    std::size_t lead_ = 0;  // where in it an answer starts, for its large arrays to lie aligned
    Decoded decoded_;  // each answer, its names kept known
};

// ---- endpoints (I/O thread only) -------------------------------------------

struct Connection;

struct Listener {
    Listener(asio::io_context& io, ServiceManager& m, const Address& a)
        : loop(io), manager(m), addr(a), acceptor(io), retry(io) {}
    asio::io_context& loop;
    ServiceManager& manager;
    Address addr;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::set<std::shared_ptr<Connection>> connections;
    bool open = true;
};

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(TcpTransport& t, std::shared_ptr<Listener> l, tcp::socket s)
        : transport(t),
          listener(std::move(l)),
          sock(std::move(s)),
          timer(sock.get_executor()),
          idle(sock.get_executor()),
          quiet_since(Clock::now()) {
        buf().resize(kInitialBuffer);
        asio::error_code ec;
        sock.non_blocking(true, ec);
        direct_write = !ec;
    }

    void start() {
        arm_idle(limits().idle_ms);
        process();
    }
    // The remote address, as the peer check, the handlers and the log see it.
    void set_peer(const asio::ip::address& a) {
        peer = a;
        peer_known = true;
        try {
            peer_name = plain(a).to_string();
        } catch (...) {
            peer_name.clear();  // out of memory: handlers see no address
        }
    }
    // The received bytes, for writing: the connection's own (a copy, when
    // something it handled still refers to them).
    std::vector<std::uint8_t>& buf() { return frame.own(); }
    void close();
    // Closed over a limit: one line to the log says who and why.
    void close_over_limit(const std::string& why) {
        if (closed) return;
        log_line(listener->addr.text() + ": " + (peer_name.empty() ? "a peer" : peer_name) + " closed: " + why);
        close();
    }
    // Neither a call being handled nor a reply being sent: a connection that
    // may be closed to make room for another.
    bool evictable() const { return !closed && !dispatching && !writing; }
    void shut_down_after_reply() {
        if (dispatching) closing = true;
        else close();
    }

    static constexpr std::size_t kInitialBuffer = 16 * 1024;
    static constexpr std::size_t kGrowStep = 1024 * 1024;
    // Buffers (and decoded storage) up to this size stay for the next frame,
    // so that a peer that sends or asks for spectra frame after frame does
    // not have them grown and freed each time; larger ones go once used.
    static constexpr std::size_t kKeptBuffer = 64 * 1024;

    TcpTransport& transport;
    std::shared_ptr<Listener> listener;
    tcp::socket sock;
    asio::steady_timer timer;
    asio::steady_timer idle;  // wakes now and then to close a connection idle too long
    Clock::time_point quiet_since;  // the last frame answered, or the accept
    bool answered = false;  // a frame of this peer's has been answered
    std::size_t held = 0;  // bytes taken from the process's bytes in flight
    bool writing = false;  // a reply is being written asynchronously
    bool reply_held = false;  // the reply's bytes are counted in flight
    unsigned timer_generation = 0;
    bool timing = false;
    // Received bytes: [0, have). The large arrays of the frame being handled
    // refer to them; once it is handled the connection lets go of them, and
    // a buffer still referred to (by what a handler kept) is copied before
    // it is written again: every access for writing goes through buf().
    FrameBytes frame;
    std::size_t have = 0;
    GatheredFrame out;  // the reply, its large arrays referenced in kept_reply until written
    std::vector<asio::const_buffer> out_bufs;  // its pieces, for a gathering write
    Decoded decoded;  // each frame's message, its texts' storage kept
    Tuple kept_reply;  // the handlers' reply, its storage kept from call to call
    asio::ip::address peer;  // read once, when accepted
    bool peer_known = false;
    std::string peer_name;   // its numeric text, for calling_peer
    bool direct_write = false;  // the socket is non-blocking: write() may write at once
    bool dispatching = false;
    bool closing = false;  // closed after the reply being prepared is sent
    bool closed = false;

private:
    void process();
    void read(std::size_t frame_total);
    bool dispatch(const std::uint8_t* payload, std::size_t size);
    void write();
    void arm_timer();
    void arm_idle(int ms);
    bool hold_more(std::size_t more);
    // Once a reply is written, what it referenced may change. The handlers'
    // reply tuple keeps its storage for the next call, unless the reply was
    // large: nor does it keep what refers to the handler's values.
    void reply_written() {
        if (out.size() > kKeptBuffer) kept_reply = Tuple();
        else kept_reply.clear();
        out.parts.clear();
        reply_sent();
    }
    // A large reply's bytes in flight go once it is sent, and its buffer
    // with them when it is over kKeptBuffer.
    void reply_sent() {
        if (!reply_held) return;
        reply_held = false;
        if (out.bytes.capacity() > kKeptBuffer) std::vector<std::uint8_t>().swap(out.bytes);
        release_held(frame.size() > kInitialBuffer ? frame.size() - kInitialBuffer : 0);
    }
    void release_held(std::size_t keep);
    void stop_timer() {
        timing = false;
        ++timer_generation;
        timer.cancel();
    }
};

// ---- the transport -----------------------------------------------------------

class TcpTransport final : public detail::Transport {
public:
    TcpTransport() = default;

    AutoRefBase bind(const std::string& class_name, const std::string& service_name, const Address& addr) override {
        int32_t status = 0;
        std::unique_ptr<Link> link = open_probed(class_name, service_name, addr, status);
        if (!link) return AutoRefBase();
        return AutoRefBase(new Proxy(*this, class_name, service_name, addr, std::move(link)));
    }

    bool listen(ServiceManager& manager, const Address& addr) override {
        asio::error_code ec;
        asio::ip::address ip = asio::ip::make_address(addr.host, ec);
        if (ec) {
            tcp::resolver resolver(client_io_);
            auto results = resolver.resolve(addr.host, std::to_string(addr.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
            if (ec || results.empty()) return false;
            ip = results.begin()->endpoint().address();
        }
        const tcp::endpoint ep(ip, static_cast<unsigned short>(addr.port));
        std::shared_ptr<asio::io_context> io = hold();
        if (!io) return false;
        auto l = std::make_shared<Listener>(*io, manager, addr);
        auto refuse = [&] {
            // Both before the count: the loop's thread, which may end then,
            // is the one that destroys it.
            l.reset();
            io.reset();
            release();
            return false;
        };
        open_private(l->acceptor, ep.protocol(), ec);
        if (ec) return refuse();
#if defined(_WIN32)
        // Without it another program could bind the same port over ours.
        using exclusive = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
        l->acceptor.set_option(exclusive(true), ec);
#else
        // Lets a restarted server listen again while old connections linger;
        // a port another socket listens on still fails.
        l->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
        l->acceptor.bind(ep, ec);
        if (ec) return refuse();
        l->acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return refuse();
        auto begin = [this, l] {
            listeners_.push_back(l);
            accept(l);
        };
        // Inline on the I/O thread, so that a handler that opens and then
        // closes an endpoint finds it.
        if (io->get_executor().running_in_this_thread()) begin();
        else asio::post(*io, begin);
        return true;
    }

    void unlisten(const Address& addr) override {
        if (process_exiting()) return;  // no I/O thread is left (see stop)
        auto work = [this, addr] {
            for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
                if (!detail::same_endpoint((*it)->addr, addr)) continue;
                std::shared_ptr<Listener> l = *it;
                listeners_.erase(it);
                close_listener(*l);
                release();
                return;
            }
        };
        struct Done {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        {
            // Posted under the lock, with no copy of the loop kept: only its
            // thread ever destroys a loop (on Windows that joins a thread,
            // which may need the loader lock this caller holds).
            std::unique_lock<std::mutex> g(life_m_);
            if (listening_ == 0) return;
            if (io_->get_executor().running_in_this_thread()) {
                g.unlock();
                work();
                return;
            }
            asio::post(*io_, [work, done] {
                work();
                std::lock_guard<std::mutex> g(done->m);
                done->done = true;
                done->cv.notify_all();
            });
        }
        // The endpoint closes moments later, on the I/O thread.
        if (stopping_.load() || in_loader_lock()) return;
        std::unique_lock<std::mutex> g(done->m);
        done->cv.wait_for(g, std::chrono::milliseconds(kCloseWaitMs), [&] { return done->done; });
    }

    // A connection to `addr`, resolving its host. `host` receives the
    // addresses the host stands for: the one connected to and, for a name,
    // every address it resolved to.
    std::unique_ptr<Link> connect(const Address& addr, Clock::time_point deadline,
                                  std::vector<asio::ip::address>& host) {
        std::vector<tcp::endpoint> eps;
        asio::error_code ec;
        const asio::ip::address ip = asio::ip::make_address(addr.host, ec);
        if (!ec) {
            eps.emplace_back(ip, static_cast<unsigned short>(addr.port));
        } else {
            // Name resolution is the system's and not bounded by `deadline`.
            tcp::resolver resolver(client_io_);
            auto results = resolver.resolve(addr.host, std::to_string(addr.port), tcp::resolver::numeric_service, ec);
            if (ec) return nullptr;
            for (const auto& r : results) eps.push_back(r.endpoint());
        }
        auto link = std::make_unique<Link>(client_io_);
        tcp::endpoint connected;
        if (!link->open(eps, deadline, connected)) return nullptr;
        host.clear();
        host.push_back(connected.address());
        for (const auto& ep : eps) host.push_back(ep.address());
        return link;
    }

    // From now on the peer check lets these addresses call.
    void trust(const std::vector<asio::ip::address>& host) {
        for (const auto& a : host) peers_.add(a);
    }

    // Connects and asks the endpoint whether it publishes the service; the
    // host is trusted once it has said yes.
    std::unique_ptr<Link> open_probed(const std::string& class_name, const std::string& service_name,
                                      const Address& addr, int32_t& status) {
        const Clock::time_point deadline = after_ms(g_bind_ms.load());
        GatheredFrame frame;
        status = encode_probe(frame.bytes, 0, class_name, service_name);
        if (status != 0) return nullptr;
        std::vector<asio::ip::address> host;
        std::unique_ptr<Link> link = connect(addr, deadline, host);
        status = error::ConnectionLost;
        if (!link) return nullptr;
        Io io = link->send(frame, deadline);
        std::vector<std::uint8_t> in;
        std::size_t size = 0;
        if (io == Io::Ok) io = link->receive(in, 0, size, deadline);
        if (io != Io::Ok) {
            status = failure_code(io);
            return nullptr;
        }
        Decoded d;
        {
            detail::QuietFaults quiet;
            d = decode(in.data() + kHeaderBytes, size);
        }
        if (d.error != Error::None || d.message.kind != Kind::Reply || d.message.id != 0) {
            status = error::MalformedMessage;
            return nullptr;
        }
        status = d.message.status;
        if (status != 0) return nullptr;
        trust(host);
        return link;
    }

    // `peer`: the connection's remote address, read once when it was
    // accepted (null when it could not be).
    bool peer_allowed(const Listener& l, const asio::ip::address* peer) const {
        if (l.manager.serves_any_peer()) return true;
        return peer && peers_.has(*peer);
    }

private:
    // Once per process, before the first I/O thread starts.
    void prepare() {
        std::call_once(prepared_once_, [] {
#if defined(_WIN32)
            // An I/O thread may be running this library's code when its users
            // unload it: keep the DLL loaded until the process ends.
            HMODULE self = nullptr;
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&tcp_transport)), &self);
#endif
            // At exit the loop stops taking work, so that no call is delivered
            // while static objects are destroyed. Nothing waits for it.
            std::atexit([] { static_cast<TcpTransport*>(tcp_transport())->stop(); });
        });
    }

    // Counts a listener that is about to begin and makes sure an I/O thread
    // runs for it: its loop, or null once the process is exiting or when no
    // thread can be had. Each life of the thread has a loop of its own,
    // which goes with it: on Windows a loop keeps a timer thread of its own
    // until it is destroyed.
    std::shared_ptr<asio::io_context> hold() {
        prepare();
        std::lock_guard<std::mutex> g(life_m_);
        if (stopping_.load()) return nullptr;
        if (!running_) {
            try {
                auto io = std::make_shared<asio::io_context>(1);
                work_.emplace(io->get_executor());
                std::thread([this, io] { run(io); }).detach();
                io_ = io;
            } catch (...) {
                work_.reset();
                return nullptr;
            }
            running_ = true;
        } else if (listening_ == 0) {
            work_.emplace(io_->get_executor());
        }
        ++listening_;
        return io_;
    }

    // A listener has closed, or did not begin. With the last one gone the
    // loop runs out of work once its connections have closed, and the
    // thread ends.
    void release() {
        std::lock_guard<std::mutex> g(life_m_);
        if (--listening_ == 0) work_.reset();
    }

    void stop() {
        stopping_.store(true);
        // Windows ending the process has ended the I/O thread already, maybe
        // while it held the lock: nothing is left to stop.
        if (process_exiting()) return;
        std::lock_guard<std::mutex> g(life_m_);
        if (io_) io_->stop();
    }

    void run(std::shared_ptr<asio::io_context> io) {
        name_thread();
        for (;;) {
            try {
                io->run();
            } catch (...) {
                continue;  // a handler let an exception out: keep serving
            }
            // Out of work, or stopped. A listener counted meanwhile finds
            // this thread still running and is served by it.
            std::lock_guard<std::mutex> g(life_m_);
            if (stopping_.load()) {
                running_ = false;
                return;  // the loop stays: listeners may still hold its sockets
            }
            if (listening_ == 0) {
                running_ = false;
                io_.reset();  // this thread's copy is the last: the loop goes with it
                return;
            }
            io->restart();
        }
    }

    void accept(const std::shared_ptr<Listener>& l) {
        async_accept_private(l->acceptor, l->loop, [this, l](const asio::error_code& ec, tcp::socket s) {
            if (!l->open) return;
            if (ec) {
                l->retry.expires_after(std::chrono::milliseconds(kAcceptRetryMs));
                l->retry.async_wait([this, l](const asio::error_code&) {
                    if (l->open) accept(l);
                });
                return;
            }
            // A peer that may not call is closed before it is read.
            asio::error_code remote_ec;
            const asio::ip::address remote = s.remote_endpoint(remote_ec).address();
            if (peer_allowed(*l, remote_ec ? nullptr : &remote)) {
                asio::error_code opt;
                s.set_option(tcp::no_delay(true), opt);
                auto c = std::make_shared<Connection>(*this, l, std::move(s));
                if (!remote_ec) c->set_peer(remote);
                if (make_room(*l, *c)) {
                    l->connections.insert(c);
                    c->start();
                }
            }
            accept(l);
        });
    }

    // At the connection limit the connection quiet longest makes room for
    // the newcomer, one that never had a frame answered before any that
    // did: a flood of idle connections does not push out a peer that calls
    // now and then (its next call may already be on its way). When every
    // one is busy with a call, the newcomer goes.
    static bool goes_before(const Connection& a, const Connection& b) {
        if (a.answered != b.answered) return !a.answered;
        return a.quiet_since < b.quiet_since;
    }
    static bool make_room(Listener& l, Connection& newcomer) {
        if (l.connections.size() < static_cast<std::size_t>(limits().connections)) return true;
        std::shared_ptr<Connection> oldest;
        for (const auto& c : l.connections)
            if (c->evictable() && (!oldest || goes_before(*c, *oldest))) oldest = c;
        if (!oldest) {
            log_line(l.addr.text() + ": " + (newcomer.peer_name.empty() ? "a peer" : newcomer.peer_name) +
                     " refused: every one of " + std::to_string(l.connections.size()) + " connections is busy");
            asio::error_code ec;
            newcomer.sock.close(ec);
            return false;
        }
        oldest->close_over_limit("quiet longest of " + std::to_string(l.connections.size()) +
                                 " connections, making room for another");
        return true;
    }

    void close_listener(Listener& l) {
        l.open = false;
        asio::error_code ec;
        l.acceptor.close(ec);
        l.retry.cancel();
        const auto connections = l.connections;  // closing erases from the set
        for (const auto& c : connections) c->shut_down_after_reply();
    }

    // Owns the proxies' sockets and is never run: their I/O is done by the
    // calling threads.
    asio::io_context client_io_{1};
    std::once_flag prepared_once_;
    std::atomic<bool> stopping_{false};
    // The I/O thread's life. listening_ counts the listeners open or about
    // to begin; while it is non-zero the work guard keeps the loop running.
    std::mutex life_m_;
    std::shared_ptr<asio::io_context> io_;  // the running thread's loop
    int listening_ = 0;
    bool running_ = false;  // a thread is in run() or about to be
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::shared_ptr<Listener>> listeners_;  // I/O thread only
    Peers peers_;

    friend struct Connection;
};

// ---- Proxy -------------------------------------------------------------------

// The largest reply whose decoded storage a proxy keeps for the next one.
constexpr std::size_t kKeptReplyBytes = 1024 * 1024;

int32_t Proxy::do_call(const Tuple& request, Tuple& reply, const Tuple& context) {
    std::lock_guard<std::mutex> g(m_);
    const std::uint32_t id = next_id_++;
    out_.clear();
    int32_t r;
    {
        detail::QuietFaults quiet;
        r = encode_call(out_, id, class_name().str(), name().str(), request, context, reply);
    }
    if (r != 0) raise(r);  // nothing was sent: the connection stays
    if (link_ && !link_->answered_just_now() && link_->stale()) link_.reset();
    if (!link_) {
        std::vector<asio::ip::address> host;
        link_ = t_.connect(addr_, after_ms(g_bind_ms.load()), host);
        if (!link_) raise(error::ConnectionLost);
        t_.trust(host);
    }
    const Clock::time_point deadline = after_ms(g_call_ms.load());
    Io io = link_->send(out_, deadline);
    out_.parts.clear();  // they refer to the caller's request
    std::size_t size = 0;
    FrameBytes& frame = reading_frame();
    std::vector<std::uint8_t>& in = frame.own();  // held by no one else: no copy
    if (io == Io::Ok) io = link_->receive(in, lead_, size, deadline);
    if (io != Io::Ok) fail(failure_code(io));
    Decoded& d = decoded_;
    {
        detail::QuietFaults quiet;
        decode(in.data() + lead_ + kHeaderBytes, size, d, frame);
    }
    // The next answer starts where this one's first large array would
    // have lain aligned (answers of one kind lay them out alike).
    if (d.misaligned != 0) lead_ = (lead_ + alignof(int) - d.misaligned) % alignof(int);
    if (d.error != Error::None || d.message.id != id ||
        (d.message.kind != Kind::Reply && d.message.kind != Kind::Raised))
        fail(error::MalformedMessage);
    shrink_buffers();
    if (d.message.kind == Kind::Raised) raise(d.message.status);
    // The caller's tuple, with the storage of what it held, is the one the
    // next reply decodes into.
    // What a reply over kKeptReplyBytes left there is not kept.
    std::swap(reply, d.message.reply);
    if (size > kKeptReplyBytes) d.message.reply = Tuple();
    return d.message.status;
}

// After a large frame the buffers go back to their usual size, so that an
// idle proxy does not keep the largest frame it ever carried.
void Proxy::shrink_buffers() {
    // A buffer still referred to goes to those that refer to it.
    FrameBytes& in = in_[reading_];
    if (in.size() > Link::kFirstRead) in = FrameBytes();
    if (out_.bytes.capacity() > Link::kFirstRead) std::vector<std::uint8_t>().swap(out_.bytes);
}

// The buffer the next answer is read into: the first that no answer refers
// to, from the one read last on; when every one is referred to, a new one
// in place of the last (which goes to those that refer to it).
FrameBytes& Proxy::reading_frame() {
    for (std::size_t k = 0; k < kFrames; ++k) {
        const std::size_t i = (reading_ + k) % kFrames;
        if (!in_[i].shared()) {
            reading_ = i;
            return in_[i];
        }
    }
    in_[reading_] = FrameBytes();
    return in_[reading_];
}

int32_t Proxy::connect(const char* name, const char* address) {
    // "<class>:<service>"; a proxy stays a proxy of its class.
    const std::string n = name ? name : "";
    const std::size_t colon = n.find(':');
    if (colon == std::string::npos || n.compare(0, colon, class_name().str()) != 0 || colon + 1 == n.size())
        return error::NoSuchService;
    Address addr;
    if (!parse_address(address, addr)) return error::NotConnected;
    const std::string service_name = n.substr(colon + 1);
    int32_t status = 0;
    std::unique_ptr<Link> link = t_.open_probed(class_name().str(), service_name, addr, status);
    if (!link) return status;
    std::lock_guard<std::mutex> g(m_);
    set_name(service_name.c_str());
    addr_ = addr;
    link_ = std::move(link);
    return 0;
}

// ---- Connection --------------------------------------------------------------

void Connection::close() {
    if (closed) return;
    closed = true;
    asio::error_code ec;
    sock.close(ec);
    stop_timer();
    idle.cancel();
    release_held(0);
    listener->connections.erase(shared_from_this());
}

// Takes `more` bytes in flight for this connection; false, with the
// connection closed, when the process has no more to give.
bool Connection::hold_more(std::size_t more) {
    if (more == 0) return true;
    if (!take_bytes(more)) {
        close_over_limit("a frame would pass the " + std::to_string(limits().bytes_in_flight) +
                         " bytes in flight of all connections");
        return false;
    }
    held += more;
    return true;
}

void Connection::release_held(std::size_t keep) {
    if (held <= keep) return;
    give_bytes(held - keep);
    held = keep;
}

// Wakes after `ms`: a connection with no frame begun since it was last
// answered for the whole idle time-out is closed; any other waits again.
// The timer is not moved on every frame, only when it wakes.
void Connection::arm_idle(int ms) {
    idle.expires_after(std::chrono::milliseconds(ms));
    auto self = shared_from_this();
    idle.async_wait([self](const asio::error_code& ec) {
        if (ec || self->closed) return;
        const int limit = limits().idle_ms;
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->quiet_since);
        if (self->have == 0 && !self->dispatching && !self->writing && quiet.count() >= limit)
            return self->close_over_limit("idle for " + std::to_string(quiet.count() / 1000) + " s");
        const long long rest = limit - quiet.count();
        self->arm_idle(rest > 0 && rest < limit ? static_cast<int>(rest) : limit);
    });
}

void Connection::arm_timer() {
    timing = true;
    const unsigned generation = ++timer_generation;
    timer.expires_after(std::chrono::milliseconds(g_frame_ms.load()));
    auto self = shared_from_this();
    timer.async_wait([self, generation](const asio::error_code& ec) {
        // A stale expiry (the timer was re-armed or stopped meanwhile) is ignored.
        if (ec || self->closed || generation != self->timer_generation) return;
        self->close();
    });
}

// Works through the frames received so far; reads when a frame is
// incomplete, writes when one has been answered.
void Connection::process() {
    if (closed) return;
    if (have < kHeaderBytes) return read(kHeaderBytes);
    std::uint32_t length = 0;
    if (frame_length(buf().data(), length) != Error::None)
        return close_over_limit("a frame length of 0 or over " + std::to_string(kMaxFrameBytes) + " bytes");
    const std::size_t total = kHeaderBytes + length;
    if (have < total) return read(total);
    stop_timer();
    if (!dispatch(buf().data() + kHeaderBytes, length)) return close();
    if (decoded.referred) {
        detail::let_go_of_frames(decoded.message.request);
        detail::let_go_of_frames(decoded.message.context);
        detail::let_go_of_frames(decoded.message.reply);
    }
    quiet_since = Clock::now();
    answered = true;
    // Bytes past the frame are the start of the next one. After a frame
    // over kKeptBuffer the buffer shrinks back, so that an idle connection
    // does not keep the largest frame it ever carried. A buffer that what
    // the handler kept (or a reply still being written) refers to is left
    // to it: the bytes past the frame go to a buffer of the connection's
    // own, of the size this one would have.
    const std::size_t left = have - total;
    const bool shrink = frame.size() > kKeptBuffer && left <= kInitialBuffer;
    if (frame.shared()) {
        std::vector<std::uint8_t> own(shrink ? kInitialBuffer : frame.size());
        std::memcpy(own.data(), frame.get()->data() + total, left);
        frame = FrameBytes(std::move(own));
    } else {
        std::vector<std::uint8_t>& b = buf();
        std::memmove(b.data(), b.data() + total, left);
        if (shrink) {
            b.resize(kInitialBuffer);
            b.shrink_to_fit();
        }
    }
    have = left;
    if (shrink) release_held(0);
    if (length > kKeptBuffer) decoded = Decoded();
    if (closed) return;
    // A reply beyond the first buffer's size counts as bytes in flight too.
    if (out.size() > kInitialBuffer) {
        if (!hold_more(out.size())) return;
        reply_held = true;
    }
    write();
}

void Connection::read(std::size_t frame_total) {
    if (have > 0 && !timing) arm_timer();  // a frame has begun: it must end in time
    std::vector<std::uint8_t>& b = buf();
    if (have == b.size() || b.size() < frame_total) {
        // Room for the frame, but never more than a step past the bytes
        // that actually arrived: an announced length alone buys little.
        std::size_t next = frame_total;
        if (next > have + kGrowStep) next = have + kGrowStep;
        if (next > b.size()) {
            // The bytes beyond the first buffer are taken from the
            // process's bytes in flight.
            const std::size_t counted = std::max(b.size(), kInitialBuffer);
            if (next > counted && !hold_more(next - counted)) return;
            b.resize(next);
        }
    }
    auto self = shared_from_this();
    sock.async_read_some(asio::buffer(b.data() + have, b.size() - have),
                         [self](const asio::error_code& ec, std::size_t n) {
                             if (self->closed) return;
                             if (ec) return self->close();
                             self->have += n;
                             self->process();
                         });
}

bool Connection::dispatch(const std::uint8_t* payload, std::size_t size) {
    if (!transport.peer_allowed(*listener, peer_known ? &peer : nullptr)) return false;
    {
        detail::QuietFaults quiet;
        decode(payload, size, decoded, frame);
    }
    if (decoded.error != Error::None) {
        log_line(listener->addr.text() + ": " + (peer_name.empty() ? "a peer" : peer_name) + " closed: a malformed frame (" +
                 error_name(decoded.error) + " at byte " + std::to_string(decoded.offset) + ")");
        return false;
    }
    Message& m = decoded.message;
    out.clear();
    switch (m.kind) {
        case Kind::Probe: {
            const bool found = !listener->manager.find(m.class_name.c_str(), m.service_name.c_str()).is_empty();
            detail::QuietFaults quiet;
            encode_reply(out.bytes, m.id, found ? 0 : error::NoSuchService, Tuple());
            return true;
        }
        case Kind::Call: {
            AutoRef<Service> target = listener->manager.find(m.class_name.c_str(), m.service_name.c_str());
            if (!target) {
                detail::QuietFaults quiet;
                encode_reply(out.bytes, m.id, error::NoSuchService, Tuple());
                return true;
            }
            // The handler fills the connection's kept reply tuple, given the
            // caller's reply as it came: what the last handler wrote there
            // is storage that writes of the same fields reuse.
            Tuple& reply = kept_reply;
            if (m.reply.field_count() == 0) {
                reply.clear();
                reply.set_class_name(m.reply.class_name());
            } else {
                reply = m.reply;
            }
            int32_t status = 0;
            int32_t raised = 0;
            dispatching = true;
            // The handler sees the caller's session context as its thread's,
            // as it would in the caller's process.
            if (m.context.field_count() != 0 || !m.context.class_name().empty())
                target->set_session_context(m.context);
            else
                Service::clear_session_context();
            // Through the service's own module: what its handler raises comes
            // back as a code (error::Internal for anything but a failure code).
            take_reply_fault();
            set_calling_peer(peer_name);
            raised = target->deliver(m.request, reply, m.context, status);
            if (raised == error::Internal) raised = error::RemoteFailure;
            clear_calling_peer();
            Service::clear_session_context();
            dispatching = false;
            // A fault the handler asked for: no answer, or one that cannot decode.
            const ReplyFault fault = take_reply_fault();
            if (fault == ReplyFault::Drop) return false;
            if (fault == ReplyFault::Malformed) {
                out.bytes.assign({0x00, 0x00, 0x00, 0x01, 0xc1});  // 0xc1: never used in MessagePack
                return true;
            }
            detail::QuietFaults quiet;
            if (raised == 0) {
                const int32_t r = encode_reply(out, m.id, status, reply);
                if (r != 0) encode_raised(out.bytes, m.id, r);
            } else {
                encode_raised(out.bytes, m.id, raised);
            }
            // The reply's large arrays go out from where they are: it is
            // let go once written (reply_written).
            return true;
        }
        case Kind::Reply:
        case Kind::Raised: break;  // not something a caller sends
    }
    return false;
}

// A reply usually fits the socket's send buffer: it is written here at once
// (the socket is non-blocking), with no timer and no trip through the I/O
// loop. What does not fit goes out asynchronously, bounded by the frame timer.
void Connection::write() {
    const std::size_t total = out.size();
    std::size_t sent = 0;
    while (direct_write && sent < total) {
        asio::error_code ec;
        std::size_t n;
        if (out.parts.empty()) {
            n = sock.write_some(asio::buffer(out.bytes.data() + sent, total - sent), ec);
        } else {
            frame_buffers(out, sent, out_bufs);
            n = sock.write_some(out_bufs, ec);
        }
        if (!ec) {
            sent += n;
            continue;
        }
        if (ec == asio::error::interrupted) continue;
        if (would_block(ec)) break;
        return close();
    }
    auto self = shared_from_this();
    if (sent == total) {
        reply_written();
        if (closing) return close();
        // Frames already received are worked through from the loop, not by
        // recursion, however many a peer sent at once.
        if (have > 0) asio::post(sock.get_executor(), [self] { self->process(); });
        else process();
        return;
    }
    arm_timer();
    writing = true;
    // What is left goes out later, when what the reply referenced (a value
    // its handler set by reference, say) may have changed: it is copied in
    // now, as it was when the handler answered.
    if (!out.parts.empty()) {
        out.bytes = out.flat();
        out.parts.clear();
    }
    asio::async_write(sock, asio::buffer(out.bytes.data() + sent, total - sent),
                      [self](const asio::error_code& ec, std::size_t) {
                          self->writing = false;
                          if (self->closed) return;
                          self->stop_timer();
                          self->reply_written();
                          if (ec || self->closing) return self->close();
                          self->process();
                      });
}

}  // namespace

detail::Transport* tcp_transport() {
    static TcpTransport* t = new TcpTransport();  // never destroyed
    return t;
}

}  // namespace net
}  // namespace corvane
