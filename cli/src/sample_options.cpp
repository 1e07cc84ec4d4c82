// The sample options and the check reminder that `measure` gives.
#include "sample_options.h"

#include <cstdio>
#include <ctime>

#include "failure.h"
#include "journal.h"
#include "times.h"
#include "zel_dotnet.h"

namespace zelctl {

// Collects what a reading is of and checks how recent the last passing check is.
// add_sample_options binds the options to a SampleOptions that must outlive the parsing, and
// sample_properties then merges the shorthands into one list. warn_if_check_is_stale works
// separately, from the journal alone, and only prints.
void add_sample_options(CLI::App& sub, SampleOptions& s) {
    sub.add_option("--sample-type", s.sample_type, "the measure's sample type")->capture_default_str();
    // Each --property takes exactly one text, so a following argument is not swallowed as another
    // property.
    sub.add_option("--property", s.properties, "a property text of the measure (repeatable, up to 50 in all)")
        ->allow_extra_args(false);
    sub.add_option("--room", s.room, "where the reading is made; sent as the property room=TEXT");
    sub.add_option("--component", s.component, "what is read (door, window sill); sent as component=TEXT");
    sub.add_option("--substrate", s.substrate, "what is under the paint (wood, metal); sent as substrate=TEXT");
}

std::vector<std::string> sample_properties(const SampleOptions& s) {
    std::vector<std::string> out = s.properties;
    if (!s.room.empty()) out.push_back("room=" + s.room);
    if (!s.component.empty()) out.push_back("component=" + s.component);
    if (!s.substrate.empty()) out.push_back("substrate=" + s.substrate);
    // Counted after the shorthands are added: with room for 50, 49 --property texts plus --room
    // and --component make 51 and are refused.
    if (out.size() > ZEL_PROPERTY_CAPACITY)
        throw Failure(exit_usage, "at most " + std::to_string(ZEL_PROPERTY_CAPACITY) +
                                      " properties, --room, --component and --substrate included (see zelctl --help)");
    return out;
}

void warn_if_check_is_stale(const std::string& journal, double hours) {
    // Written as a negation so that NaN, like zero and negative values, returns before the journal
    // is read.
    if (!(hours > 0)) return;
    std::string last;
    for (const JournalEntry& e : journal_read(journal))
        if (e.kind == "check" && e.verdict == "PASS") last = e.recorded;
    if (last.empty()) {
        std::fprintf(stderr, "zelctl: warning: no passing calibration check in the journal (run zelctl check)\n");
        return;
    }
    const std::optional<int64_t> at = parse_iso_utc(last);
    // A time that cannot be parsed counts as extremely old, so the warning appears for any
    // ordinary limit. Otherwise 90000 seconds give 25 h, which exceeds a limit of 24; an age equal
    // to the limit does not warn.
    const double age_h = at ? (static_cast<double>(std::time(nullptr)) - static_cast<double>(*at)) / 3600.0 : 1e9;
    if (age_h > hours)
        std::fprintf(stderr,
                     "zelctl: warning: the last passing calibration check was at %s, %.1f h ago, more than %g h "
                     "(run zelctl check)\n",
                     last.c_str(), age_h, hours);
}

}  // namespace zelctl
