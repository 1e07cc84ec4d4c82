// A call carrying a whole measure (a tuple of an 8192-int spectrum and a
// few fields, about 33 KB) each way through bind and call over loopback,
// against a plain asio echo of the same number of bytes framed the same
// way. Both servers run in a child process (this program started with
// --serve), so both paths cross processes and the loopback alike.
//
// BM_CallOverEcho runs the two in turn and reports their ratio.
//
//   corvane_net_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codec.h"
#include "corvane/corvane.h"

extern char** environ;

using namespace corvane;
using asio::ip::tcp;

namespace {

const char* const kClass = "bench.Measures";

Tuple measure() {
    Tuple t("bench.Measures.measure");
    Array<int> spectrum;
    spectrum.resize(8192);
    for (int i = 0; i < 8192; ++i) spectrum[i] = (i * 7919) % 100000;
    t.set_array_int("spectrum", spectrum);
    t.set_astring("id", AString("measure-000123"));
    t.set_time_date("date", TimeDate(1700000000));
    t.set_time_period("live", TimePeriod(30, 0, false));
    t.set_time_period("real", TimePeriod(31, 250000, false));
    Tuple result("bench.DetectionResult");
    result.set_double("lead", 0.0123);
    result.set_double("uncertainty", 0.0004);
    result.set_bool("positive", false);
    result.set_astring("unit", AString("mg/cm2"));
    t.set_tuple("detectionResult", result);
    return t;
}

class Echo : public Service::CallMethod {
public:
    Echo() : CallMethod(kClass, "bench.Measures.measure") {}
    int32_t invoke(AutoRef<Service>, const Tuple& request, Tuple& reply) override {
        reply = request;  // a whole measure back
        return 0;
    }
};

// A plain asio echo of framed messages: 4-byte big-endian length, payload.
class FrameEcho : public std::enable_shared_from_this<FrameEcho> {
public:
    explicit FrameEcho(tcp::socket s) : s_(std::move(s)) {}
    void start() { read_header(); }

private:
    void read_header() {
        auto self = shared_from_this();
        asio::async_read(s_, asio::buffer(header_), [self](const asio::error_code& ec, std::size_t) {
            if (ec) return;
            const std::uint32_t n = (std::uint32_t(self->header_[0]) << 24) | (std::uint32_t(self->header_[1]) << 16) |
                                    (std::uint32_t(self->header_[2]) << 8) | std::uint32_t(self->header_[3]);
            self->body_.resize(n);
            self->read_body();
        });
    }
    void read_body() {
        auto self = shared_from_this();
        asio::async_read(s_, asio::buffer(body_), [self](const asio::error_code& ec, std::size_t) {
            if (ec) return;
            self->out_.assign(self->header_, self->header_ + 4);
            self->out_.insert(self->out_.end(), self->body_.begin(), self->body_.end());
            asio::async_write(self->s_, asio::buffer(self->out_), [self](const asio::error_code& e, std::size_t) {
                if (!e) self->read_header();
            });
        });
    }
    tcp::socket s_;
    std::uint8_t header_[4];
    std::vector<std::uint8_t> body_, out_;
};

void accept_echo(tcp::acceptor& a) {
    a.async_accept([&a](const asio::error_code& ec, tcp::socket s) {
        if (!ec) {
            s.set_option(tcp::no_delay(true));
            std::make_shared<FrameEcho>(std::move(s))->start();
        }
        accept_echo(a);
    });
}

int serve(int corvane_port, int echo_port) {
    corvane::init();
    ServiceManager* m = ServiceManager::auto_create();
    m->serve_any_peer(true);
    static Echo echo;
    auto* svc = new Service(kClass);
    svc->set_name("measures");
    svc->publish(m);
    if (!m->open_endpoint(("TCPIP:127.0.0.1:" + std::to_string(corvane_port)).c_str())) return 3;
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(echo_port)));
    accept_echo(a);
    io.run();
    return 0;
}

int free_port() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

int g_corvane_port = 0;
int g_echo_port = 0;

// The bytes of the call's request frame, as the transport sends them.
std::vector<std::uint8_t> request_frame() {
    std::vector<std::uint8_t> frame;
    corvane::net::encode_call(frame, 1, kClass, "measures", measure(), Tuple(), Tuple());
    return frame;
}

// A proxy of the corvane server's measure service, or empty.
AutoRef<Service> bind_measures() {
    const std::string name = std::string(kClass) + ":measures@TCPIP:127.0.0.1:" + std::to_string(g_corvane_port);
    AutoRefBase ref = Service::bind(name.c_str());
    return AutoRef<Service>(dynamic_cast<Service*>(ref.get_()));
}

void BM_CorvaneCall(benchmark::State& state) {
    AutoRef<Service> proxy = bind_measures();
    if (!proxy) {
        state.SkipWithError("bind failed");
        return;
    }
    const Tuple request = measure();
    Tuple reply;
    for (auto _ : state) {
        reply.clear();
        if (proxy->call(request, reply) != 0) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(request_frame().size()));
}

// A connection to the plain echo server, sending the request's frame bytes
// and reading the same number back.
struct EchoClient {
    asio::io_context io;
    tcp::socket s{io};
    const std::vector<std::uint8_t> frame = request_frame();
    std::vector<std::uint8_t> back = std::vector<std::uint8_t>(frame.size() - 4);
    std::uint8_t header[4];

    EchoClient() {
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g_echo_port)));
        s.set_option(tcp::no_delay(true));
    }
    void exchange() {
        asio::write(s, asio::buffer(frame));
        asio::read(s, asio::buffer(header));
        asio::read(s, asio::buffer(back));
        benchmark::DoNotOptimize(back.data());
    }
};

void BM_AsioEcho(benchmark::State& state) {
    EchoClient echo;
    for (auto _ : state) echo.exchange();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(echo.frame.size()));
}

// Both exchanges in turn within one run (the order swapped every
// iteration), so that a change in the machine's load weighs on both alike:
// the counter "ratio" is the call time over the echo time, "call_us" and
// "echo_us" the mean of each.
void BM_CallOverEcho(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    AutoRef<Service> proxy = bind_measures();
    if (!proxy) {
        state.SkipWithError("bind failed");
        return;
    }
    EchoClient echo_client;
    const Tuple request = measure();
    Tuple reply;
    Clock::duration call_time{}, echo_time{};
    auto call = [&] {
        const Clock::time_point t0 = Clock::now();
        reply.clear();
        if (proxy->call(request, reply) != 0) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(reply);
        call_time += Clock::now() - t0;
    };
    auto echo = [&] {
        const Clock::time_point t0 = Clock::now();
        echo_client.exchange();
        echo_time += Clock::now() - t0;
    };
    bool call_first = true;
    for (auto _ : state) {
        if (call_first) {
            call();
            echo();
        } else {
            echo();
            call();
        }
        call_first = !call_first;
    }
    const double n = static_cast<double>(state.iterations());
    const double c = std::chrono::duration<double, std::micro>(call_time).count();
    const double e = std::chrono::duration<double, std::micro>(echo_time).count();
    state.counters["call_us"] = n > 0 ? c / n : 0.0;
    state.counters["echo_us"] = n > 0 ? e / n : 0.0;
    state.counters["ratio"] = e > 0 ? c / e : 0.0;
}

BENCHMARK(BM_CorvaneCall)->UseRealTime();
BENCHMARK(BM_AsioEcho)->UseRealTime();
BENCHMARK(BM_CallOverEcho)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return serve(std::atoi(argv[2]), std::atoi(argv[3]));

    g_corvane_port = free_port();
    g_echo_port = free_port();
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';
    const std::string p1 = std::to_string(g_corvane_port), p2 = std::to_string(g_echo_port);
    char* child_argv[] = {self, const_cast<char*>("--serve"), const_cast<char*>(p1.c_str()),
                          const_cast<char*>(p2.c_str()), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, self, nullptr, nullptr, child_argv, environ) != 0) return 1;
    // Wait until both servers listen.
    for (int i = 0; i < 200; ++i) {
        asio::io_context io;
        tcp::socket a(io), b(io);
        asio::error_code e1, e2;
        a.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g_corvane_port)), e1);
        b.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g_echo_port)), e2);
        if (!e1 && !e2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    corvane::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
