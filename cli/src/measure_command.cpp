// `measure`: registers the observer, starts a measure, shows its progress
// from the live spectra, prints the detection result, then fetches the
// stored measure and saves it. Ctrl-C asks the server to stop the measure
// and still waits for its result; a second Ctrl-C aborts it.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition_time.h"
#include "commands.h"
#include "failure.h"
#include "interrupt.h"
#include "measure_store.h"
#include "notifications.h"
#include "output.h"
#include "progress.h"
#include "spectrum.h"
#include "times.h"

namespace zelctl {
namespace {

using Clock = std::chrono::steady_clock;

struct MeasureOptions {
    Target target;
    int sample_type = 0;
    std::vector<std::string> properties;
    bool auto_stop = false;
    SaveOptions save;
    bool json_output = false;
    CallbackOptions callback;
    double timeout = 30;
};

// Where progress goes: stdout, or stderr when stdout carries JSON.
struct ProgressOut {
    std::FILE* stream;
    bool terminal;
    bool unicode;
    bool drawn = false;
    Clock::time_point last{};

    void show(const Progress& p, bool force) {
        const Clock::time_point now = Clock::now();
        const auto every = terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
        if (!force && drawn && now - last < every) return;
        last = now;
        if (terminal) {
            std::fprintf(stream, "\r\033[K%s", live_line(p, unicode).c_str());
        } else {
            std::fprintf(stream, "%s\n", plain_line(p).c_str());
        }
        drawn = true;
        std::fflush(stream);
    }
    void end_line() {
        if (terminal && drawn) std::fputs("\n", stream);
        drawn = false;
    }
};

MeasureCustomDataRecord custom_data(const MeasureOptions& o) {
    MeasureCustomDataRecord data{};
    data.sampleType = o.sample_type;
    // The record's texts are only read: the library copies them.
    for (std::size_t i = 0; i < o.properties.size(); ++i)
        data.properties[i].name = const_cast<char*>(o.properties[i].c_str());
    return data;
}

int run_measure(const MeasureOptions& o) {
    if (o.properties.size() > ZEL_PROPERTY_CAPACITY)
        throw Failure(exit_usage,
                      "at most " + std::to_string(ZEL_PROPERTY_CAPACITY) + " --property texts (see zelctl --help)");
    catch_interrupts();
    Session session(o.target);
    Progress progress;
    progress.total = acquisition_seconds();
    session.register_observer(o.callback.host, o.callback.base);

    clear_events();
    expect_zero("zel_start_measure", zel_start_measure(custom_data(o), o.auto_stop), "start the measure");

#ifdef _WIN32
    const bool unicode = false;
#else
    const bool unicode = true;
#endif
    ProgressOut out{o.json_output ? stderr : stdout, is_terminal(o.json_output), unicode};
    Clock::time_point heard = Clock::now();
    int handled_interrupts = 0;
    bool stop_requested = false;
    bool began = false;  // a spectrum of the measure has come
    DetectionResultRecord detection{};
    Event event;
    for (bool done = false; !done;) {
        const int interrupts_now = interrupts();
        if (interrupts_now > handled_interrupts) {
            handled_interrupts = interrupts_now;
            out.end_line();
            if (!stop_requested) {
                std::fprintf(stderr, "zelctl: stopping the measure (Ctrl-C again to abort it)\n");
                expect_zero("zel_request_stop_measure", zel_request_stop_measure(), "stop the measure");
                stop_requested = true;
                heard = Clock::now();
            } else {
                expect_done("zel_abort", zel_abort(), "abort the measure");
                std::fprintf(stderr, "zelctl: measure aborted\n");
                return exit_interrupted;
            }
        }
        const bool got = next_event(event, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double>(now - heard).count() > o.timeout) {
            out.end_line();
            // zel_start_measure answers 0 whatever the server says, so a
            // refused start shows only as a measure that never begins.
            const std::string why = began ? "the measure's result never came"
                                              : "the measure never began (zel_start_measure answers 0 also when the "
                                                "server refuses the start)";
            throw Failure(exit_timeout, "no spectrum or result from the server for " +
                                            std::to_string(int(o.timeout)) + " s: " + why);
        }
        if (!got) continue;
        // Only the measure's own notifications count: statuses keep coming
        // when a measure was aborted elsewhere and no result will follow.
        if (auto* s = std::get_if<SpectrumEvent>(&event)) {
            heard = now;
            began = true;
            progress.elapsed = seconds_of(s->information.duration);
            progress.counts = total_counts(s->data);
            progress.spectrum = std::move(s->data);
            out.show(progress, false);
        } else if (auto* d = std::get_if<DetectionEvent>(&event)) {
            heard = now;
            detection = d->result;
            done = true;
        }
    }
    if (out.drawn) out.show(progress, true);
    out.end_line();
    if (!o.json_output) std::printf("lead: %s\n", detection_text(detection).c_str());

    const Measure measure = fetch_last_measure();
    save_measure(measure, o.save);
    if (o.json_output)
        std::printf("%s\n", measure_json(measure, false).dump(2).c_str());
    else
        std::printf("stored as measure %d%s\n", static_cast<int>(measure.id), saved_text(o.save).c_str());
    session.unregister_observer();
    return stop_requested ? exit_interrupted : exit_ok;
}

}  // namespace

void add_measure(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("measure", "Run a measure with live progress, print its result, save it");
    auto o = std::make_shared<MeasureOptions>();
    add_target_options(*sub, o->target);
    sub->add_option("--sample-type", o->sample_type, "the measure's sample type")->capture_default_str();
    sub->add_option("--property", o->properties, "a property text of the measure (repeatable, up to 50)")
        ->allow_extra_args(false);
    sub->add_flag("--auto-stop", o->auto_stop, "let the server end the measure by itself");
    add_save_options(*sub, o->save);
    sub->add_flag("--json", o->json_output, "print the stored measure as JSON (progress goes to stderr)");
    add_callback_options(*sub, o->callback);
    sub->add_option("--timeout", o->timeout, "give up after this many seconds without a spectrum or the result")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    on_chosen(*sub, o, run, run_measure);
}

}  // namespace zelctl
