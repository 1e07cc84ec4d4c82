// The spectrum plot: counts against energy (keV) on a linear or
// logarithmic count axis, the lead lines marked, the detection result in
// the title. Plain SVG 1.1 with no scripts or external references, so that
// any browser or rsvg-convert shows it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "spectrum.h"

namespace zelctl {
namespace {

constexpr double kWidth = 960, kHeight = 540;
constexpr double kLeft = 90, kRight = 30, kTop = 70, kBottom = 70;
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

std::string num(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.2f", v);
    return t;
}

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks.
double nice_step(double span, int target) {
    if (span <= 0) return 1;
    const double raw = span / target;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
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
    double e0, e1;      // energy range, keV
    double c1;          // top of the count axis (linear) or its decades (log)
    bool log;

    double x(double kev) const { return kLeft + (kev - e0) / (e1 - e0) * kPlotW; }
    double y(double counts) const {
        const double f = log ? std::log10(std::max(counts, 1.0)) / c1 : counts / c1;
        return kTop + kPlotH - std::min(f, 1.0) * kPlotH;
    }
};

Axes axes_for(const Measure& m, bool log) {
    Axes a{};
    a.log = log;
    const double last = m.counts.empty() ? 1.0 : static_cast<double>(m.counts.size() - 1);
    a.e0 = std::min(energy_kev(m.information, 0), energy_kev(m.information, last));
    a.e1 = std::max(energy_kev(m.information, 0), energy_kev(m.information, last));
    if (a.e1 - a.e0 <= 0) a.e1 = a.e0 + 1;
    const double peak =
        m.counts.empty() ? 1.0 : std::max(1.0, double(*std::max_element(m.counts.begin(), m.counts.end())));
    if (log) {
        a.c1 = std::max(1.0, std::ceil(std::log10(peak)));
    } else {
        const double step = nice_step(peak, 5);
        a.c1 = std::ceil(peak * 1.05 / step) * step;
    }
    return a;
}

std::string spectrum_path(const Measure& m, const Axes& a) {
    std::string d;
    d.reserve(m.counts.size() * 16);
    for (std::size_t ch = 0; ch < m.counts.size(); ++ch) {
        d += ch == 0 ? "M" : " L";
        d += num(a.x(energy_kev(m.information, double(ch)))) + " " + num(a.y(m.counts[ch]));
    }
    return d;
}

}  // namespace

std::string spectrum_svg(const Measure& m, bool log_counts) {
    const Axes a = axes_for(m, log_counts);
    const double bottom = kTop + kPlotH;
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kWidth) + "\" height=\"" +
         num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"13\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const std::string title = "Measure " + std::to_string(m.id) + ": lead " + detection_text(m.detection);
    s += "<text id=\"title\" x=\"" + num(kWidth / 2) + "\" y=\"34\" text-anchor=\"middle\" font-size=\"18\">" +
         escape(title) + "</text>\n";

    // Grid, ticks and tick labels.
    s += "<g id=\"x-axis\" stroke=\"#dddddd\">\n";
    const double xs = nice_step(a.e1 - a.e0, 10);
    for (double e = std::ceil(a.e0 / xs) * xs; e <= a.e1 + 1e-9; e += xs) {
        const std::string x = num(a.x(e));
        s += "<line x1=\"" + x + "\" y1=\"" + num(kTop) + "\" x2=\"" + x + "\" y2=\"" + num(bottom) + "\"/>";
        s += "<text x=\"" + x + "\" y=\"" + num(bottom + 20) +
             "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333\">" +
             tick_label(e) + "</text>\n";
    }
    s += "</g>\n<g id=\"y-axis\" stroke=\"#dddddd\">\n";
    const double ys = log_counts ? 1.0 : nice_step(a.c1, 5);
    for (double c = 0; c <= a.c1 + 1e-9; c += ys) {
        const double counts = log_counts ? std::pow(10.0, c) : c;
        const std::string y = num(a.y(counts));
        s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + y + "\" x2=\"" + num(kLeft + kPlotW) + "\" y2=\"" + y + "\"/>";
        s += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + y +
             "\" dy=\"4\" text-anchor=\"end\" stroke=\"none\" fill=\"#333\">" +
             tick_label(counts) + "</text>\n";
    }
    s += "</g>\n";
    s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(kPlotW) +
         "\" height=\"" + num(kPlotH) +
         "\" fill=\"none\" stroke=\"#333333\"/>\n";
    s += "<text x=\"" + num(kLeft + kPlotW / 2) + "\" y=\"" + num(kHeight - 22) +
         "\" text-anchor=\"middle\">Energy (keV)</text>\n";
    s += "<text transform=\"translate(24 " + num(kTop + kPlotH / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         std::string(log_counts ? "Counts (log)" : "Counts") + "</text>\n";

    // The spectrum, clipped to the plot.
    s += "<clipPath id=\"plot-area\"><rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(kPlotW) +
         "\" height=\"" + num(kPlotH) + "\"/></clipPath>\n";
    s += "<path id=\"spectrum\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke=\"#1f5fa8\" "
         "stroke-width=\"1\" d=\"" +
         spectrum_path(m, a) + "\"/>\n";

    // The lead lines that fall inside the energy range.
    s += "<g id=\"lines\">\n";
    int row = 0;
    for (const EmissionLine& line : kLeadLines) {
        if (line.kev < a.e0 || line.kev > a.e1) continue;
        const std::string x = num(a.x(line.kev));
        char energy[32];
        std::snprintf(energy, sizeof energy, "%.2f keV", line.kev);
        s += "<g class=\"line-marker\" id=\"" + std::string(line.id) + "\" data-kev=\"" + tick_label(line.kev) + "\">";
        s += "<line x1=\"" + x + "\" y1=\"" + num(kTop) + "\" x2=\"" + x + "\" y2=\"" + num(bottom) +
             "\" stroke=\"#c0392b\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\"/>";
        // Labels near the right edge run leftwards, so that they stay on the page.
        const bool leftwards = a.x(line.kev) > kLeft + 0.8 * kPlotW;
        s += "<text x=\"" + x + "\" y=\"" + num(kTop - 8 - 14 * (row % 2)) + "\" dx=\"" + (leftwards ? "-3" : "3") +
             "\" text-anchor=\"" + (leftwards ? "end" : "start") + "\" fill=\"#c0392b\" font-size=\"12\">" +
             escape(line.label) + " " + energy + "</text></g>\n";
        ++row;
    }
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace zelctl
