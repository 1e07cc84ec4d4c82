// The commands that drive the instrument without a record: calibrate,
// accuracy-check, acquire, stop, abort, log-level. Each starts the
// operation and returns, or with --wait follows the run to its result:
// the calibration's new energy scale, the accuracy check's value against
// its limits. `watch` follows what the server reports otherwise.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "failure.h"
#include "interrupt.h"
#include "journal.h"
#include "layout.h"
#include "reading.h"
#include "record_json.h"
#include "times.h"

namespace zelctl {
namespace {

struct Plain {
    Target target;
};

// The timeout and the callback address matter only with --wait, since otherwise no observer is
// registered and no result is awaited.
struct RunOptions {
    Target target;
    bool wait = false;
    double timeout = 30;
    CallbackOptions callback;
    std::string journal;
};

// Takes no arguments so that it can be called directly or passed as the start function of a waited
// run; both ways then report a refused start alike.
void start_calibration() {
    expect_zero("zel_startCalibration", zel_startCalibration(), "start the calibration");
}

// Tests the status by hand because zero is not the sole success: negative values and 2 are
// failures with different messages, and any other value, 1 included, counts as started.
void start_accuracy_check() {
    const int32_t status = startAccuracyCheck();
    if (status < 0)
        throw Failure(exit_failed, "could not start the accuracy check (startAccuracyCheck returned " +
                                       std::to_string(status) + ": the server refused)");
    if (status == 2)
        throw Failure(exit_failed,
                      "could not start the accuracy check (startAccuracyCheck returned 2: the call failed, or the "
                      "server's status was 2)");
}

// The configuration's energy calibration and accuracy-check limits.
struct Calibration {
    double ev_channel = 0, offset = 0;
    int64_t date = 0;
    double reference = 0, tolerance = 0;  // algorithm.accuracyChecks Cvj_th, Lim_deriv_Cvj
};

// Called twice by calibrate, to compare the scale before and after, and once by accuracy_check for
// the limits.
Calibration read_calibration() {
    // make_unique zeroes the record, so its fields have defined values even if the call fills in
    // nothing.
    auto config = std::make_unique<InstrumentConfigurationRecord>();
    const int32_t r = zel_get_configuration(config.get());
    Calibration c;
    c.ev_channel = config->acq.measure.calibration.evChannel;
    c.offset = config->acq.measure.calibration.offset;
    c.date = config->acq.measure.calibration.lastCalibrationDate;
    c.reference = config->algorithm.accuracyChecks.Cvj_th;
    c.tolerance = config->algorithm.accuracyChecks.Lim_deriv_Cvj;
    // The figures are plain numbers already copied into c, so the texts can go. Freeing them
    // before the status test avoids a leak when expect_zero throws.
    free_texts(configuration_layout(), config.get());
    expect_zero("zel_get_configuration", r, "read the configuration");
    return c;
}

// Runs the operation to its result on a session with an observer; the
// journal entry is filled for the caller to complete and append.
Reading wait_for(const RunOptions& o, const std::string& kind, void (*start)(), JournalEntry& entry,
                 const std::string& journal) {
    // The start function travels inside the request, so the operation is launched by take_reading
    // and not before it. The sample type and properties keep their defaults, as these runs measure
    // no described sample.
    ReadingRequest request;
    request.label = kind;
    request.timeout = o.timeout;
    request.start = start;
    Reading reading = take_reading(request);
    entry = journal_entry(kind, reading, request, o.target, journal);
    return reading;
}

// Without --wait it returns as soon as the start is accepted, with no observer and no journal
// entry. With --wait the order is fixed: old scale, observer, run, new scale, journal.
int calibrate(const RunOptions& o) {
    const std::string journal = journal_path(o.journal);
    // Only a waited run writes to the journal, so only then can an unusable one stop the command,
    // and it does so before the instrument is started.
    if (o.wait) journal_check_writable(journal);
    catch_interrupts();
    Session session(o.target);
    if (!o.wait) {
        start_calibration();
        std::printf("calibration started\n");
        return exit_ok;
    }
    // Has to be read before the start, because the calibration replaces these very values in the
    // configuration.
    const Calibration before = read_calibration();
    session.register_observer(o.callback.host, o.callback.base);
    JournalEntry entry;
    const Reading reading = wait_for(o, "calibration", start_calibration, entry, journal);
    // The new scale is taken from the configuration, not from the reading, so it can be fetched
    // only once the run has ended.
    const Calibration after = read_calibration();
    // The journal keeps the new scale only; the old one appears just in the printed line.
    entry.evChannel = after.ev_channel;
    entry.offset = after.offset;
    journal_append(journal, entry);
    std::printf("calibration done (measure %d): %.6g eV per channel, offset %.6g eV (before: %.6g, %.6g), dated %s\n",
                static_cast<int>(reading.measure.id), after.ev_channel, after.offset, before.ev_channel, before.offset,
                iso_utc(after.date).c_str());
    session.unregister_observer_after_reading();
    return exit_ok;
}

// Follows the same two paths as calibrate, but judges the measured value and turns the judgement
// into the exit status.
int accuracy_check(const RunOptions& o) {
    const std::string journal = journal_path(o.journal);
    if (o.wait) journal_check_writable(journal);
    catch_interrupts();
    Session session(o.target);
    if (!o.wait) {
        start_accuracy_check();
        std::printf("accuracy check started\n");
        return exit_ok;
    }
    // Read before the run, so a configuration that cannot be read ends the command before the
    // check starts.
    const Calibration limits = read_calibration();
    session.register_observer(o.callback.host, o.callback.base);
    JournalEntry entry;
    const Reading reading = wait_for(o, "accuracy-check", start_accuracy_check, entry, journal);
    const double v = reading.measure.detection.value;
    // The limits lie symmetrically around the reference and both count as inside: reference 1.0
    // and tolerance 0.25 give 0.75 to 1.25.
    const double lo = limits.reference - limits.tolerance, hi = limits.reference + limits.tolerance;
    const bool pass = v >= lo && v <= hi;
    entry.verdict = pass ? "PASS" : "FAIL";
    entry.reference = limits.reference;
    entry.tolerance = limits.tolerance;
    // There is one reading, so its value is also the mean. The field is filled so that the entry
    // carries the same verdict figures as one from `check`.
    entry.mean = v;
    journal_append(journal, entry);
    std::printf("accuracy check (measure %d): %.3f \xc2\xb1 %.3f mg/cm\xc2\xb2 against %.3f to %.3f: %s\n",
                static_cast<int>(reading.measure.id), v, reading.measure.detection.sigma, lo, hi,
                entry.verdict.c_str());
    session.unregister_observer_after_reading();
    // A FAIL is a completed check: it is journaled and printed like a PASS, and differs only in
    // the exit status.
    return pass ? exit_ok : exit_check_failed;
}

// Returns once the request is accepted and does not wait for the measure to end.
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

// by_counts tells which of the two bounds was given; the other stays 0 and is not read.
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
        // The option's check allows up to 1000000000 seconds; the conversion to whole microseconds
        // can still yield no value, which is reported as a usage error before any acquisition is
        // started.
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

// Both numbers are passed on as given, with no range check on this side, since their meaning
// belongs to the server.
int log_level(const LogLevelOptions& o) {
    Session session(o.target);
    expect_done("zel_set_logLevel", zel_set_logLevel(o.component, o.level), "set the log level");
    std::printf("log level of component %d set to %d\n", static_cast<int>(o.component), static_cast<int>(o.level));
    return exit_ok;
}

// Declares a command that needs nothing but the server's address; the action is a plain function
// pointer, as on_chosen requires.
void add_plain(CLI::App& app, Runner& run, const char* name, const char* help, int (*action)(const Plain&)) {
    CLI::App* sub = app.add_subcommand(name, help);
    auto o = std::make_shared<Plain>();
    add_target_options(*sub, o->target);
    on_chosen(*sub, o, run, action);
}

// Declares a command that can either start and return or wait. The waiting options are accepted
// without --wait too.
void add_run(CLI::App& app, Runner& run, const char* name, const char* help, const char* wait_help,
             int (*action)(const RunOptions&)) {
    CLI::App* sub = app.add_subcommand(name, help);
    auto o = std::make_shared<RunOptions>();
    add_target_options(*sub, o->target);
    sub->add_flag("--wait", o->wait, wait_help);
    add_timeout_option(*sub, o->timeout);
    add_callback_options(*sub, o->callback);
    add_journal_option(*sub, o->journal);
    on_chosen(*sub, o, run, action);
}

}  // namespace

void add_control(CLI::App& app, Runner& run) {
    add_run(app, run, "calibrate", "Start the energy calibration",
            "wait for its end and print the new energy scale (journaled)", calibrate);
    add_run(app, run, "accuracy-check", "Start an accuracy check",
            "wait for its result and print it against the configured limits (journaled; exit 8 outside them)",
            accuracy_check);
    add_plain(app, run, "stop", "Ask the server to end the running measure", stop);
    add_plain(app, run, "abort", "Abort what the instrument is doing", abort_all);

    CLI::App* acq = app.add_subcommand("acquire", "Start a spectrum acquisition bounded by counts or by time");
    auto a = std::make_shared<AcquireOptions>();
    add_target_options(*acq, a->target);
    CLI::Option_group* bound = acq->add_option_group("bound", "one of");
    // The upper bound is the largest value an int32_t can hold, which is the type of the count
    // passed to the library.
    CLI::Option* counts =
        bound->add_option("--counts", a->counts, "stop at this many counts")->check(whole_number_in(1, 2147483647));
    bound->add_option("--duration", a->duration, "stop after this many seconds")->check(seconds_above_zero());
    // Exactly one of the two must be given: neither, or both together, is a parse error, so
    // acquire can rely on by_counts alone.
    bound->require_option(1);
    // Sets its own callback in place of on_chosen because by_counts is known only after parsing.
    // The options are captured by value to keep them alive, while `run` is captured by reference
    // and must outlive the parse.
    acq->callback([a, &run, counts] {
        a->by_counts = counts->count() > 0;
        run = [a] { return acquire(*a); };
    });

    CLI::App* level = app.add_subcommand("log-level", "Set the log level of a server component");
    auto l = std::make_shared<LogLevelOptions>();
    add_target_options(*level, l->target);
    // Positional arguments are filled in the order they are declared, so the component comes first
    // and the level second.
    level->add_option("COMPONENT", l->component, "the component's number (the server's)")->required();
    level->add_option("LEVEL", l->level, "the level (the server's)")->required();
    on_chosen(*level, l, run, log_level);
}

}  // namespace zelctl
