// zel_get_lastMeasure and zel_get_measure, and the files of a measure.
#include "measure_store.h"

#include <memory>

#include "output.h"
#include "session.h"

namespace zelctl {

Measure fetch_measure(int32_t id) {
    auto record = std::make_unique<MeasureDetailRecord>();
    preset_channels(*record);
    expect_status_one("zel_get_measure", zel_get_measure(id, record.get()),
                      "fetch measure " + std::to_string(id));
    return measure_from(id, *record);
}

Measure fetch_last_measure() {
    MeasureSummaryRecord last{};
    expect_status_one("zel_get_lastMeasure", zel_get_lastMeasure(&last), "find the last measure");
    return fetch_measure(last.id);
}

void add_save_options(CLI::App& sub, SaveOptions& save) {
    sub.add_option("--csv", save.csv, "save the spectrum as CSV (channel, energy in keV, counts)");
    sub.add_option("--svg", save.svg, "save a plot of the spectrum as SVG");
    sub.add_flag("--log", save.log_counts, "plot the counts on a logarithmic axis");
}

void save_measure(const Measure& measure, const SaveOptions& save) {
    if (!save.csv.empty()) write_text_file(save.csv, spectrum_csv(measure));
    if (!save.svg.empty()) write_text_file(save.svg, spectrum_svg(measure, save.log_counts));
}

std::string saved_text(const SaveOptions& save) {
    if (save.csv.empty() && save.svg.empty()) return "";
    if (save.csv.empty()) return ", spectrum saved to " + save.svg;
    if (save.svg.empty()) return ", spectrum saved to " + save.csv;
    return ", spectrum saved to " + save.csv + " and " + save.svg;
}

}  // namespace zelctl
