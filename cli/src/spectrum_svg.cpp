// The spectrum plot: counts against energy (keV) on a linear or
// logarithmic count axis, drawn per pixel column, the decision window
// shaded, the lines marked, the detection result in the title. Plain SVG 1.1 with no scripts or external references, so that
// any browser or rsvg-convert shows it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "output.h"
#include "spectrum.h"

namespace zelctl {
namespace {


std::string num(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", v);
    return t;
}

std::string escape(const std::string& s) { return markup_escape(s); }

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks.
double nice_step(double span, int target) {
    if (span <= 0) return 1;
    const double raw = span / target;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

int text_width(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool overlaps(const std::vector<std::pair<double, double>>& taken, double x0, double x1) {
    for (const auto& t : taken)
        if (x0 < t.second && t.first < x1) return true;
    return false;
}

std::string tick_label(double v) {
    char t[32];
    if (std::fabs(v) >= 1e6)
        std::snprintf(t, sizeof t, "%.0e", v);
    else if (std::fabs(v - std::round(v)) < 1e-9)
        std::snprintf(t, sizeof t, "%.0f", v);
    else
        std::snprintf(t, sizeof t, "%g", v);
    return t;
}

struct Axes {
    double left, top, plot_w, plot_h;
    double e0, e1;  // energy range, keV
    double c1;      // top of the count axis: counts (linear) or log10(1 + counts)
    bool log;

    double x(double kev) const { return left + (kev - e0) / (e1 - e0) * plot_w; }
    // The log axis is log10(1 + counts), so that zero counts sit on its floor.
    double f(double counts) const { return log ? std::log10(1.0 + std::max(counts, 0.0)) : counts; }
    double y(double counts) const { return top + plot_h - std::min(f(counts) / c1, 1.0) * plot_h; }
};

// Per pixel column: the lowest and highest counts of its channels, and
// their sum. A column without a channel (a short spectrum) has n == 0.
struct Column {
    double lo = 0, hi = 0, sum = 0;
    int n = 0;
};

double column_of(const Axes& a, double kev) { return (kev - a.e0) / (a.e1 - a.e0) * a.plot_w; }

std::vector<Column> columns_of(const Measure& m, const Axes& a) {
    const int count = std::max(1, static_cast<int>(a.plot_w));
    std::vector<Column> cols(static_cast<std::size_t>(count));
    for (std::size_t ch = 0; ch < m.counts.size(); ++ch) {
        const int col = std::clamp(static_cast<int>(column_of(a, energy_kev(m.information, double(ch)))), 0, count - 1);
        const double c = std::max<int32_t>(m.counts[ch], 0);
        Column& k = cols[static_cast<std::size_t>(col)];
        k.lo = k.n == 0 ? c : std::min(k.lo, c);
        k.hi = k.n == 0 ? c : std::max(k.hi, c);
        k.sum += c;
        ++k.n;
    }
    return cols;
}

// The energy range, and the count axis: channels' counts on the linear
// axis, per-column sums on the log axis (where single channels of a few
// counts would fill the plot with noise between 0 and 1).
Axes axes_for(const Measure& m, const PlotOptions& o, double left, double top, double plot_w, double plot_h,
              std::vector<Column>& cols) {
    Axes a{left, top, plot_w, plot_h, 0, 0, 0, o.log_counts};
    const double last = m.counts.empty() ? 1.0 : static_cast<double>(m.counts.size() - 1);
    a.e0 = std::min(energy_kev(m.information, 0), energy_kev(m.information, last));
    a.e1 = std::max(energy_kev(m.information, 0), energy_kev(m.information, last));
    if (!(a.e1 - a.e0 > 0)) a.e1 = a.e0 + 1;
    cols = columns_of(m, a);
    double peak = 1;
    for (const Column& c : cols) peak = std::max(peak, a.log ? c.sum : c.hi);
    if (a.log) {
        a.c1 = std::max(1.0, std::ceil(std::log10(1.0 + peak)));
    } else {
        const double step = nice_step(peak, 5);
        a.c1 = std::ceil(peak * 1.05 / step) * step;
    }
    return a;
}

// Linear: the envelope, highest counts left to right then lowest right to
// left, one closed path. Log: the column sums as a line.
std::string spectrum_path(const std::vector<Column>& cols, const Axes& a) {
    std::string d;
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].n > 0) used.push_back(i);
    for (std::size_t k = 0; k < used.size(); ++k) {
        const Column& c = cols[used[k]];
        d += k == 0 ? "M" : " L";
        d += num(a.left + double(used[k]) + 0.5) + " " + num(a.y(a.log ? c.sum : c.hi));
    }
    if (a.log) return d;
    for (std::size_t k = used.size(); k-- > 0;)
        d += " L" + num(a.left + double(used[k]) + 0.5) + " " + num(a.y(cols[used[k]].lo));
    if (!d.empty()) d += " Z";
    return d;
}

std::string per_column_label(const Measure& m, const Axes& a) {
    (void)m;
    char t[80];
    std::snprintf(t, sizeof t, "Counts per %.3g keV (log scale)", (a.e1 - a.e0) / a.plot_w);
    return t;
}

}  // namespace

std::string spectrum_svg(const Measure& m, const PlotOptions& o) {
    const double scale = o.small ? 0.5 : 1.0;
    const double left = o.small ? 46 : 90, right = o.small ? 10 : 30, top = o.small ? 34 : 104,
                 bottom = o.small ? 36 : 70;
    const double plot_w = o.width - left - right, plot_h = o.height - top - bottom;
    std::vector<Column> cols;
    const Axes a = axes_for(m, o, left, top, plot_w, plot_h, cols);
    const double base = top + plot_h;
    const double font = o.small ? 10 : 13;
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(o.width) + "\" height=\"" +
         num(o.height) + "\" viewBox=\"0 0 " + num(o.width) + " " + num(o.height) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"" + num(font) + "\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const std::string title = "Measure " + std::to_string(m.id) + ": lead " + detection_text(m.detection);
    s += "<text id=\"title\" x=\"" + num(o.width / 2) + "\" y=\"" + num(o.small ? 16 : 30) +
         "\" text-anchor=\"middle\" font-size=\"" + num(o.small ? 11 : 18) + "\">" + escape(title) + "</text>\n";

    // The decision window, shaded under everything else.
    if (o.window_high_kev > o.window_low_kev && o.window_high_kev > a.e0 && o.window_low_kev < a.e1) {
        const double x0 = a.x(std::max(o.window_low_kev, a.e0)), x1 = a.x(std::min(o.window_high_kev, a.e1));
        s += "<rect id=\"decision-window\" x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" +
             num(std::max(x1 - x0, 1.0)) + "\" height=\"" + num(plot_h) +
             "\" fill=\"#f5c542\" fill-opacity=\"0.35\"><title>decision window " + num(o.window_low_kev) + "-" +
             num(o.window_high_kev) + " keV</title></rect>\n";
    }

    // Grid, ticks and tick labels.
    s += "<g id=\"x-axis\" stroke=\"#dddddd\">\n";
    const double xs = nice_step(a.e1 - a.e0, o.small ? 5 : 10);
    for (double e = std::ceil(a.e0 / xs) * xs; e <= a.e1 + 1e-9; e += xs) {
        const std::string x = num(a.x(e));
        s += "<line x1=\"" + x + "\" y1=\"" + num(top) + "\" x2=\"" + x + "\" y2=\"" + num(base) + "\"/>";
        s += "<text x=\"" + x + "\" y=\"" + num(base + 20 * scale + 4) +
             "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333\">" + tick_label(e) + "</text>\n";
    }
    s += "</g>\n<g id=\"y-axis\" stroke=\"#dddddd\">\n";
    std::vector<double> ticks;
    if (a.log) {
        ticks.push_back(0);
        for (double decade = 0; decade <= a.c1 - 1 + 1e-9; ++decade) ticks.push_back(std::pow(10.0, decade));
    } else {
        const double ys = nice_step(a.c1, 5);
        for (double c = 0; c <= a.c1 + 1e-9; c += ys) ticks.push_back(c);
    }
    for (double counts : ticks) {
        const std::string y = num(a.y(counts));
        s += "<line x1=\"" + num(left) + "\" y1=\"" + y + "\" x2=\"" + num(left + plot_w) + "\" y2=\"" + y + "\"/>";
        s += "<text class=\"count-tick\" x=\"" + num(left - 6) + "\" y=\"" + y +
             "\" dy=\"4\" text-anchor=\"end\" stroke=\"none\" fill=\"#333\">" + tick_label(counts) + "</text>\n";
    }
    s += "</g>\n";
    s += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(plot_w) + "\" height=\"" +
         num(plot_h) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
    if (!o.small) {
        s += "<text x=\"" + num(left + plot_w / 2) + "\" y=\"" + num(o.height - 22) +
             "\" text-anchor=\"middle\">Energy (keV)</text>\n";
        s += "<text transform=\"translate(24 " + num(top + plot_h / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
             (a.log ? per_column_label(m, a) : std::string("Counts")) + "</text>\n";
    }

    // The spectrum, clipped to the plot.
    s += "<clipPath id=\"plot-area\"><rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(plot_w) +
         "\" height=\"" + num(plot_h) + "\"/></clipPath>\n";
    s += std::string("<path id=\"spectrum\" clip-path=\"url(#plot-area)\" fill=\"") + (a.log ? "none" : "#1f5fa8") +
         "\" stroke=\"#1f5fa8\" stroke-width=\"1\" stroke-linejoin=\"round\" d=\"" + spectrum_path(cols, a) + "\"/>\n";

    // The lines that fall inside the energy range, each label on the lowest
    // of four rows where it overlaps no other.
    s += "<g id=\"lines\">\n";
    std::vector<std::vector<std::pair<double, double>>> rows(4);  // the extents taken on each label row
    for (const EmissionLine& line : kLines) {
        if (line.kev < a.e0 || line.kev > a.e1) continue;
        const std::string x = num(a.x(line.kev));
        char energy[32];
        std::snprintf(energy, sizeof energy, "%.2f keV", line.kev);
        const bool lead = line.id[0] == 'P';
        const char* colour = lead ? "#c0392b" : "#6c757d";
        s += "<g class=\"line-marker\" id=\"" + std::string(line.id) + "\" data-kev=\"" + tick_label(line.kev) + "\">";
        const std::string label = std::string(line.label) + " " + energy;
        if (!line.major) {
            // A minor line: a short tick under the top edge, named by its
            // tooltip, so that the crowded low energies stay readable.
            s += "<title>" + escape(label) + "</title><line x1=\"" + x + "\" y1=\"" + num(top) + "\" x2=\"" + x +
                 "\" y2=\"" + num(top + 8) + "\" stroke=\"" + colour + "\" stroke-width=\"1\"/></g>\n";
            continue;
        }
        s += "<line x1=\"" + x + "\" y1=\"" + num(top) + "\" x2=\"" + x + "\" y2=\"" + num(base) +
             "\" stroke=\"" + colour + "\" stroke-width=\"1\" stroke-dasharray=\"5 3\"/>";
        if (!o.small) {
            // Labels near the right edge run leftwards, so that they stay on the page.
            const bool leftwards = a.x(line.kev) > left + 0.8 * plot_w;
            const double w = 7.0 * text_width(label) + 6, x0 = a.x(line.kev) - (leftwards ? w : 0);
            std::size_t row = 0;
            while (row + 1 < rows.size() && overlaps(rows[row], x0, x0 + w)) ++row;
            rows[row].emplace_back(x0, x0 + w);
            s += "<text x=\"" + x + "\" y=\"" + num(top - 6 - 14 * double(row)) + "\" dx=\"" + (leftwards ? "-3" : "3") +
                 "\" text-anchor=\"" + (leftwards ? "end" : "start") + "\" fill=\"" + colour + "\" font-size=\"12\">" +
                 escape(label) + "</text>";
        }
        s += "</g>\n";
    }
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace zelctl
