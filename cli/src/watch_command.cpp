// `watch`: every notification as it arrives, one line each, until Ctrl-C
// (or --count notifications, or --duration seconds); then unregisters.
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "event_text.h"
#include "interrupt.h"
#include "notifications.h"

namespace zelctl {
namespace {

struct WatchOptions {
    Target target;
    bool json_output = false;
    CallbackOptions callback;
    int count = 0;
    double duration = 0;
};

int run_watch(const WatchOptions& o) {
    catch_interrupts();
    Session session(o.target);
    session.register_observer(o.callback.host, o.callback.base);
    std::fprintf(stderr, "zelctl: watching %s:%d (notifications on port %d); Ctrl-C ends\n", o.target.host.c_str(),
                 o.target.port, session.observer_port());
    const auto start = std::chrono::steady_clock::now();
    int seen = 0;
    Event event;
    while (interrupts() == 0 && (o.count == 0 || seen < o.count)) {
        if (o.duration > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.duration)
            break;
        if (!next_event(event, std::chrono::milliseconds(100))) continue;
        ++seen;
        if (o.json_output)
            std::printf("%s\n", event_json(event).dump().c_str());
        else
            std::printf("%s\n", event_line(event).c_str());
        std::fflush(stdout);
    }
    session.unregister_observer();
    return interrupts() > 0 ? exit_interrupted : exit_ok;
}

}  // namespace

void add_watch(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("watch", "Print every notification as it arrives, until Ctrl-C");
    auto o = std::make_shared<WatchOptions>();
    add_target_options(*sub, o->target);
    sub->add_flag("--json", o->json_output, "one JSON object a line");
    add_callback_options(*sub, o->callback);
    sub->add_option("--count", o->count, "end after this many notifications")->check(CLI::PositiveNumber);
    sub->add_option("--duration", o->duration, "end after this many seconds")->check(CLI::PositiveNumber);
    on_chosen(*sub, o, run, run_watch);
}

}  // namespace zelctl
