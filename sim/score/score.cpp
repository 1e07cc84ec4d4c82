// zel-sim-score: how zel-sim performs as an analyser, measured as a host
// measures one. It starts a simulator of its own, and through the library's
// exports runs N readings per true lead value over a grid of values, overcoat
// depths and substrates, each at a fixed time and with autoStop, and prints
// per cell: bias and precision, the spread of z = (value - true) / sigma
// (1 when sigma is honest), the wrong-decision and inconclusive rates with
// their 95 % intervals, and the time to decision. It also checks that the
// lead K-alpha1 line is the stronger of the doublet. With --svg it plots
// the same; with --check it exits 1 when autoStop's wrong-decision rate
// exceeds the fixed-time one beyond their intervals, or K-alpha1 is not the
// stronger line.
//
//   zel-sim-score [--n N] [--values 0.5,1,...] [--depths 0,250] [--substrates plaster,steel]
//                 [--max-duration S] [--rate-scale F] [--speed F] [--seed N] [--svg FILE] [--check]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "sim_process.h"
#include "zel_dotnet.h"

namespace {

// Drives one simulator process through the library and reduces its readings to a table, an
// optional plot and an exit status. main first takes a long acquisition for the line check, then
// runs each cell's fixed-time readings and after them its autoStop ones, one at a time.
// next_measure leaves each stored measure in the shared g_detail, which the next fetch overwrites,
// so main copies out what it needs at once. summarise condenses a cell's readings, and the cells
// are kept for plot. The id in `last` runs on through the whole program, as it tells a new measure
// from the previous one.
constexpr double kThreshold = 1.0;  // the default configuration's
constexpr double kEv = 20.0;        // the default configuration's scale
// Compared directly with detectionResult.decision, so they must stay equal to the codes the
// library reports.
constexpr int32_t kNegative = 0, kPositive = 1, kInconclusive = 2;

// The rate scale, speed and seed stay text because they are handed to the simulator as typed; main
// reads the rate scale as a number only to size the first acquisition.
struct Settings {
    int n = 100;
    std::vector<double> values = {0.0, 0.5, 0.8, 0.9, 1.0, 1.1, 1.2, 1.5, 2.0, 4.0};
    std::vector<double> depths = {0.0, 250.0};
    std::vector<std::string> substrates = {"plaster", "steel"};
    double max_duration = 30.0;
    std::string rate_scale = "1", speed = "20000", seed = "1";
    std::string svg;
    bool check = false;
};

// Empty items are dropped: "1,,2" gives two items and "," gives none, a list that parse then
// refuses.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// Each option with a value takes it by `++i`, so the loop goes on behind the value. "--check" is
// tested before has_value because it alone may stand last without one.
bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        // The given list replaces the defaults instead of adding to them.
        const auto numbers = [&](std::vector<double>& into) {
            into.clear();
            for (const std::string& v : split(argv[++i])) into.push_back(std::atof(v.c_str()));
        };
        if (a == "--check") s.check = true;
        else if (!has_value) return false;
        else if (a == "--n") s.n = std::max(1, std::atoi(argv[++i]));
        else if (a == "--values") numbers(s.values);
        else if (a == "--depths") numbers(s.depths);
        else if (a == "--substrates") s.substrates = split(argv[++i]);
        else if (a == "--max-duration") s.max_duration = std::atof(argv[++i]);
        else if (a == "--rate-scale") s.rate_scale = argv[++i];
        else if (a == "--speed") s.speed = argv[++i];
        else if (a == "--seed") s.seed = argv[++i];
        else if (a == "--svg") s.svg = argv[++i];
        else return false;
    }
    // Later code relies on these: plot takes the largest of the values, and the time panel divides
    // by max_duration as the height of its axis.
    return !s.values.empty() && !s.depths.empty() && !s.substrates.empty() && s.max_duration > 0.0;
}

MeasureDetailRecord g_detail;

// The next stored measure after `last`, fetched; false after 60 s without one.
bool next_measure(int32_t& last) {
    // Measured in real time on a clock that changes to the system's date do not move, whatever the
    // simulator's speed.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        MeasureSummaryRecord summary{};
        // Until the new measure is stored, the library may still report the previous one, whose id
        // equals `last`; only a greater id counts.
        if (zel_get_lastMeasure(&summary) && summary.id > last) {
            last = summary.id;
            return zel_get_measure(last, &g_detail);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// `sigma` is the uncertainty reported with this one reading, unlike the sd that summarise finds
// from the scatter of many. `seconds` is the measure's own duration, not the time spent waiting
// here.
struct Reading {
    double value, sigma, seconds;
    int32_t decision;
};

struct Rate {
    int hits = 0, n = 0;
    double p() const { return n ? static_cast<double>(hits) / n : 0.0; }
    // The Wilson 95 % interval.
    double lo() const { return bound(-1.0); }
    double hi() const { return bound(1.0); }
    // `sign` picks the lower or upper end. With 0 hits in 100, centre and half are both 0.0185, so
    // the interval runs from 0 to 0.037, where the simple p +- z * sd would have no width at all.
    // The clamp keeps rounding from pushing an end outside 0 to 1, and starting the product with
    // 4.0 keeps n * n out of integer arithmetic.
    double bound(double sign) const {
        if (n == 0) return 0.0;
        const double z = 1.96, p0 = p(), d = 1.0 + z * z / n;
        const double centre = (p0 + z * z / (2.0 * n)) / d;
        const double half = z * std::sqrt(p0 * (1.0 - p0) / n + z * z / (4.0 * n * n)) / d;
        return std::min(1.0, std::max(0.0, centre + sign * half));
    }
};

// `sd` is the scatter found among the readings and `sigma` the mean of the uncertainties they
// report; the two agree when the reported ones are right.
struct Stats {
    double bias = 0.0, sd = 0.0, sigma = 0.0, z_spread = 0.0, median_s = 0.0, p90_s = 0.0;
    Rate wrong, inconclusive;
};

// Needs at least one reading, since it divides by their number and indexes the sorted times; main
// gets that from parse, which raises --n to 1 or more.
Stats summarise(const std::vector<Reading>& rs, double truth) {
    Stats s;
    double sum = 0.0, sum2 = 0.0, zsum = 0.0, z2 = 0.0, sig = 0.0;
    std::vector<double> times;
    for (const Reading& r : rs) {
        sum += r.value;
        sum2 += r.value * r.value;
        sig += r.sigma;
        // A reading without a positive sigma enters as z = 0, which avoids the division but still
        // counts in n.
        const double z = r.sigma > 0.0 ? (r.value - truth) / r.sigma : 0.0;
        zsum += z;
        z2 += z * z;
        times.push_back(r.seconds);
        // At the threshold itself every certain decision is a wrong one.
        const bool wrong = truth < kThreshold   ? r.decision == kPositive
                           : truth > kThreshold ? r.decision == kNegative
                                                : r.decision != kInconclusive;
        // The bool adds 0 or 1. With a true value of 0.8 only a positive decision is wrong, with
        // 1.2 only a negative one. An inconclusive reading is not wrong in any of the three cases,
        // so no reading counts in both rates.
        s.wrong.hits += wrong;
        s.inconclusive.hits += r.decision == kInconclusive;
    }
    const double n = static_cast<double>(rs.size());
    s.wrong.n = s.inconclusive.n = static_cast<int>(rs.size());
    s.bias = sum / n - truth;
    // The spread about the mean, divided by n and not n - 1, so a single reading gives 0. Rounding
    // can take the difference just below zero when the values are nearly equal, and the square
    // root would then be NaN.
    s.sd = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
    s.sigma = sig / n;
    // Taken about the mean of z, so a constant bias with equal sigmas does not widen it; the bias
    // has its own column.
    s.z_spread = std::sqrt(std::max(0.0, z2 / n - (zsum / n) * (zsum / n)));
    std::sort(times.begin(), times.end());
    // With 100 sorted times this is index 50, the upper of the two middle ones, and the 90 % time
    // is index 90. Neither is interpolated.
    s.median_s = times[times.size() / 2];
    s.p90_s = times[std::min(times.size() - 1, static_cast<std::size_t>(0.9 * n))];
    return s;
}

// Both modes measure the same sample, so that main can compare their wrong-decision rates
// directly; `sequential` is autoStop.
struct Cell {
    double value, depth;
    std::string substrate;
    Stats fixed, sequential;
};

// The net counts of a window of +-1.2 FWHM at `energy`, less the side windows.
double net(const int32_t* spectrum, double energy) {
    const double k = 2.3548 * 2.3548 * 0.15 * 4.43;
    // The square of the FWHM grows linearly with energy, by k per eV, and is fixed at 300 eV
    // squared at 5898.75 eV. At 74969.3 eV the FWHM comes to about 587 eV, and 1.2 times that is
    // 35.2 channels of 20 eV.
    const double half = 1.2 * std::sqrt(300.0 * 300.0 - k * 5898.75 + k * energy) / kEv;
    const long c = std::lround(energy / kEv), h = static_cast<long>(std::ceil(half)), side = (2 * h + 2) / 2;
    double gross = 0.0, sides = 0.0;
    for (long i = c - h; i <= c + h; ++i) gross += spectrum[i];
    for (long i = 1; i <= side; ++i) sides += spectrum[c - h - i] + spectrum[c + h + i];
    // The side windows hold 2 * side channels, one more than the peak window, so their sum is
    // scaled by 73/74 in that example before it is subtracted. With little or no peak the result
    // can be negative.
    return gross - sides * static_cast<double>(2 * h + 1) / static_cast<double>(2 * side);
}

// --- the plot ---------------------------------------------------------

struct Series {
    std::string name, colour;
    bool dashed;
    std::vector<std::pair<double, double>> points;
};

// x0 and y0 are the top left corner of the panel. Its w and h must agree with the 380 and 230 by
// which plot spaces the panels.
void panel(std::ostream& svg, double x0, double y0, const std::string& title, const std::vector<Series>& series,
           double ymin, double ymax, double xmax, const std::vector<double>& guides) {
    const double w = 380.0, h = 230.0, left = 50.0, top = 30.0, pw = w - left - 20.0, ph = h - top - 40.0;
    const auto X = [&](double x) { return x0 + left + pw * x / xmax; };
    // SVG's y grows downwards, hence the `1.0 -`. Values beyond the axis are drawn on its edge: a
    // bias of 0.5 on the axis from -0.3 to 0.3 lies on the top line.
    const auto Y = [&](double y) { return y0 + top + ph * (1.0 - (std::min(std::max(y, ymin), ymax) - ymin) / (ymax - ymin)); };
    svg << "<text x='" << x0 + left << "' y='" << y0 + 18 << "' font-size='13' font-weight='bold'>" << title << "</text>\n";
    svg << "<rect x='" << x0 + left << "' y='" << y0 + top << "' width='" << pw << "' height='" << ph
        << "' fill='none' stroke='#888'/>\n";
    for (int i = 0; i <= 4; ++i) {
        const double y = ymin + (ymax - ymin) * i / 4.0;
        svg << "<text x='" << x0 + left - 4 << "' y='" << Y(y) + 4 << "' font-size='10' text-anchor='end'>" << y
            << "</text>\n";
    }
    for (int i = 0; i <= 4; ++i) {
        const double x = xmax * i / 4.0;
        svg << "<text x='" << X(x) << "' y='" << y0 + top + ph + 14 << "' font-size='10' text-anchor='middle'>" << x
            << "</text>\n";
    }
    svg << "<text x='" << x0 + left + pw / 2 << "' y='" << y0 + top + ph + 30
        << "' font-size='10' text-anchor='middle'>true lead, mg/cm²</text>\n";
    for (double g : guides)
        svg << "<line x1='" << X(0) << "' x2='" << X(xmax) << "' y1='" << Y(g) << "' y2='" << Y(g)
            << "' stroke='#bbb' stroke-dasharray='2,3'/>\n";
    svg << "<line x1='" << X(kThreshold) << "' x2='" << X(kThreshold) << "' y1='" << Y(ymin) << "' y2='" << Y(ymax)
        << "' stroke='#d99' stroke-dasharray='2,3'/>\n";
    // The points are joined in the order given, which is that of --values, and a later series is
    // drawn over an earlier one.
    for (const Series& s : series) {
        svg << "<polyline fill='none' stroke='" << s.colour << "' stroke-width='1.5'"
            << (s.dashed ? " stroke-dasharray='5,3'" : "") << " points='";
        for (const auto& p : s.points) svg << X(p.first) << "," << Y(p.second) << " ";
        svg << "'/>\n";
    }
}

void plot(const std::string& path, const std::vector<Cell>& cells, const Settings& s) {
    std::ofstream svg(path);
    const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};
    const double xmax = *std::max_element(s.values.begin(), s.values.end());
    // One series per (depth, substrate) and mode, over the values.
    std::map<std::string, std::vector<const Cell*>> groups;
    // The map sorts its keys as text, which would put "1000 um" before "250 um". This list keeps
    // the order of the grid, and the panels and the legend both walk it, so that a colour means
    // the same series in each.
    std::vector<std::string> order;
    for (const Cell& c : cells) {
        const std::string key = std::to_string(static_cast<int>(c.depth)) + " um, " + c.substrate;
        if (!groups.count(key)) order.push_back(key);
        // Points into the caller's vector, which must not change while the groups are in use.
        groups[key].push_back(&c);
    }
    // `get` is a plain function pointer, so the lambdas below may not capture anything; a limit
    // that depends on the settings goes in ymax, as for the median time.
    struct Metric {
        const char* title;
        double (*get)(const Stats&);
        double ymin, ymax;
        std::vector<double> guides;
    };
    const Metric metrics[] = {
        {"bias (mean - true), mg/cm²", [](const Stats& t) { return t.bias; }, -0.3, 0.3, {0.0}},
        {"precision: sd of the value, mg/cm²", [](const Stats& t) { return t.sd; }, 0.0, 0.6, {}},
        {"z-spread: sd of (value - true)/sigma", [](const Stats& t) { return t.z_spread; }, 0.0, 2.0, {1.0}},
        {"wrong-decision rate", [](const Stats& t) { return t.wrong.p(); }, 0.0, 0.2, {0.05}},
        {"inconclusive rate", [](const Stats& t) { return t.inconclusive.p(); }, 0.0, 1.0, {}},
        {"median time to decision, s", [](const Stats& t) { return t.median_s; }, 0.0, s.max_duration, {}},
    };
    const int width = 3 * 380, rows = 2, per_row = 4;
    // Rounded up: two depths and two substrates give 4 keys and 8 entries, so (8 + 3) / 4 = 2
    // rows. The picture's height grows with it.
    const int legend_rows = static_cast<int>((2 * order.size() + per_row - 1) / per_row);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << rows * 230 + 50 + 18 * legend_rows
        << "' font-family='sans-serif'>\n<rect width='100%' height='100%' fill='white'/>\n";
    int m = 0;
    for (const Metric& metric : metrics) {
        std::vector<Series> series;
        int g = 0;
        for (const std::string& key : order) {
            for (int mode = 0; mode < 2; ++mode) {
                // A key's two modes share a colour and differ by the dashes. The colours repeat
                // after six keys.
                Series line{key + (mode ? ", autoStop" : ", fixed time"), colours[g % 6], mode == 1, {}};
                for (const Cell* c : groups[key]) line.points.push_back({c->value, metric.get(mode ? c->sequential : c->fixed)});
                series.push_back(line);
            }
            ++g;
        }
        // Three panels a row: m = 4 goes to the second row, middle column. Six metrics fill both
        // rows, so a seventh would need a larger `rows` as well.
        panel(svg, (m % 3) * 380.0, (m / 3) * 230.0, metric.title, series, metric.ymin, metric.ymax, xmax,
              metric.guides);
        ++m;
    }
    // The legend, four entries a row.
    int g = 0, entry = 0;
    for (const std::string& key : order) {
        for (int mode = 0; mode < 2; ++mode, ++entry) {
            // Entry 5, for example, is the second of the second legend row, at x = 320 and y =
            // 498.
            const double x = 50.0 + 270.0 * (entry % per_row), y = rows * 230 + 20 + 18.0 * (entry / per_row);
            svg << "<line x1='" << x << "' x2='" << x + 24 << "' y1='" << y << "' y2='" << y << "' stroke='"
                << colours[g % 6] << "' stroke-width='1.5'" << (mode ? " stroke-dasharray='5,3'" : "") << "/>\n";
            svg << "<text x='" << x + 28 << "' y='" << y + 4 << "' font-size='11'>" << key
                << (mode ? ", autoStop" : ", fixed time") << "</text>\n";
        }
        ++g;
    }
    svg << "<text x='50' y='" << rows * 230 + 30 + 18 * legend_rows << "' font-size='11'>" << s.n << " readings per point and mode, at most "
        << s.max_duration << " s, threshold " << kThreshold << " mg/cm² (red), rate scale " << s.rate_scale
        << "</text>\n</svg>\n";
}

}  // namespace

const char* const kUsage =
    "usage: zel-sim-score [--n N] [--values V,...] [--depths UM,...] [--substrates NAME,...]\n"
    "         [--max-duration S] [--rate-scale F] [--speed F] [--seed N] [--svg FILE] [--check]\n";

// The defaults in brackets repeat those of Settings by hand and must be changed along with them.
const char* const kHelp =
    "Runs readings through the library against a zel-sim of its own and prints, per cell of\n"
    "the grid, bias, precision, z-spread, wrong-decision and inconclusive rates and the time\n"
    "to decision, at a fixed time and with autoStop.\n"
    "  --n N                readings per cell and mode (100)\n"
    "  --values V,...       true lead contents, mg/cm2 (0,0.5,0.8,0.9,1,1.1,1.2,1.5,2,4)\n"
    "  --depths UM,...      overcoat depths, micrometres (0,250)\n"
    "  --substrates NAME,.. substrates: wood, plaster, concrete, steel (plaster,steel)\n"
    "  --max-duration S     a reading's longest duration, seconds (30)\n"
    "  --rate-scale F       the simulator's --rate-scale (1)\n"
    "  --speed F            the simulator's --speed (20000)\n"
    "  --seed N             the simulator's --seed (1)\n"
    "  --svg FILE           also plot the table\n"
    "  --check              exit 1 when autoStop decides wrongly more often than a fixed time\n"
    "                       beyond their intervals, or Pb K-alpha1 is not the stronger line\n";

// Exits with 2 for bad arguments, 3 when the simulator cannot be started, reached or made to
// deliver a measure, and 1 when there is no temporary folder or --check finds a failure.
int main(int argc, char** argv) {
    Settings s;
    // Looked for before parse, so that help is given even beside arguments that parse would
    // refuse.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // A state file of its own, the reading's longest duration in it, in a
    // folder only this process may write to.
    char folder[] = "/tmp/zel-sim-score-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("zel-sim-score: a temporary folder");
        return 1;
    }
    const std::string state = std::string(folder) + "/state.json";
    // Declared before `sim` and therefore destroyed after it. The file goes first, since rmdir
    // removes only an empty folder.
    struct Cleanup {  // on every way out
        const std::string& file;
        const char* dir;
        ~Cleanup() {
            std::remove(file.c_str());
            rmdir(dir);
        }
    } cleanup{state, folder};
    {
        // The enclosing block closes the stream, so the file is complete before the simulator
        // starts.
        std::ofstream f(state);
        f << "{\"configuration\": {\"acq\": {\"calibration\": {\"maxDuration\": " << s.max_duration << "}}}}\n";
    }
    auto sim = simtest::SimProcess::start(simtest::sim_program(),
                                          {"--speed", s.speed, "--rate-scale", s.rate_scale, "--seed", s.seed,
                                           "--state", state, "--lead", "5", "--date", "2026-12-24"});
    // An empty port is the sign that the start failed; the line the process gave is printed as the
    // reason.
    if (sim->port().empty()) {
        std::fprintf(stderr, "zel-sim-score: zel-sim did not start: %s\n", sim->ready_line().c_str());
        return 3;
    }
    if (zel_connect("127.0.0.1", sim->port().c_str()) != 0) {
        std::fprintf(stderr, "zel-sim-score: cannot connect to zel-sim\n");
        return 3;
    }
    int32_t last = 0;
    bool failed = false;

    // The K-alpha doublet of 5 mg/cm2 counted long.
    if (zel_acquisition_byDuration(static_cast<int64_t>(60e6 * 20.0 / std::max(1.0, std::atof(s.rate_scale.c_str())) *
                                                        5.0)) != 1 ||
        !next_measure(last)) {
        // Unlike zel_connect and zel_start_measure, which give 0 on success, the acquisition call
        // gives 1. Its duration is 6e9 at rate scale 1, too large for 32 bits; a scale of 10 cuts
        // it to 6e8, and scales below 1 count as 1.
        std::fprintf(stderr, "zel-sim-score: the acquisition did not run\n");
        return 3;
    }
    const double ka1 = net(g_detail.spectrum, 74969.3), ka2 = net(g_detail.spectrum, 72804.5);
    std::printf("Pb K-alpha1 74.97 keV: %.0f net counts, K-alpha2 72.80 keV: %.0f (ratio %.3f)\n\n", ka1, ka2,
                ka2 / ka1);
    // Equal counts fail too. The run goes on after a failure here, so that the table is still
    // printed.
    if (!(ka1 > ka2)) {
        std::printf("FAIL: K-alpha1 is not the stronger line\n");
        failed = true;
    }

    // The header of a Markdown table; its columns must keep the order of the row printed for each
    // cell and mode.
    std::printf("| lead | depth um | substrate | mode | bias | sd | mean sigma | z-spread | wrong (95 %% CI) | "
                "inconclusive | median s | 90 %% s |\n");
    std::printf("|---:|---:|---|---|---:|---:|---:|---:|---|---:|---:|---:|\n");
    std::vector<Cell> cells;
    for (const std::string& substrate : s.substrates)
        for (double depth : s.depths)
            for (double value : s.values) {
                Cell cell{value, depth, substrate, {}, {}};
                for (int mode = 0; mode < 2; ++mode) {
                    std::vector<Reading> readings;
                    // The records below point into these strings, so they must outlive all the
                    // readings of the mode. to_string writes six decimals, as in "lead=0.500000".
                    const std::vector<std::string> texts = {"lead=" + std::to_string(value),
                                                            "depth_um=" + std::to_string(depth),
                                                            "substrate=" + substrate};
                    MeasureCustomDataRecord data{};
                    for (std::size_t i = 0; i < texts.size(); ++i) data.properties[i].name = const_cast<char*>(texts[i].c_str());
                    for (int k = 0; k < s.n; ++k) {
                        // Each measure is awaited before the next is started, so readings do not
                        // overlap and each id belongs to the reading just begun.
                        if (zel_start_measure(data, mode == 1) != 0 || !next_measure(last)) {
                            std::fprintf(stderr, "zel-sim-score: a reading did not run\n");
                            return 3;
                        }
                        readings.push_back({g_detail.detectionResult.value, g_detail.detectionResult.sigma,
                                            static_cast<double>(g_detail.spectrumInformation.duration) / 1e6,
                                            g_detail.detectionResult.decision});
                    }
                    (mode ? cell.sequential : cell.fixed) = summarise(readings, value);
                    const Stats& t = mode ? cell.sequential : cell.fixed;
                    std::printf("| %.2f | %.0f | %s | %s | %+.3f | %.3f | %.3f | %.2f | %.3f (%.3f-%.3f) | %.3f | %.2f | "
                                "%.2f |\n",
                                value, depth, substrate.c_str(), mode ? "autoStop" : "fixed", t.bias, t.sd, t.sigma,
                                t.z_spread, t.wrong.p(), t.wrong.lo(), t.wrong.hi(), t.inconclusive.p(), t.median_s,
                                t.p90_s);
                    // Shows each row as soon as it is done, even when the output goes to a pipe or
                    // a file.
                    std::fflush(stdout);
                }
                // autoStop must not decide wrongly more often than a fixed time
                // beyond what the two samples' spread allows.
                const Rate& a = cell.sequential.wrong;
                const Rate& f = cell.fixed.wrong;
                // A rate of 0 would have no spread and make the margin too narrow, so each is
                // taken as at least one hit in n. With 100 readings and none wrong at a fixed
                // time, 4 wrong with autoStop pass (0.040 against a margin of 0.043) and 5 fail
                // (0.050 against 0.047).
                const double pa = std::max(a.p(), 1.0 / a.n), pf = std::max(f.p(), 1.0 / f.n);
                const double margin = 1.96 * std::sqrt(pa * (1.0 - pa) / a.n + pf * (1.0 - pf) / f.n);
                if (a.p() > f.p() + margin) {
                    std::printf("FAIL: at %.2f mg/cm2 under %.0f um on %s autoStop decides wrongly %.3f against %.3f "
                                "at a fixed time (margin %.3f)\n",
                                value, depth, substrate.c_str(), a.p(), f.p(), margin);
                    failed = true;
                }
                cells.push_back(cell);
            }
    if (!s.svg.empty()) plot(s.svg, cells, s);
    zel_disconnect();
    sim->terminate();
    if (s.check) std::printf("\n%s\n", failed ? "check: FAILED" : "check: passed");
    // Without --check a failure is printed but the exit status stays 0.
    return s.check && failed ? 1 : 0;
}
