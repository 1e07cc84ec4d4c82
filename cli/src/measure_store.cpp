// getLastMeasures and zel_get_measure, and the files of a measure.
#include "measure_store.h"

#include <climits>
#include <memory>
#include <vector>

#include "output.h"
#include "session.h"

namespace zelctl {

// The record is owned by a unique_ptr, so it is freed on every way out, an exception included.
// preset_channels must run before zel_get_measure fills the record, and measure_from converts it
// only after the status check; the measure is given the identifier asked for.
Measure fetch_measure(int32_t id) {
    auto record = std::make_unique<MeasureDetailRecord>();
    preset_channels(*record);
    expect_status_one("zel_get_measure", zel_get_measure(id, record.get()),
                      "fetch measure " + std::to_string(id));
    return measure_from(id, *record);
}

// `count` must not be negative, because the cast to size_t would turn it into a huge size. The
// result may be shorter than `count`: asked for 10 with three entries written, seven keep
// kNoIdentifier and are dropped, so three come back, in the order the library wrote them.
std::vector<int32_t> last_identifiers(int count) {
    // Entries getLastMeasures does not write keep this value.
    constexpr int32_t kNoIdentifier = INT32_MIN;
    std::vector<MeasureSummaryRecord> ids(static_cast<std::size_t>(count), MeasureSummaryRecord{kNoIdentifier});
    expect_status_one("getLastMeasures", getLastMeasures(count, ids.data()),
                      "list the last " + std::to_string(count) + " measures");
    std::vector<int32_t> out;
    for (const MeasureSummaryRecord& r : ids)
        if (r.id != kNoIdentifier) out.push_back(r.id);
    return out;
}

void add_save_options(CLI::App& sub, SaveOptions& save) {
    sub.add_option("--csv", save.csv, "save the spectrum as CSV (a commented header, then channel, keV, counts)");
    sub.add_option("--msa", save.msa, "save the spectrum as EMSA/MAS spectral data text (.msa)");
    sub.add_option("--svg", save.svg, "save a plot of the spectrum as SVG");
    sub.add_flag("--log", save.log_counts, "plot the counts on a logarithmic axis");
}

bool saves_anything(const SaveOptions& save) { return !save.csv.empty() || !save.msa.empty() || !save.svg.empty(); }

// Each format is written on its own, and an empty path skips it. A failed write throws, so later
// files are not attempted while earlier ones stay. The settings and log_counts matter to the SVG
// plot alone.
void save_measure(const Measure& measure, const SaveOptions& save, const DetectionSettings& settings) {
    if (!save.csv.empty()) write_text_file(save.csv, spectrum_csv(measure));
    if (!save.msa.empty()) write_text_file(save.msa, spectrum_msa(measure));
    if (!save.svg.empty()) {
        PlotOptions plot;
        plot.log_counts = save.log_counts;
        const EnergyWindow w = decision_window(settings);
        plot.window_low_kev = w.low;
        plot.window_high_kev = w.high;
        write_text_file(save.svg, spectrum_svg(measure, plot));
    }
}

std::string saved_text(const SaveOptions& save) {
    std::vector<std::string> files;
    for (const std::string* f : {&save.csv, &save.msa, &save.svg})
        if (!f->empty()) files.push_back(*f);
    if (files.empty()) return "";
    std::string out = ", spectrum saved to ";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // With three files, i = 1 gives ", " and i = 2 gives " and ", as in "a, b and c".
        if (i > 0) out += i + 1 == files.size() ? " and " : ", ";
        out += files[i];
    }
    return out;
}

}  // namespace zelctl
