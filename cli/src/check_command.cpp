// `check`: the calibration check of an inspection. Three readings of the
// reference film, each printed and journaled, then their mean against the
// reference value and its tolerance (by default the configuration's
// accuracy-check value and its allowed deviation); PASS or FAIL goes to the
// journal, and FAIL exits 8.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "commands.h"
#include "failure.h"
#include "interrupt.h"
#include "journal.h"
#include "layout.h"
#include "reading.h"
#include "record_json.h"
#include "sample_options.h"
#include "times.h"

namespace zelctl {
namespace {

// The negative defaults mark limits the user did not give. The options accept 0 to 1000 only, so a
// typed value can never be mistaken for the mark, and an explicit 0 is kept as a real limit.
struct CheckOptions {
    Target target;
    SampleOptions sample;
    int readings = 3;
    double reference = -1;  // < 0: the configuration's
    double tolerance = -1;
    double timeout = 30;
    CallbackOptions callback;
    std::string journal;
    JsonStyle json_style;
};

// Fills in only the limits that are still negative. The configuration is read even when both were
// given, so a failed read ends the check in either case.
void configured_limits(double& reference, double& tolerance) {
    auto config = std::make_unique<InstrumentConfigurationRecord>();
    const int32_t r = zel_get_configuration(config.get());
    // The numbers are copied and the record's texts freed before the status is tested, because
    // expect_zero leaves by an exception on failure and would otherwise skip the freeing.
    const double ref = config->algorithm.accuracyChecks.Cvj_th, tol = config->algorithm.accuracyChecks.Lim_deriv_Cvj;
    free_texts(configuration_layout(), config.get());
    expect_zero("zel_get_configuration", r, "read the configuration's accuracy-check limits");
    if (reference < 0) reference = ref;
    if (tolerance < 0) tolerance = tol;
}

// Takes the readings one after another on a single session, journals each as it completes, then
// builds one further entry for the verdict. The exit status depends on the mean alone, not on
// single readings.
int run_check(const CheckOptions& o) {
    ReadingRequest request;
    request.sample_type = o.sample.sample_type;
    request.properties = sample_properties(o.sample);
    request.label = "check";
    request.timeout = o.timeout;
    // With JSON output, stdout carries just the verdict document, so progress goes to stderr and
    // the line for each reading is left out.
    request.progress_to_stderr = o.json_style.on();
    const std::string journal = journal_path(o.journal);
    // Done before the session opens, so an unusable journal stops the command before the film is
    // measured.
    journal_check_writable(journal);

    catch_interrupts();
    Session session(o.target);
    double reference = o.reference, tolerance = o.tolerance;
    configured_limits(reference, tolerance);
    session.register_observer(o.callback.host, o.callback.base);

    JournalEntry verdict;
    double sum = 0, variance = 0, live = 0, real = 0;
    for (int i = 0; i < o.readings; ++i) {
        const Reading reading = take_reading(request);
        // Readings completed before the interrupt are already in the journal; only the verdict is
        // missing.
        if (reading.interrupted) throw Failure(exit_interrupted, "check interrupted; no verdict was written");
        const JournalEntry entry = journal_entry("check-reading", reading, request, o.target, journal);
        journal_append(journal, entry);
        // The first reading's entry serves as the template for the verdict, which keeps what the
        // readings have in common. The fields that belong to one measure are overwritten after the
        // loop.
        if (i == 0) verdict = entry;
        verdict.readings.push_back(reading.measure.id);
        sum += reading.measure.detection.value;
        // Variances add for independent readings, so squares are summed here and the root is taken
        // at the end.
        variance += reading.measure.detection.sigma * reading.measure.detection.sigma;
        live += entry.liveTime;
        real += entry.realTime;
        if (!o.json_style.on())
            std::printf("reading %d of %d (measure %d): %.3f \xc2\xb1 %.3f mg/cm\xc2\xb2\n", i + 1, o.readings,
                        static_cast<int>(reading.measure.id), reading.measure.detection.value,
                        reading.measure.detection.sigma);
    }
    const double mean = sum / o.readings;
    // Both ends count as a pass: with reference 1.0 and tolerance 0.25, means of 0.75 and 1.25
    // pass and 1.26 fails.
    const bool pass = mean >= reference - tolerance && mean <= reference + tolerance;
    verdict.kind = "check";
    // The verdict belongs to no single measure; the ids of its measures are in the readings list.
    verdict.id = 0;
    verdict.recorded = iso_utc(static_cast<int64_t>(std::time(nullptr)));
    // The verdict's own figures: the mean and its sigma over the readings'
    // whole counting time; it is not a lead decision of its own.
    verdict.value = mean;
    // The sigma of a mean of n readings is the root of the summed variances over n. Three readings
    // with sigma 0.3 give sqrt(0.27) / 3, about 0.173.
    verdict.sigma = std::sqrt(variance) / o.readings;
    verdict.liveTime = live;
    verdict.realTime = real;
    // -1 is none of the known decision codes, and the empty name replaces the one copied from the
    // first reading.
    verdict.decision = -1;
    verdict.decisionName = "";
    verdict.mean = mean;
    verdict.reference = reference;
    verdict.tolerance = tolerance;
    verdict.verdict = pass ? "PASS" : "FAIL";
    journal_append(journal, verdict);
    if (o.json_style.on())
        print_json(versioned(json(verdict)), o.json_style);
    else
        std::printf("check: mean %.3f mg/cm\xc2\xb2 against %.3f \xc2\xb1 %.3f: %s\n", mean, reference, tolerance,
                    verdict.verdict.c_str());
    session.unregister_observer_after_reading();
    return pass ? exit_ok : exit_check_failed;
}

}  // namespace

void add_check(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand(
        "check", "Calibration check: three readings of the reference film, their mean against the tolerance");
    auto o = std::make_shared<CheckOptions>();
    add_target_options(*sub, o->target);
    add_sample_options(*sub, o->sample);
    // The lower bound of 1 also keeps the division by the number of readings defined.
    sub->add_option("--readings", o->readings, "how many readings")->check(whole_number_in(1, 20))->capture_default_str();
    sub->add_option("--reference", o->reference,
                    "the film's lead in mg/cm² (default: the configuration's algorithm.accuracyChecks.Cvj_th)")
        ->check(number_in(0, 1000, "mg/cm²"));
    sub->add_option("--tolerance", o->tolerance,
                    "the allowed deviation of the mean (default: algorithm.accuracyChecks.Lim_deriv_Cvj)")
        ->check(number_in(0, 1000, "mg/cm²"));
    add_timeout_option(*sub, o->timeout);
    add_callback_options(*sub, o->callback);
    add_journal_option(*sub, o->journal);
    add_json_options(*sub, o->json_style, "print the verdict as JSON");
    on_chosen(*sub, o, run, run_check);
}

}  // namespace zelctl
