// zel-sim: a simulated analyser server. It publishes the server the library
// binds, prints one line when it is ready, and runs until SIGINT or SIGTERM.
//
// Exit status: 0 after a signal (or --exit-after), 2 for a bad command line or state file, 3
// when the endpoint cannot be opened.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

#include <corvane/corvane.h>
#include <corvane/net.h>

#include "defaults.h"
#include "endpoint.h"
#include "faults.h"
#include "instrument.h"
#include "log.h"
#include "observers.h"
#include "options.h"
#include "server.h"
#include "state.h"

using namespace zelsim;

namespace {

volatile std::sig_atomic_t g_signalled = 0;

// The middleware's lines (a peer closed over one of its limits) go to the
// simulator's log.
void middleware_line(const char* line) {
    try {
        log(Level::Warning, line);
    } catch (...) {
        // Out of memory: the line is lost.
    }
}
extern "C" void on_signal(int) { g_signalled = 1; }

// Ends the process without running static destructors: delivery threads
// may still be inside a call to an observer that does not answer.
[[noreturn]] void quit(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Frames of up to 16 MiB come and go: blocks from 256 KiB on are mapped
    // on their own and returned when freed, so that the memory of a large
    // frame leaves with it. Without a fixed threshold glibc raises it after
    // the first large block, and keeps what later ones freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    Options options;
    const int parsed = parse_options(argc, argv, options);
    if (parsed >= 0) return parsed;

    corvane::init();
    corvane::net::set_log_sink(middleware_line);
    set_default_rate_scale(options.rate_scale);
    auto* state = new State();
    if (!options.state.empty()) {
        try {
            state->load(options.state);
        } catch (const StateFileError& e) {
            std::fprintf(stderr, "zel-sim: %s\n", e.what());
            quit(2);
        }
    }
    auto* faults = new Faults();
    for (const FaultRule& f : options.faults) faults->add(f);
    auto* observers = new Observers();
    const uint64_t seed = options.seeded ? options.seed : std::random_device{}();
    InstrumentSettings settings;
    settings.speed = options.speed;
    settings.seed = seed;
    settings.rate_scale = options.rate_scale;
    settings.date = options.date;
    settings.gain_drift_ppm_per_k = options.gain_drift;
    auto* instrument = new Instrument(*state, *observers, settings);

    install_operations();
    corvane::ServiceManager* manager = corvane::ServiceManager::auto_create();
    manager->serve_any_peer(true);
    corvane::AutoRef<Server> server(
        new Server(*state, *instrument, *observers, *faults, options.lead, options.callback_any_host));
    server->publish(manager);
    const std::string address = open_endpoint(*manager, options.bind, options.port);
    if (address.empty()) {
        std::fprintf(stderr, "zel-sim: cannot listen on %s port %d\n", options.bind.c_str(), options.port);
        quit(3);
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    instrument->start();
    std::printf("zel-sim: serving on %s\n", address.c_str());
    std::fflush(stdout);
    log(Level::Info, "speed " + std::to_string(options.speed) + ", lead " + std::to_string(options.lead) +
                         " mg/cm2, seed " + std::to_string(seed) + ", rate scale " + std::to_string(options.rate_scale));
    if (options.callback_any_host)
        log(Level::Warning, "observers are called back at any host their registration names");

    const auto began = std::chrono::steady_clock::now();
    const auto lifetime = std::chrono::duration<double>(options.exit_after);
    while (!g_signalled && (options.exit_after <= 0.0 || std::chrono::steady_clock::now() - began < lifetime))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    log(Level::Info, "stopping");
    manager->close_endpoint(address.c_str());
    instrument->stop();
    observers->stop();
    quit(0);
}
