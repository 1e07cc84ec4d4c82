// `measure`: registers the observer, makes one reading with live progress,
// prints its result, saves the stored measure's files and appends it to the
// journal. Ctrl-C asks the server to stop the measure and still keeps its
// result; a second Ctrl-C aborts it.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "interrupt.h"
#include "journal.h"
#include "measure_store.h"
#include "output.h"
#include "reading.h"
#include "sample_options.h"
#include "spectrum.h"

namespace zelctl {
namespace {

// Carries one reading from the command line to the journal. add_measure binds the options, and
// run_measure copies them into a ReadingRequest, prepares the journal, connects, registers the
// observer and takes the reading. Saving, the journal line and the final output follow from the
// same Reading. A Failure thrown on the way skips the steps after it and reaches main, which sets
// the exit status.
struct MeasureOptions {
    Target target;
    SampleOptions sample;
    bool auto_stop = false;
    SaveOptions save;
    JsonStyle json_style;
    CallbackOptions callback;
    double timeout = 30;
    std::string journal;
    double check_interval_hours = 4;
};

int run_measure(const MeasureOptions& o) {
    ReadingRequest request;
    request.sample_type = o.sample.sample_type;
    request.properties = sample_properties(o.sample);
    request.auto_stop = o.auto_stop;
    // In JSON mode stdout must hold nothing but the document, so that it can be piped into a
    // parser.
    request.progress_to_stderr = o.json_style.on();
    request.timeout = o.timeout;
    const std::string journal = journal_path(o.journal);
    journal_check_writable(journal);
    // Reads the journal before this reading is appended, so the warning rests on earlier entries
    // alone.
    warn_if_check_is_stale(journal, o.check_interval_hours);

    // Installed before the connection is made, so a Ctrl-C from here on is counted and does not
    // end the process by the default action.
    catch_interrupts();
    Session session(o.target);
    session.register_observer(o.callback.host, o.callback.base);
    const Reading reading = take_reading(request);
    // Printed before anything is saved, so the value is already given out if writing a file or the
    // journal then fails.
    if (!o.json_style.on()) std::printf("lead: %s\n", detection_text(reading.measure.detection).c_str());

    save_measure(reading.measure, o.save, reading.settings);
    journal_append(journal, journal_entry("measure", reading, request, o.target, journal));
    if (o.json_style.on())
        print_json(versioned(measure_json(reading.measure, false)), o.json_style);
    else
        std::printf("stored as measure %d%s\n", static_cast<int>(reading.measure.id), saved_text(o.save).c_str());
    session.unregister_observer_after_reading();
    // An interrupted reading has been saved and journalled by the same steps as a full one; the
    // exit status tells a script the difference.
    return reading.interrupted ? exit_interrupted : exit_ok;
}

}  // namespace

void add_measure(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("measure", "Run a measure with live progress, print its result, save it");
    // Shared ownership, since the options are bound now but filled and used after this function
    // returns.
    auto o = std::make_shared<MeasureOptions>();
    add_target_options(*sub, o->target);
    add_sample_options(*sub, o->sample);
    sub->add_flag("--auto-stop", o->auto_stop, "let the server end the measure by itself");
    add_save_options(*sub, o->save);
    add_json_options(*sub, o->json_style, "print the stored measure as JSON (progress goes to stderr)");
    add_callback_options(*sub, o->callback);
    add_timeout_option(*sub, o->timeout);
    add_journal_option(*sub, o->journal);
    // The default shown in the help is captured from the field, so it follows the initialiser in
    // MeasureOptions.
    sub->add_option("--check-interval", o->check_interval_hours,
                    "warn when the last passing calibration check is older than this many hours (0: never)")
        ->check(number_in(0, 1e6, "hours"))
        ->capture_default_str();
    on_chosen(*sub, o, run, run_measure);
}

}  // namespace zelctl
