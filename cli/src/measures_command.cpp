// `measures [--last N]`: the server's last measures, one row each;
// `spectrum ID`: one stored measure, its spectrum printed or saved.
#include <climits>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "measure_store.h"
#include "output.h"
#include "times.h"

namespace zelctl {
namespace {

struct MeasuresOptions {
    Target target;
    int last = 10;
    bool json_output = false;
};

// Entries getLastMeasures does not write keep this value.
constexpr int32_t kNoIdentifier = INT32_MIN;

std::vector<int32_t> last_identifiers(int count) {
    std::vector<MeasureSummaryRecord> ids(static_cast<std::size_t>(count), MeasureSummaryRecord{kNoIdentifier});
    expect_status_one("getLastMeasures", getLastMeasures(count, ids.data()),
                      "list the last " + std::to_string(count) + " measures");
    std::vector<int32_t> out;
    for (const MeasureSummaryRecord& r : ids)
        if (r.id != kNoIdentifier) out.push_back(r.id);
    return out;
}

std::string summary_row(const Measure& m) {
    char row[256];
    std::snprintf(row, sizeof row, "%8d  %s  %8.1f s  %10lld  %s", static_cast<int>(m.id),
                  iso_utc(m.information.startDate).c_str(), seconds_of(m.information.duration),
                  static_cast<long long>(total_counts(m.counts)), detection_text(m.detection).c_str());
    return row;
}

int list_measures(const MeasuresOptions& o) {
    Session session(o.target);
    json rows = json::array();
    std::vector<Measure> measures;
    for (int32_t id : last_identifiers(o.last)) measures.push_back(fetch_measure(id));
    if (o.json_output) {
        for (const Measure& m : measures) rows.push_back(measure_json(m, false));
        std::printf("%s\n", rows.dump(2).c_str());
        return exit_ok;
    }
    if (measures.empty()) {
        std::printf("no measures\n");
        return exit_ok;
    }
    std::printf("%8s  %-20s  %10s  %10s  %s\n", "id", "start (UTC)", "duration", "counts", "lead");
    for (const Measure& m : measures) std::printf("%s\n", summary_row(m).c_str());
    return exit_ok;
}

struct SpectrumOptions {
    Target target;
    int32_t id = 0;
    SaveOptions save;
    bool json_output = false;
};

int show_spectrum(const SpectrumOptions& o) {
    Session session(o.target);
    const Measure m = fetch_measure(o.id);
    save_measure(m, o.save);
    if (o.json_output) {
        std::printf("%s\n", measure_json(m, true).dump().c_str());
    } else if (o.save.csv.empty() && o.save.svg.empty()) {
        std::fputs(spectrum_csv(m).c_str(), stdout);
    } else {
        std::printf("measure %d: %zu channels, %lld counts, lead %s%s\n", static_cast<int>(m.id), m.counts.size(),
                    static_cast<long long>(total_counts(m.counts)), detection_text(m.detection).c_str(),
                    saved_text(o.save).c_str());
    }
    return exit_ok;
}

}  // namespace

void add_measures(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("measures", "List the server's last measures");
    auto o = std::make_shared<MeasuresOptions>();
    add_target_options(*sub, o->target);
    sub->add_option("--last", o->last, "how many")->check(CLI::Range(1, 100000))->capture_default_str();
    sub->add_flag("--json", o->json_output, "a JSON array, newest first as the server gives them");
    on_chosen(*sub, o, run, list_measures);
}

void add_spectrum(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand(
        "spectrum", "Fetch one stored measure: its spectrum as CSV on stdout, or saved with --csv/--svg");
    auto o = std::make_shared<SpectrumOptions>();
    add_target_options(*sub, o->target);
    sub->add_option("ID", o->id, "the measure's identifier")->required();
    add_save_options(*sub, o->save);
    sub->add_flag("--json", o->json_output, "the whole measure as JSON, with its counts");
    on_chosen(*sub, o, run, show_spectrum);
}

}  // namespace zelctl
