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

#include <corvane/corvane.h>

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
extern "C" void on_signal(int) { g_signalled = 1; }

// Ends the process without running static destructors: delivery threads
// may still be inside a call to an observer that does not answer.
[[noreturn]] void quit(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parse_options(argc, argv, options);
    if (parsed >= 0) return parsed;

    corvane::init();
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
    auto* instrument = new Instrument(*state, *observers, options.speed, seed);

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
                         " mg/cm2, seed " + std::to_string(seed));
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
