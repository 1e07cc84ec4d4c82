// The commands that drive the instrument without a record: calibrate,
// accuracy-check, acquire, stop, abort, log-level. Each starts the
// operation and returns; `watch` follows what the server then reports.
#include <cstdio>

#include "commands.h"
#include "failure.h"
#include "times.h"

namespace zelctl {
namespace {

struct Plain {
    Target target;
};

int calibrate(const Plain& o) {
    Session session(o.target);
    expect_zero("zel_startCalibration", zel_startCalibration(), "start the calibration");
    std::printf("calibration started\n");
    return exit_ok;
}

int accuracy_check(const Plain& o) {
    Session session(o.target);
    const int32_t status = startAccuracyCheck();
    if (status < 0)
        throw Failure(exit_failed, "could not start the accuracy check (startAccuracyCheck returned " +
                                       std::to_string(status) + ": the server refused)");
    if (status == 2)
        throw Failure(exit_failed,
                      "could not start the accuracy check (startAccuracyCheck returned 2: the call failed, or the "
                      "server's status was 2)");
    std::printf("accuracy check started (status %d)\n", static_cast<int>(status));
    return exit_ok;
}

int stop(const Plain& o) {
    Session session(o.target);
    expect_zero("zel_request_stop_measure", zel_request_stop_measure(), "ask for the end of the measure");
    std::printf("stop requested\n");
    return exit_ok;
}

int abort_all(const Plain& o) {
    Session session(o.target);
    expect_done("zel_abort", zel_abort(), "abort");
    std::printf("aborted\n");
    return exit_ok;
}

struct AcquireOptions {
    Target target;
    int32_t counts = 0;
    double duration = 0;
    bool by_counts = false;
};

int acquire(const AcquireOptions& o) {
    Session session(o.target);
    if (o.by_counts) {
        expect_accepted("zel_acquisition_byCount", zel_acquisition_byCount(o.counts),
                        "start an acquisition of " + std::to_string(o.counts) + " counts");
        std::printf("acquisition of %d counts started\n", static_cast<int>(o.counts));
    } else {
        const std::optional<int64_t> us = microseconds_of(o.duration);
        if (!us) throw Failure(exit_usage, "--duration is out of range");
        expect_accepted("zel_acquisition_byDuration", zel_acquisition_byDuration(*us), "start the acquisition");
        std::printf("acquisition of %.6g s started\n", o.duration);
    }
    return exit_ok;
}

struct LogLevelOptions {
    Target target;
    int32_t component = 0;
    int32_t level = 0;
};

int log_level(const LogLevelOptions& o) {
    Session session(o.target);
    expect_done("zel_set_logLevel", zel_set_logLevel(o.component, o.level), "set the log level");
    std::printf("log level of component %d set to %d\n", static_cast<int>(o.component), static_cast<int>(o.level));
    return exit_ok;
}

void add_plain(CLI::App& app, Runner& run, const char* name, const char* help, int (*action)(const Plain&)) {
    CLI::App* sub = app.add_subcommand(name, help);
    auto o = std::make_shared<Plain>();
    add_target_options(*sub, o->target);
    on_chosen(*sub, o, run, action);
}

}  // namespace

void add_control(CLI::App& app, Runner& run) {
    add_plain(app, run, "calibrate", "Start the energy calibration", calibrate);
    add_plain(app, run, "accuracy-check", "Start an accuracy check", accuracy_check);
    add_plain(app, run, "stop", "Ask the server to end the running measure", stop);
    add_plain(app, run, "abort", "Abort what the instrument is doing", abort_all);

    CLI::App* acq = app.add_subcommand("acquire", "Start a spectrum acquisition bounded by counts or by time");
    auto a = std::make_shared<AcquireOptions>();
    add_target_options(*acq, a->target);
    CLI::Option_group* bound = acq->add_option_group("bound", "one of");
    CLI::Option* counts = bound->add_option("--counts", a->counts, "stop at this many counts");
    bound->add_option("--duration", a->duration, "stop after this many seconds")->check(CLI::NonNegativeNumber);
    bound->require_option(1);
    acq->callback([a, &run, counts] {
        a->by_counts = counts->count() > 0;
        run = [a] { return acquire(*a); };
    });

    CLI::App* level = app.add_subcommand("log-level", "Set the log level of a server component");
    auto l = std::make_shared<LogLevelOptions>();
    add_target_options(*level, l->target);
    level->add_option("COMPONENT", l->component, "the component's number (the server's)")->required();
    level->add_option("LEVEL", l->level, "the level (the server's)")->required();
    on_chosen(*level, l, run, log_level);
}

}  // namespace zelctl
