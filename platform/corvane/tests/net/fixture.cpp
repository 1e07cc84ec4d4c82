/*
 * Gives the transport tests a raw TCP peer and a fixture that sets up and clears the middleware
 * around each test. The peer starts one asynchronous read at a time and runs its own io_context on
 * the calling thread until the read completes or time is up. The fixture keeps the endpoints,
 * observer and server process a test has started. Settings of the process-wide manager, timeouts,
 * faults and observer handler are reset both before and after a test, so none carries over.
 */
#include "fixture.h"

#include <chrono>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

using namespace corvane;

namespace nettest {

// ---- Raw ---------------------------------------------------------------------

Raw::Raw() : sock_(io_) {}

Raw::~Raw() { close(); }

void Raw::close() {
    asio::error_code ec;
    sock_.close(ec);
    // Completes whatever was cancelled, so no handler outlives its caller.
    io_.restart();
    io_.run();
}

bool Raw::connect(int port, const char* from, const char* to) {
    using asio::ip::tcp;
    asio::error_code ec;
    const asio::ip::address target = asio::ip::make_address(to, ec);
    if (ec) return false;
    sock_.open(target.is_v6() ? tcp::v6() : tcp::v4(), ec);
    if (ec) return false;
    // Port 0 lets the system choose the local port; only the source address is fixed.
    if (from) {
        sock_.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
        if (ec) return false;
    }
    sock_.connect(tcp::endpoint(target, static_cast<unsigned short>(port)), ec);
    if (ec) return false;
    sock_.set_option(tcp::no_delay(true), ec);
    return true;
}

bool Raw::send(const Bytes& bytes) {
    asio::error_code ec;
    asio::write(sock_, asio::buffer(bytes), ec);
    return !ec;
}

bool Raw::run(int ms, const bool& done) {
    // A context that has run out of work stays stopped. Without the restart, the payload read that
    // follows a header read would get 0 from run_one_until at once and count as a timeout.
    io_.restart();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done && io_.run_one_until(end) != 0) {
    }
    if (done) return true;
    asio::error_code ec;
    // The pending handler refers to the caller's locals (buffer, ec, done), so it must have run
    // before this returns and they go out of scope.
    sock_.cancel(ec);
    io_.restart();
    io_.run();  // the cancelled handler
    return false;
}

Raw::End Raw::read_frame(Bytes& payload, int ms) {
    // One deadline covers both reads: with ms = 5000 and a header that took 1200 ms, the payload
    // has 3800 ms left.
    const long long end = now_ms() + ms;
    std::uint8_t header[kHeaderBytes];
    bool done = false;
    asio::error_code ec;
    asio::async_read(sock_, asio::buffer(header), [&](const asio::error_code& e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!run(ms, done)) return End::Timeout;
    if (ec) return End::Closed;
    std::uint32_t length = 0;
    // A length that frame_length refuses still answers Data, with payload left as it was passed
    // in.
    if (frame_length(header, length) != Error::None) return End::Data;
    payload.resize(length);
    done = false;
    asio::async_read(sock_, asio::buffer(payload), [&](const asio::error_code& e, std::size_t) {
        ec = e;
        done = true;
    });
    const long long left = end - now_ms();
    if (!run(left > 0 ? static_cast<int>(left) : 0, done)) return End::Timeout;
    return ec ? End::Closed : End::Data;
}

Raw::End Raw::next(int ms) {
    std::uint8_t byte;
    bool done = false;
    asio::error_code ec;
    // The byte is consumed, so a read_frame after a Data answer would start one byte into the
    // frame.
    sock_.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code& e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!run(ms, done)) return End::Timeout;
    return ec ? End::Closed : End::Data;
}

RawReply raw_call(Raw& peer, const std::string& cls, const std::string& svc, const Tuple& request, int ms) {
    Bytes frame;
    encode_call(frame, 77, cls, svc, request, Tuple(), Tuple());
    // Starts as Closed, which is what a failed send reports; message is filled only when a frame
    // arrived.
    RawReply r{Raw::End::Closed, Message()};
    if (!peer.send(frame)) return r;
    Bytes payload;
    r.end = peer.read_frame(payload, ms);
    if (r.end == Raw::End::Data) r.message = decode_bytes(payload).message;
    return r;
}

// ---- NetTest -----------------------------------------------------------------

void NetTest::SetUp() {
    corvane::init();
    manager_ = ServiceManager::auto_create();
    fault::reset();
    net::set_timeouts(net::Timeouts());
    manager_->serve_any_peer(false);
    install_observer_method();
    Observer::clear_handler();
}

void NetTest::TearDown() {
    // The list may name endpoints the test has closed itself, so the result is ignored.
    for (const std::string& e : endpoints_) manager_->close_endpoint(e.c_str());
    if (observer_) manager_->unpublish(observer_.get());
    observer_ = AutoRef<Service>();
    Observer::clear_handler();
    net::set_timeouts(net::Timeouts());
    manager_->serve_any_peer(false);
    fault::reset();
    if (server_) server_->kill();
}

void NetTest::start_server(const std::vector<std::string>& extra, int port) {
    server_port_ = port ? port : free_port();
    std::vector<std::string> args{std::to_string(server_port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = Child::spawn(program_path("corvane_net_test_server"), args);
    ASSERT_TRUE(server_) << "cannot start the test server";
    const long long end = now_ms() + 20000;  // a cold Wine start is slow
    for (;;) {
        Raw probe;
        if (probe.connect(server_port_)) return;
        int code = 0;
        // Checked before the deadline, so a server that died is reported at once with its exit
        // code.
        ASSERT_FALSE(server_->wait_for(0, &code)) << "the test server exited with " << code;
        ASSERT_LT(now_ms(), end) << "the test server does not listen on " << server_port_;
        sleep_ms(50);
    }
}

AutoRef<Service> NetTest::bind_server() {
    AutoRef<Service> s = bind_service(echo_name(server_port_));
    // Not an ASSERT, which cannot be used in a function returning a value; the caller must check
    // for an empty reference.
    EXPECT_TRUE(s) << "bind of " << echo_name(server_port_) << " failed";
    return s;
}

bool NetTest::open(const std::string& address) {
    if (!manager_->open_endpoint(address.c_str())) return false;
    endpoints_.push_back(address);
    return true;
}

int NetTest::open_observer(const char* host) {
    int port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        // A port may be taken between free_port and the open, hence up to 20 tries; 0 is returned
        // if all fail.
        const int p = free_port();
        if (open(address(p, host))) port = p;
    }
    EXPECT_NE(port, 0) << "no endpoint could be opened on " << host;
    // A second call in the same test only adds an endpoint; the observer is published once.
    if (!observer_) {
        observer_.set(new Service(kObserverClass));
        observer_->set_name("obs");
        observer_->publish(manager_);
    }
    return port;
}

std::string NetTest::observer_name(int port, const char* host) {
    return std::string(kObserverClass) + ":obs@" + address(port, host);
}

int32_t NetTest::call(AutoRef<Service>& proxy, const char* method, const Tuple& request, Tuple& reply) {
    const std::string m = std::string(kEchoClass) + "." + method;
    try {
        return proxy->call(m.c_str(), request, reply);
    } catch (int code) {
        // A raised int and a returned status look the same to the caller.
        return code;
    }
}

}  // namespace nettest
