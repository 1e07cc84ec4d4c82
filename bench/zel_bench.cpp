// The library's benchmarks. Each one times the library's path and its
// floor in the same run, interleaved (the order swapped every iteration),
// and reports their ratio and the heap allocations per call of each, from
// the counting allocator linked into this program.
//
// The library is used as a host uses it, through its exports. The servers:
// an in-process ZELServer of this program (local_server.h), and a remote
// one in a child process (this program started with --serve), which also
// pushes notifications to this process's observer as fast as the transport
// allows (remote_server.h).
//
//   zel_bench [--cpu=N|any] [--cpus=A,B] [--faults-in-use] [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <corvane/fault.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zel_winrt.h>

#include "codec.h"
#include "counting_allocator.h"
#include "local_server.h"
#include "payloads.h"
#include "plain_frames.h"
#include "remote_server.h"
#include "zel_dotnet.h"
#if defined(ZEL_BENCH_GRPC)
#  include "grpc_anchor.h"
#endif

extern char** environ;

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

// ---- the process's side of the rig ----------------------------------------

// The do-nothing service: answers 1 without looking at the message.
class NullOnMessage : public Service::CallMethod {
public:
    NullOnMessage() : CallMethod(bench::kSinkClass, bench::kSinkMethod) {}
    int32_t invoke(AutoRef<Service>, const Tuple&, Tuple&) override { return 1; }
};

std::atomic<long> g_delivered{0};
void ZEL_CALL on_notification(void* record) {
    benchmark::DoNotOptimize(record);
    g_delivered.fetch_add(1, std::memory_order_relaxed);
}

struct Rig {
    int remote_port = 0;  // the child's middleware endpoint
    int echo_port = 0;    // the child's plain sized echo
    int local_port = 0;   // this process's endpoint with the in-process server
    int observer_port = 0;
    int ack_port = 0;     // this process's plain acknowledging receiver
    int grpc_port = 0;    // the gRPC anchor's server (a child of its own), or 0
    AutoRef<bench::LocalServer> local;
    AutoRef<Service> control;
};
Rig g;

std::string sink_name() {
    return std::string(bench::kSinkClass) + ":" + bench::kSinkName + "@TCPIP:127.0.0.1:" +
           std::to_string(g.observer_port);
}
std::string observer_name() {
    return std::string(bench::kObserverClass) + ":zel_dotnet_observer@TCPIP:127.0.0.1:" +
           std::to_string(g.observer_port);
}

bool connect_local() { return zel_connect("127.0.0.1", std::to_string(g.local_port).c_str()) == 0; }
bool connect_remote() { return zel_connect("127.0.0.1", std::to_string(g.remote_port).c_str()) == 0; }

// ---- interleaved timing ------------------------------------------------------

// The two paths' times and allocations, accumulated over the iterations.
class Pair {
public:
    template <class F>
    void library(F f) { run(f, lib_time_, lib_allocs_); }
    template <class F>
    void floor(F f) { run(f, floor_time_, floor_allocs_); }

    // Both, in the order that alternates every call; each `batch` times
    // between two readings of the clock (for paths that take well under a
    // microsecond, whose time a clock reading per call would distort; report
    // with per = batch).
    template <class L, class F>
    void both(L l, F f, int batch = 1) {
        auto ls = [&] { for (int i = 0; i < batch; ++i) l(); };
        auto fs = [&] { for (int i = 0; i < batch; ++i) f(); };
        if (lib_first_) {
            library(ls);
            floor(fs);
        } else {
            floor(fs);
            library(ls);
        }
        lib_first_ = !lib_first_;
    }

    // Time rows: "ratio" is the library's time over the floor's. Rate rows
    // (higher_is_better): the library's rate over the floor's, i.e. the
    // floor's time over the library's. `per` is how many operations one
    // call of each path made.
    void report(benchmark::State& state, double per = 1.0, bool higher_is_better = false) {
        const double n = static_cast<double>(state.iterations()) * per;
        const double lib = std::chrono::duration<double, std::nano>(lib_time_).count();
        const double flo = std::chrono::duration<double, std::nano>(floor_time_).count();
        state.counters["lib_ns"] = n > 0 ? lib / n : 0;
        state.counters["floor_ns"] = n > 0 ? flo / n : 0;
        state.counters["ratio"] = higher_is_better ? (lib > 0 ? flo / lib : 0) : (flo > 0 ? lib / flo : 0);
        state.counters["allocs"] = n > 0 ? lib_allocs_ / n : 0;
        state.counters["floor_allocs"] = n > 0 ? floor_allocs_ / n : 0;
    }

    // Time that a path reports itself (the remote pusher), instead of the
    // time measured here.
    void add_library_time(Clock::duration d) { lib_reported_ += d; }
    void add_floor_time(Clock::duration d) { floor_reported_ += d; }
    void use_reported_times() {
        lib_time_ = lib_reported_;
        floor_time_ = floor_reported_;
    }

private:
    template <class F>
    void run(F& f, Clock::duration& time, double& allocs) {
        const std::uint64_t a0 = bench::allocations();
        const Clock::time_point t0 = Clock::now();
        f();
        time += Clock::now() - t0;
        allocs += static_cast<double>(bench::allocations() - a0);
    }

    Clock::duration lib_time_{}, floor_time_{}, lib_reported_{}, floor_reported_{};
    double lib_allocs_ = 0, floor_allocs_ = 0;
    bool lib_first_ = true;
};

void copy_bytes(void* to, const void* from, std::size_t n) {
    std::memcpy(to, from, n);
    benchmark::ClobberMemory();
}

// ---- measures ------------------------------------------------------------------

// Calls per clock reading in the in-process rows.
constexpr int kBatch = 16;

// zel_get_measure from the in-process server, against two copies of the
// counts (the server's into the tuple, the library's into the record).
// "allocs" counts the whole call, "floor_allocs" the server's own work
// done outside the library for the same measure.
void BM_InProcessGetMeasure(benchmark::State& state) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (!connect_local()) return state.SkipWithError("connect failed");
    auto record = std::make_unique<MeasureDetailRecord>();
    auto a = std::make_unique<MeasureDetailRecord>();
    auto b = std::make_unique<MeasureDetailRecord>();
    const std::size_t bytes = static_cast<std::size_t>(channels) * sizeof(int32_t);
    Pair p;
    bool ok = true;
    for (auto _ : state) {
        p.both([&] { ok &= zel_get_measure(channels, record.get()); },
               [&] {
                   copy_bytes(a->spectrum, b->spectrum, bytes);
                   copy_bytes(b->spectrum, a->spectrum, bytes);
               },
               kBatch);
    }
    if (!ok) state.SkipWithError("zel_get_measure failed");
    p.report(state, kBatch);
    // The server's own allocations for one measure, made here directly.
    const std::uint64_t a0 = bench::allocations();
    {
        Tuple fresh("com::sarvel::zel::MeasureDetail");
        g.local->getMeasure(channels, fresh);
    }
    state.counters["server_allocs"] = static_cast<double>(bench::allocations() - a0);
}

// The frames of a getMeasure call for `channels` and of its reply, as the
// library and the remote server make them. Call 1000: an identifier of the
// width most of the library's calls carry, so that the sizes match to the byte.
void get_measure_frames(int32_t channels, std::vector<std::uint8_t>& request_frame,
                        std::vector<std::uint8_t>& reply_frame) {
    Tuple request("com.sarvel.zel.ZELServer.getMeasure");
    request.set_int("id", channels);
    net::encode_call(request_frame, 1000, "com.sarvel.zel.ZELServer", "zel_server", request, Tuple(), Tuple());
    Tuple reply;
    reply.set_tuple("measure", bench::measure(static_cast<std::size_t>(channels)));
    net::encode_reply(reply_frame, 1000, 1, reply);
}

// zel_get_measure from the remote server, against a plain socket exchange
// of frames of the same sizes each way: read as on a non-blocking socket
// (a wait, then the read), or (`blocking`) with blocking reads alone.
void remote_get_measure(benchmark::State& state, bool blocking) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (!connect_remote()) return state.SkipWithError("connect failed");
    // Without this thread's session context (the in-process rows leave one),
    // so that the library's requests carry none, as the floor's frames.
    Service::clear_session_context();
    std::vector<std::uint8_t> request_frame, reply_frame;
    get_measure_frames(channels, request_frame, reply_frame);
    asio::io_context io;
    bench::tcp::socket echo(io);
    echo.connect(bench::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g.echo_port)));
    echo.set_option(bench::tcp::no_delay(true));
    echo.non_blocking(!blocking);
    const std::vector<std::uint8_t> frame =
        bench::sized_frame(request_frame.size() - 4, static_cast<std::uint32_t>(reply_frame.size() - 4));
    std::vector<std::uint8_t> back;
    auto record = std::make_unique<MeasureDetailRecord>();
    Pair p;
    bool ok = true;
    for (auto _ : state) {
        p.both([&] { ok &= zel_get_measure(channels, record.get()); },
               [&] {
                   bench::write_all(echo, frame.data(), frame.size());
                   ok &= bench::read_frame(echo, back, !blocking) == reply_frame.size() - 4;
               });
    }
    if (!ok) state.SkipWithError("an exchange failed");
    p.report(state);
    state.counters["request_bytes"] = static_cast<double>(request_frame.size());
    state.counters["reply_bytes"] = static_cast<double>(reply_frame.size());
}

void BM_RemoteGetMeasure(benchmark::State& state) { remote_get_measure(state, false); }

#if defined(ZEL_BENCH_GRPC)
// The anchor: zel_get_measure from the remote server against a gRPC unary
// call (generic API, byte payloads) carrying the same sizes each way, its
// server a process of its own placed as the remote server is.
void BM_RemoteGetMeasureVsGrpc(benchmark::State& state) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (!connect_remote() || g.grpc_port == 0) return state.SkipWithError("connect failed");
    Service::clear_session_context();
    std::vector<std::uint8_t> request_frame, reply_frame;
    get_measure_frames(channels, request_frame, reply_frame);
    bench::GrpcClient grpc(g.grpc_port);
    const std::size_t request_bytes = request_frame.size() - 4;
    const auto reply_bytes = static_cast<std::uint32_t>(reply_frame.size() - 4);
    auto record = std::make_unique<MeasureDetailRecord>();
    Pair p;
    bool ok = grpc.call(request_bytes, reply_bytes);  // the channel connects on its first call
    for (auto _ : state) {
        p.both([&] { ok &= zel_get_measure(channels, record.get()); },
               [&] { ok &= grpc.call(request_bytes, reply_bytes); });
    }
    if (!ok) state.SkipWithError("an exchange failed");
    p.report(state);
    state.counters["request_bytes"] = static_cast<double>(request_frame.size());
    state.counters["reply_bytes"] = static_cast<double>(reply_frame.size());
}
BENCHMARK(BM_RemoteGetMeasureVsGrpc)->UseRealTime()->Arg(1024)->Arg(8192)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
#endif
void BM_RemoteGetMeasureVsBlockingSocket(benchmark::State& state) { remote_get_measure(state, true); }

// getLastMeasures(N) from the remote server, against a plain socket
// exchange of frames of the same sizes (read as on a non-blocking socket:
// a wait, then the read). "ns_per_summary" is the library's time over N; "server_ns" the
// server's copy of its list for one answer (a list has no reference form;
// the copy shares the elements), timed here on the same tuples: part of the
// library's time, not of the floor's.
void BM_RemoteLastMeasures(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    if (!connect_remote()) return state.SkipWithError("connect failed");
    Service::clear_session_context();
    std::vector<std::uint8_t> request_frame, reply_frame;
    const List<Tuple> made = bench::summaries(count);
    {
        Tuple request("com.sarvel.zel.ZELServer.getLastMeasures");
        request.set_int("count", count);
        net::encode_call(request_frame, 1000, "com.sarvel.zel.ZELServer", "zel_server", request, Tuple(), Tuple());
        Tuple reply;
        reply.set_list_tuple("measures", made);
        net::encode_reply(reply_frame, 1000, 1, reply);
    }
    asio::io_context io;
    bench::tcp::socket echo(io);
    echo.connect(bench::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g.echo_port)));
    echo.set_option(bench::tcp::no_delay(true));
    echo.non_blocking(true);
    const std::vector<std::uint8_t> frame =
        bench::sized_frame(request_frame.size() - 4, static_cast<std::uint32_t>(reply_frame.size() - 4));
    std::vector<std::uint8_t> back;
    std::vector<MeasureSummaryRecord> ids(static_cast<std::size_t>(count));
    Pair p;
    bool ok = true;
    for (auto _ : state) {
        p.both([&] { ok &= getLastMeasures(count, ids.data()); },
               [&] {
                   bench::write_all(echo, frame.data(), frame.size());
                   ok &= bench::read_frame(echo, back) == reply_frame.size() - 4;
               });
    }
    if (!ok || ids.back().id != 100000 + count - 1) state.SkipWithError("an exchange failed");
    p.report(state);
    state.counters["ns_per_summary"] = state.counters["lib_ns"] / count;
    // As the remote endpoint answers: into its kept reply tuple, emptied,
    // for replies up to the 64 KiB it keeps; larger ones into a new tuple.
    constexpr int kCopies = 8;
    const bool kept = reply_frame.size() <= 64 * 1024;
    Tuple reply;
    reply.set_list_tuple("measures", made);
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        if (kept) reply.clear();
        else reply = Tuple();
        reply.set_list_tuple("measures", made);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["server_ns"] = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kCopies;
    state.counters["reply_bytes"] = static_cast<double>(reply_frame.size());
}

// getLastMeasures from the in-process server, against the server's own
// work for the same count and a plain copy of the identifiers. The floor's
// list is kept from call to call and cleared, as the library keeps its own,
// so that both give the server a list with storage to refill.
void BM_InProcessLastMeasures(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    if (!connect_local()) return state.SkipWithError("connect failed");
    std::vector<MeasureSummaryRecord> ids(static_cast<std::size_t>(count));
    const Symbol kId("id");
    Pair p;
    bool ok = true;
    List<Tuple> list;
    for (auto _ : state) {
        p.both([&] { ok &= getLastMeasures(count, ids.data()); },
               [&] {
                   list.clear();
                   g.local->getLastMeasures(count, list);
                   std::size_t k = 0;
                   for (const Tuple& t : list) ids[k++].id = t.get_int(kId, 0);
                   benchmark::ClobberMemory();
               },
               kBatch);
    }
    if (!ok) state.SkipWithError("getLastMeasures failed");
    p.report(state, kBatch);
}

// ---- configuration ---------------------------------------------------------------

// A configuration record with a few texts and every number set, sent once
// to the capturing server so that it answers the same tuple afterwards.
std::unique_ptr<InstrumentConfigurationRecord> filled_configuration() {
    auto r = std::make_unique<InstrumentConfigurationRecord>();
    std::memset(r.get(), 0, sizeof *r);
    auto* bytes = reinterpret_cast<unsigned char*>(r.get());
    // Small non-zero bytes everywhere but the text slots, then the texts.
    for (std::size_t i = 0; i < sizeof *r; ++i) bytes[i] = static_cast<unsigned char>(1 + i % 7);
    static char dpp[4][16] = {"RESC=Y;", "CLCK=80;", "TPEA=2.4;", "GAIA=3;"};
    static char names[2][16] = {"field", "lab"};
    for (auto& slot : r->dpp.amptekConfig) slot = nullptr;
    for (int i = 0; i < 4; ++i) r->dpp.amptekConfig[i] = dpp[i];
    for (auto& set : r->storage.dataSets) set.name = nullptr;
    for (int i = 0; i < 2; ++i) r->storage.dataSets[i].name = names[i];
    return r;
}

// The leaves of a tuple: every field that is not a tuple or a list of
// tuples, and every text of a text list.
std::size_t leaves(const Tuple& t) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        const detail::Field* f = t.detail_field(i);
        switch (f->type) {
            case Type::Tuple: n += leaves(f->tuple()); break;
            case Type::TupleList:
                for (const Tuple& e : std::get<List<Tuple>>(f->value)) n += leaves(e);
                break;
            case Type::StringList: n += std::get<List<AString>>(f->value).size(); break;
            default: ++n;
        }
    }
    return n;
}

void free_texts(InstrumentConfigurationRecord& r) {
    for (auto& slot : r.dpp.amptekConfig) {
        CoTaskMemFree(slot);
        slot = nullptr;
    }
    for (auto& set : r.storage.dataSets) {
        CoTaskMemFree(set.name);
        set.name = nullptr;
    }
}

std::size_t capture_configuration() {
    auto filled = filled_configuration();
    g.local->capture(true);
    zel_set_configuration(*filled);
    g.local->capture(false);
    return leaves(g.local->configuration());
}

// In-process zel_get_configuration and zel_set_configuration, per leaf of
// the configuration, against a copy of the whole record.
void BM_InProcessConfiguration(benchmark::State& state) {
    const bool set = state.range(0) != 0;
    if (!connect_local()) return state.SkipWithError("connect failed");
    const std::size_t n = capture_configuration();
    if (n == 0) return state.SkipWithError("no configuration captured");
    auto filled = filled_configuration();
    auto record = std::make_unique<InstrumentConfigurationRecord>();
    auto copy = std::make_unique<InstrumentConfigurationRecord>();
    std::memset(record.get(), 0, sizeof *record);
    Pair p;
    for (auto _ : state) {
        if (set) {
            p.both([&] { zel_set_configuration(*filled); },
                   [&] { copy_bytes(copy.get(), filled.get(), sizeof *filled); }, kBatch);
        } else {
            p.both(
                [&] {
                    zel_get_configuration(record.get());
                    free_texts(*record);  // the host's part of each call
                },
                [&] { copy_bytes(copy.get(), record.get(), sizeof *record); }, kBatch);
        }
    }
    p.report(state, kBatch);
    state.counters["leaves"] = static_cast<double>(n);
    state.counters["ns_per_leaf"] = state.counters["lib_ns"] / static_cast<double>(n);
}

// Remote zel_get_configuration and zel_set_configuration, against raw
// exchanges of the same sizes: one (the read's) for get, two (the read's
// and the write's) for set.
void BM_RemoteConfiguration(benchmark::State& state) {
    const bool set = state.range(0) != 0;
    if (!connect_remote()) return state.SkipWithError("connect failed");
    Service::clear_session_context();
    auto filled = filled_configuration();
    zel_set_configuration(*filled);  // the server keeps the first one
    // The frames' sizes, from the configuration the server now answers.
    auto server = Service::bind(("com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + std::to_string(g.remote_port)).c_str());
    auto* proxy = dynamic_cast<Service*>(server.get_());
    if (!proxy) return state.SkipWithError("bind failed");
    Tuple get_request("com.sarvel.zel.ZELServer.getZELConfiguration"), got;
    proxy->call(get_request, got);
    Tuple configuration;
    got.get_tuple("configuration", configuration);
    std::vector<std::uint8_t> get_call, get_reply, set_call, set_reply;
    net::encode_call(get_call, 1000, "com.sarvel.zel.ZELServer", "zel_server", get_request, Tuple(), Tuple());
    net::encode_reply(get_reply, 1000, 0, got);
    Tuple set_request("com.sarvel.zel.ZELServer.setZELConfiguration");
    set_request.set_tuple("configuration", configuration);
    net::encode_call(set_call, 1000, "com.sarvel.zel.ZELServer", "zel_server", set_request, Tuple(), Tuple());
    net::encode_reply(set_reply, 1000, 0, Tuple());
    asio::io_context io;
    bench::tcp::socket echo(io);
    echo.connect(bench::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g.echo_port)));
    echo.set_option(bench::tcp::no_delay(true));
    echo.non_blocking(true);
    auto frame_of = [](const std::vector<std::uint8_t>& call, const std::vector<std::uint8_t>& reply) {
        return bench::sized_frame(call.size() - 4, static_cast<std::uint32_t>(reply.size() - 4));
    };
    const std::vector<std::uint8_t> get_frame = frame_of(get_call, get_reply), set_frame = frame_of(set_call, set_reply);
    std::vector<std::uint8_t> back;
    auto exchange = [&](const std::vector<std::uint8_t>& frame, std::size_t want) {
        bench::write_all(echo, frame.data(), frame.size());
        return bench::read_frame(echo, back) == want;
    };
    auto record = std::make_unique<InstrumentConfigurationRecord>();
    std::memset(record.get(), 0, sizeof *record);
    Pair p;
    bool ok = true;
    for (auto _ : state) {
        if (set) {
            p.both([&] { ok &= zel_set_configuration(*filled) == 0; },
                   [&] {
                       ok &= exchange(get_frame, get_reply.size() - 4);
                       ok &= exchange(set_frame, set_reply.size() - 4);
                   });
        } else {
            p.both(
                [&] {
                    ok &= zel_get_configuration(record.get()) == 0;
                    free_texts(*record);  // the host's part of each call
                },
                [&] { ok &= exchange(get_frame, get_reply.size() - 4); });
        }
    }
    if (!ok) state.SkipWithError("an exchange failed");
    p.report(state);
    state.counters["request_bytes"] = static_cast<double>(set ? set_call.size() : get_call.size());
    state.counters["reply_bytes"] = static_cast<double>(get_reply.size());
}

// ---- notifications ---------------------------------------------------------------

// Has the remote process push `count` messages to each of two targets, one
// message to each in turn (a target with a plain port: the same frames over
// a plain socket). The time the pushes to each took there; false when a
// push failed.
bool push(const std::string& target, int plain_port, const std::string& other, int other_plain_port,
          const std::string& kind, int channels, int count, Clock::duration& time, Clock::duration& other_time) {
    Tuple request(bench::kPushMethod), reply;
    request.set_astring("target", target.c_str());
    request.set_int("plain_port", plain_port);
    if (!other.empty()) {
        request.set_astring("other_target", other.c_str());
        request.set_int("other_plain_port", other_plain_port);
    }
    request.set_astring("kind", kind.c_str());
    request.set_int("channels", channels);
    request.set_int("count", count);
    // Without this thread's session context (the in-process rows leave one),
    // which the remote side would otherwise pass on with every push.
    Service::clear_session_context();
    if (g.control->call(request, reply) != 0 || reply.get_int("failures", -1) != 0) return false;
    using Ns = std::chrono::duration<double, std::nano>;
    time = std::chrono::duration_cast<Clock::duration>(Ns(reply.get_double("elapsed_ns", 0)));
    other_time = std::chrono::duration_cast<Clock::duration>(Ns(reply.get_double("other_elapsed_ns", 0)));
    return true;
}

constexpr int kPushes = 64;

// Messages pushed by the remote server to the library's side (`library`)
// and to its floor, interleaved message by message. Rates: "ratio" is the
// library side's rate over the floor's. Allocations are this process's,
// the control call's own taken off both.
void pushes(benchmark::State& state, const std::string& library, const std::string& floor, int floor_plain_port,
            const std::string& kind, int channels) {
    Clock::duration t, u;
    std::uint64_t a0 = bench::allocations();
    push(library, 0, floor, floor_plain_port, kind, channels, 0, t, u);
    const double control_allocs = static_cast<double>(bench::allocations() - a0);
    Pair p;
    bool ok = true;
    double allocs = 0;
    for (auto _ : state) {
        a0 = bench::allocations();
        ok &= push(library, 0, floor, floor_plain_port, kind, channels, kPushes, t, u);
        allocs += static_cast<double>(bench::allocations() - a0) - control_allocs;
        p.add_library_time(t);
        p.add_floor_time(u);
    }
    if (!ok) state.SkipWithError("a push failed");
    p.use_reported_times();
    p.report(state, kPushes, true);
    state.counters["per_second"] = state.counters["lib_ns"] > 0 ? 1e9 / state.counters["lib_ns"] : 0;
    // Both sides' allocations together; each side's alone is measured below.
    const double n = static_cast<double>(state.iterations()) * kPushes;
    state.counters["allocs"] = n > 0 ? allocs / n : 0;
    state.counters["floor_allocs"] = 0;
}

// The allocations of this process per message pushed to `target` alone.
double allocations_per_push(const std::string& target, int plain_port, const std::string& kind, int channels) {
    Clock::duration t, u;
    std::uint64_t a0 = bench::allocations();
    push(target, plain_port, "", 0, kind, channels, 0, t, u);
    const double control_allocs = static_cast<double>(bench::allocations() - a0);
    a0 = bench::allocations();
    push(target, plain_port, "", 0, kind, channels, kPushes, t, u);
    return (static_cast<double>(bench::allocations() - a0) - control_allocs) / kPushes;
}

// Notifications through the library's observer (the host's callback called
// with its record), against the same message delivered to the do-nothing
// service.
void notifications(benchmark::State& state, const std::string& kind, int channels) {
    pushes(state, observer_name(), sink_name(), 0, kind, channels);
    state.counters["allocs"] = allocations_per_push(observer_name(), 0, kind, channels);
    state.counters["floor_allocs"] = allocations_per_push(sink_name(), 0, kind, channels);
}

void BM_SpectrumNotification(benchmark::State& state) {
    notifications(state, "spectrum", static_cast<int>(state.range(0)));
}
void BM_StatusNotification(benchmark::State& state) { notifications(state, "status", 0); }
void BM_DetectionNotification(benchmark::State& state) { notifications(state, "detection", 0); }

// The do-nothing service, against a plain socket pushing the same frames
// with a short acknowledgement per frame.
void BM_NullServiceOverPlainPush(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    pushes(state, sink_name(), sink_name(), g.ack_port, "spectrum", channels);
    state.counters["allocs"] = allocations_per_push(sink_name(), 0, "spectrum", channels);
    state.counters["floor_allocs"] = allocations_per_push(sink_name(), g.ack_port, "spectrum", channels);
}

void Statistics(benchmark::internal::Benchmark* b) {
    b->UseRealTime()
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_InProcessGetMeasure)->Apply(Statistics)->Arg(1024)->Arg(4096)->Arg(8192);
BENCHMARK(BM_RemoteGetMeasure)->Apply(Statistics)->Arg(1024)->Arg(4096)->Arg(8192);
BENCHMARK(BM_RemoteGetMeasureVsBlockingSocket)->Apply(Statistics)->Arg(1024)->Arg(8192);
BENCHMARK(BM_RemoteLastMeasures)->Apply(Statistics)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_InProcessLastMeasures)->Apply(Statistics)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RemoteConfiguration)->Apply(Statistics)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK(BM_InProcessConfiguration)->Apply(Statistics)->ArgName("set")->Arg(0)->Arg(1);
BENCHMARK(BM_SpectrumNotification)->Apply(Statistics)->Arg(1024)->Arg(4096)->Arg(8192)->Iterations(20);
BENCHMARK(BM_StatusNotification)->Apply(Statistics)->Iterations(20);
BENCHMARK(BM_DetectionNotification)->Apply(Statistics)->Iterations(20);
BENCHMARK(BM_NullServiceOverPlainPush)->Apply(Statistics)->Arg(1024)->Arg(8192)->Iterations(20);

// ---- start-up ------------------------------------------------------------------

std::string self_path() {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return std::string();
    self[len] = '\0';
    return self;
}

bool reachable(int port) {
    asio::io_context io;
    bench::tcp::socket s(io);
    asio::error_code ec;
    s.connect(bench::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    return !ec;
}

// Opens this process's endpoint on a free port; 0 when none could be had.
int open_local_endpoint(ServiceManager* m) {
    for (int tries = 0; tries < 50; ++tries) {
        const int port = bench::free_port();
        if (port != 0 && m->open_endpoint(("TCPIP:127.0.0.1:" + std::to_string(port)).c_str())) return port;
    }
    return 0;
}

// Registers the library's observer on a free port; its port, or 0.
int register_observer() {
    for (int tries = 0; tries < 50; ++tries) {
        const int port = bench::free_port();
        if (port < 2) continue;
        const int r = zel_registerObserver("127.0.0.1", std::to_string(port - 1).c_str(), on_notification,
                                           on_notification, on_notification);
        if (r == 0 || r == 2) return port;
    }
    return 0;
}

// Where the two processes run. `--cpu=N` (by default the CPU this one
// started on) keeps this process, the remote one and every thread of both
// on CPU N; `--cpus=A,B` keeps this process on A and the remote one on B,
// as a host whose server runs elsewhere sees it; `--cpu=any` leaves them
// where the scheduler puts them. Spread over CPUs, an exchange costs what
// waking a sleeping thread on another CPU costs, which then weighs on both
// sides of a ratio. Removes the options from argv.
struct Placement {
    int here = -1;    // -1: anywhere
    int remote = -1;  // -1: as this process
};

bool pin(pid_t pid, int cpu) {
    if (cpu < 0) return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

Placement placement(int& argc, char** argv) {
    Placement p;
    p.here = sched_getcpu();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cpu=", 6) == 0) {
            p.here = std::strcmp(argv[i] + 6, "any") == 0 ? -1 : std::atoi(argv[i] + 6);
            p.remote = -1;
        } else if (std::strncmp(argv[i], "--cpus=", 7) == 0) {
            p.here = std::atoi(argv[i] + 7);
            const char* comma = std::strchr(argv[i] + 7, ',');
            p.remote = comma ? std::atoi(comma + 1) : -1;
        } else {
            continue;
        }
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        --i;
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // The remote process: its ports, and the CPU it keeps to (-1: the one it
    // was started on, as its parent).
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--serve") == 0) {
        if (argc == 5 && !pin(0, std::atoi(argv[4]))) return 4;
        return bench::serve_remote(std::atoi(argv[2]), std::atoi(argv[3]));
    }
#if defined(ZEL_BENCH_GRPC)
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--serve-grpc") == 0) {
        if (argc == 4 && !pin(0, std::atoi(argv[3]))) return 4;
        return bench::serve_grpc(std::atoi(argv[2]));
    }
#endif
    const Placement where = placement(argc, argv);
    // --faults-in-use: fault control turned on (as a test does) before the
    // rows run, so that every fault point counts; to show what the points
    // cost when they are not in use.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--faults-in-use") != 0) continue;
        corvane::fault::reset();
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        --i;
    }
    if (!pin(0, where.here)) {
        std::fprintf(stderr, "zel_bench: cannot keep to that CPU\n");
        return 1;
    }

    g.remote_port = bench::free_port();
    g.echo_port = bench::free_port();
    const std::string self = self_path();
    const std::string p1 = std::to_string(g.remote_port), p2 = std::to_string(g.echo_port);
    const std::string cpu = std::to_string(where.remote);
    char* child_argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--serve"), const_cast<char*>(p1.c_str()),
                          const_cast<char*>(p2.c_str()), where.remote >= 0 ? const_cast<char*>(cpu.c_str()) : nullptr,
                          nullptr};
    pid_t child = -1;
    if (self.empty() || posix_spawn(&child, self.c_str(), nullptr, nullptr, child_argv, environ) != 0) {
        std::fprintf(stderr, "zel_bench: cannot start the remote server\n");
        return 1;
    }

    pid_t grpc_child = -1;
#if defined(ZEL_BENCH_GRPC)
    {
        const int port = bench::free_port();
        const std::string p = std::to_string(port);
        char* grpc_argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--serve-grpc"),
                             const_cast<char*>(p.c_str()),
                             where.remote >= 0 ? const_cast<char*>(cpu.c_str()) : nullptr, nullptr};
        if (port != 0 && posix_spawn(&grpc_child, self.c_str(), nullptr, nullptr, grpc_argv, environ) == 0)
            g.grpc_port = port;
    }
#endif
    bool up = false;
    for (int i = 0; i < 400 && !up; ++i) {
        up = reachable(g.remote_port) && reachable(g.echo_port) && (g.grpc_port == 0 || reachable(g.grpc_port));
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    int status = 1;
    if (up) {
        corvane::init();
        ServiceManager* m = ServiceManager::auto_create();
        static NullOnMessage null_on_message;
        auto* sink = new Service(bench::kSinkClass);
        sink->set_name(bench::kSinkName);
        sink->publish(m);
        g.local = AutoRef<bench::LocalServer>(new bench::LocalServer());
        g.local->publish(m);
        g.local_port = open_local_endpoint(m);
        g.observer_port = register_observer();
        // The control service; binding it also lets the remote host call here.
        const std::string control = std::string(bench::kControlClass) + ":" + bench::kControlName +
                                    "@TCPIP:127.0.0.1:" + std::to_string(g.remote_port);
        g.control = AutoRef<Service>(dynamic_cast<Service*>(Service::bind(control.c_str()).get_()));
        // The plain receiver answers each frame as the do-nothing service does.
        static asio::io_context io;
        static bench::tcp::acceptor acceptor(io, bench::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        g.ack_port = acceptor.local_endpoint().port();
        std::vector<std::uint8_t> ack;
        net::encode_reply(ack, 1, 1, Tuple());
        std::thread([ack] { bench::serve_acknowledged(acceptor, ack); }).detach();

        if (g.local_port && g.observer_port && g.control) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            status = 0;
        } else {
            std::fprintf(stderr, "zel_bench: the rig could not be set up\n");
        }
    } else {
        std::fprintf(stderr, "zel_bench: the remote server did not start\n");
    }
    kill(child, SIGTERM);
    int child_status = 0;
    waitpid(child, &child_status, 0);
    if (grpc_child > 0) {
        kill(grpc_child, SIGTERM);
        waitpid(grpc_child, &child_status, 0);
    }
    std::fflush(stdout);
    _exit(status);  // the middleware's threads are never joined
}
