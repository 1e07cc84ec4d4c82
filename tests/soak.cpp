// The soak: a client loops calls through the exports and receives
// notifications while the server process (zel_test_server) is killed and
// started again, ten times, on the same port. After each restart the calls
// must succeed again and every notification asked for must arrive; from the
// first restart on, the client's resident memory and its open descriptors
// must stay flat. After each restart the client registers its observer
// again on the same port, as a host does: the server it started must not
// have taken the observer's socket with it. Prints one line of figures per round and exits 0 when all
// of that held, 1 otherwise. Not a ctest entry: run it from a Release build
// (README.md, "Soak").
//
//   zel_soak [restarts] [seconds of calls per round]   (default 10 and 2)
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <corvane/corvane.h>

#include "support.h"  // processes and ports
#include "zel_dotnet.h"

using namespace corvane;

namespace {

constexpr int kNotificationsPerRound = 20;
constexpr long kRssSlackKiB = 2048;  // allocator noise; a leak per call grows far past it
constexpr int kDescriptorSlack = 0;

std::atomic<int> g_notified{0};
void ZEL_CALL on_status(void*) { ++g_notified; }

long resident_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int open_descriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n - 3;  // ".", ".." and the folder's own descriptor
}

// The scripted server in its process, bound a second time to script it.
class Server {
public:
    explicit Server(std::string port) : port_(std::move(port)) {}

    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            child_ = nettest::Child::spawn(nettest::program_path("zel_test_server"), {port_});
            if (!child_) return false;
            const long long give_up = nettest::now_ms() + 10000;
            while (nettest::now_ms() < give_up) {
                if (control_.is_empty())
                    control_ = nettest::bind_service("com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port_);
                Tuple reply;
                if (!control_.is_empty() && call("requests", Tuple(), reply)) return script();
                if (child_->wait_for(0)) break;  // it ended: the port is not free yet
                nettest::sleep_ms(50);
            }
            nettest::sleep_ms(200);
        }
        return false;
    }
    void kill() { child_->kill(); }
    bool notify(const std::string& description) {
        Tuple status;
        status.set_astring("id", "ZEL_STATUS");
        status.set_int("status", 3);
        Tuple fields, reply;
        fields.set_astring("description", description);
        fields.set_tuple("message", status);
        return call("notify", fields, reply);
    }
    void shutdown() {
        Tuple reply;
        call("shutdown", Tuple(), reply);
        child_->wait_for(5000);
    }
    const std::string& port() const { return port_; }

private:
    bool call(const char* what, const Tuple& fields, Tuple& reply) {
        Tuple request(fields);
        request.set_class_name(Symbol(std::string("rig.Control.") + what));
        try {
            return control_->call(request, reply) == 0;
        } catch (int) {
            return false;
        }
    }
    // The measure a client reads, all 8192 channels.
    bool script() {
        Array<int> counts;
        for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) counts.push_back(k);
        Tuple measure("com::sarvel::zel::MeasureDetail"), reply_fields, fields, reply;
        measure.set_array_int("spectrum", counts);
        reply_fields.set_tuple("measure", measure);
        fields.set_astring("operation", "getMeasure");
        fields.set_int("status", 1);
        fields.set_tuple("reply", reply_fields);
        return call("script", fields, reply);
    }

    std::string port_;
    std::unique_ptr<nettest::Child> child_;
    AutoRef<Service> control_;
};

// One round of calls; answers how many failed after the first success.
struct Calls {
    long ok = 0;
    long failed_before_first = 0;
    long failed_after_first = 0;
};

bool one_call(MeasureDetailRecord& m) {
    const bool measure = zel_get_measure(42, &m) && m.spectrum[ZEL_SPECTRUM_CHANNELS - 1] == ZEL_SPECTRUM_CHANNELS - 1;
    const bool control = startAccuracyCheck() == 0 && zel_acquisition_byCount(10) == 1;
    return measure && control;
}

Calls run_calls(int seconds, MeasureDetailRecord& m) {
    Calls c;
    const long long until = nettest::now_ms() + seconds * 1000LL;
    while (nettest::now_ms() < until) {
        const bool ok = one_call(m);
        if (ok) ++c.ok;
        else if (c.ok == 0) ++c.failed_before_first;
        else ++c.failed_after_first;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const int restarts = argc > 1 ? std::atoi(argv[1]) : 10;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 2;
    Server server(std::to_string(nettest::free_port()));
    if (!server.start()) return std::fprintf(stderr, "soak: zel_test_server did not start\n"), 1;
    if (zel_connect("127.0.0.1", server.port().c_str()) != 0)
        return std::fprintf(stderr, "soak: zel_connect failed\n"), 1;
    // The endpoint stays open for the whole run: a port free a moment ago will do.
    const int observer_port = nettest::free_port();
    if (zel_registerObserver("127.0.0.1", std::to_string(observer_port - 1).c_str(), on_status, nullptr, nullptr) != 0)
        return std::fprintf(stderr, "soak: zel_registerObserver failed\n"), 1;
    const std::string description = "zel_dotnet_observer@TCPIP:127.0.0.1:" + std::to_string(observer_port);
    const auto register_again = [&] {
        return zel_unregisterObserver() == 0 &&
               zel_registerObserver("127.0.0.1", std::to_string(observer_port - 1).c_str(), on_status, nullptr,
                                    nullptr) == 0;
    };

    auto measure = std::make_unique<MeasureDetailRecord>();
    bool sound = true;
    long first_rss = 0;
    int first_fds = 0;
    std::printf("round  calls  failed-before-first  failed-after  down-failed  re-registered  notified  rss-KiB  fds\n");
    for (int round = 0; round <= restarts; ++round) {
        const int before = g_notified.load();
        for (int i = 0; i < kNotificationsPerRound; ++i) sound &= server.notify(description);
        const Calls c = run_calls(seconds, *measure);
        const long long give_up = nettest::now_ms() + 10000;
        while (g_notified.load() - before < kNotificationsPerRound && nettest::now_ms() < give_up)
            nettest::sleep_ms(20);
        const int notified = g_notified.load() - before;
        const long rss = resident_kib();
        const int fds = open_descriptors();

        // While the server is down every call fails, and fails at once.
        int down_failed = 0;
        bool registered_again = true;
        if (round < restarts) {
            server.kill();
            for (int i = 0; i < 20; ++i) down_failed += one_call(*measure) ? 0 : 1;
            if (!server.start()) return std::fprintf(stderr, "soak: zel_test_server did not restart\n"), 1;
            registered_again = register_again();
        }
        std::printf("%5d  %5ld  %19ld  %12ld  %11d  %13s  %8d  %7ld  %3d\n", round, c.ok, c.failed_before_first,
                    c.failed_after_first, down_failed, registered_again ? "yes" : "NO", notified, rss, fds);
        std::fflush(stdout);
        sound &= c.ok > 0 && c.failed_after_first == 0 && notified == kNotificationsPerRound;
        if (round < restarts) sound &= down_failed == 20 && registered_again;
        if (round == 1) {
            first_rss = rss;
            first_fds = fds;
        } else if (round > 1) {
            sound &= rss - first_rss <= kRssSlackKiB && fds - first_fds <= kDescriptorSlack;
        }
    }
    std::printf("after the first restart: resident memory %+ld KiB, open descriptors %+d\n",
                resident_kib() - first_rss, open_descriptors() - first_fds);
    zel_unregisterObserver();
    zel_disconnect();
    server.shutdown();
    std::printf("%s\n", sound ? "soak: sound" : "soak: FAILED");
    return sound ? 0 : 1;
}
