// `watch`: every notification as it arrives, one line each with the time it
// came, until Ctrl-C (or --count notifications, or --duration seconds);
// then unregisters.
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "event_text.h"
#include "interrupt.h"
#include "notifications.h"
#include "output.h"
#include "times.h"

namespace zelctl {
namespace {

// When a notification came, as ISO 8601 UTC to the millisecond.
std::string received_time() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::string seconds = iso_utc(ms / 1000);
    char fraction[8];
    // The remainder is padded to three digits, so 7 ms gives ".007Z" and not ".7Z", which would
    // read as 700 ms.
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(ms % 1000));
    // iso_utc ends its text in Z, which has to go before the fraction brings its own: "12:00:00Z"
    // becomes "12:00:00.007Z".
    return seconds.substr(0, seconds.size() - 1) + fraction;
}

struct WatchOptions {
    Target target;
    JsonStyle json_style;
    CallbackOptions callback;
    // Zero means no limit, here and for duration. The options accept only values above zero, so it
    // stands for "not given".
    int count = 0;
    double duration = 0;
};

int run_watch(const WatchOptions& o) {
    catch_interrupts();
    Session session(o.target);
    session.register_observer(o.callback.host, o.callback.base);
    std::fprintf(stderr, "zelctl: watching %s:%d (notifications on port %d); Ctrl-C ends\n", o.target.host.c_str(),
                 o.target.port, session.observer_port());
    // The steady clock keeps --duration right when the system time is changed, and starting it
    // here leaves the time spent registering out of the count.
    const auto start = std::chrono::steady_clock::now();
    int seen = 0;
    Event event;
    while (interrupts() == 0 && (o.count == 0 || seen < o.count)) {
        if (o.duration > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.duration)
            break;
        // The short wait brings the loop back to its interrupt and duration tests even when
        // nothing arrives, so either can end it about 100 ms late.
        if (!next_event(event, std::chrono::milliseconds(100))) continue;
        ++seen;
        const std::string at = received_time();
        if (o.json_style.on()) {
            json line = {{"time", at}};
            line.update(event_json(event));
            print_json(versioned(line), o.json_style);
        } else {
            std::printf("%s  %s\n", at.c_str(), event_line(event).c_str());
        }
        // Output to a pipe or file is buffered in blocks; without the flush a reader would get the
        // lines late and in bunches.
        std::fflush(stdout);
    }
    session.unregister_observer();
    return interrupts() > 0 ? exit_interrupted : exit_ok;
}

}  // namespace

void add_watch(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("watch", "Print every notification as it arrives, until Ctrl-C");
    // Shared, because the options are filled in at parsing, after this function has returned.
    auto o = std::make_shared<WatchOptions>();
    add_target_options(*sub, o->target);
    add_json_options(*sub, o->json_style, "one JSON object a notification, with the time it came");
    add_callback_options(*sub, o->callback);
    sub->add_option("--count", o->count, "end after this many notifications")->check(whole_number_in(1, 1000000000));
    sub->add_option("--duration", o->duration, "end after this many seconds")->check(seconds_above_zero());
    on_chosen(*sub, o, run, run_watch);
}

}  // namespace zelctl
