// Progress rendering; no I/O here, so that it is tested without a terminal.
// The live line is laid out from a list of layouts, richest first: the first
// whose fixed parts and smallest bar and sketch fit is taken, and what is
// left widens the bar, then the sketch.
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "decisions.h"

namespace zelctl {
namespace {

// Sizes in cells without the edges; live_line adds two edges and a joining space to each part.
constexpr int kBarMin = 8, kBarMax = 24;
constexpr int kSketchMin = 8, kSketchMax = 28;

// An unknown total gives 0 and avoids the division. The clamp matters when a measure overruns: 31
// s of 30 s stays at 1.
double fraction(const Progress& p) { return p.total > 0 ? std::clamp(p.elapsed / p.total, 0.0, 1.0) : 0.0; }

enum class Est { none, brief, full };

struct LineLayout {
    bool bar;
    bool percent;
    bool long_counts;
    Est estimate;
    bool sketch;
};

// The order is the rule by which the line shrinks, since live_line takes the first entry that
// fits. The counts and estimate shorten first, then the sketch goes, then the bar, then the
// percentage, which returns once the estimate is gone. A new entry belongs where its width and
// worth place it.
constexpr LineLayout kLayouts[] = {
    {true, true, true, Est::full, true},    {true, true, false, Est::full, true},
    {true, true, true, Est::brief, true},
    {true, true, false, Est::brief, true},  {true, true, false, Est::brief, false},
    {false, true, false, Est::brief, false}, {false, false, false, Est::brief, false},
    {false, true, false, Est::none, false},
    {false, false, false, Est::none, false},
};

// Any value other than 0 and 1 reads as inconclusive.
const char* short_decision(int32_t d) { return d == 0 ? "neg" : d == 1 ? "pos" : "inc"; }

// An empty result means the line has no estimate, and join then leaves out its space as well. The
// escapes are UTF-8 bytes, so the text is longer in bytes than in columns and must be measured
// with text_columns.
std::string estimate_text(const Estimate& e, Est form, bool unicode) {
    if (!e.valid || form == Est::none) return "";
    char t[96];
    if (form == Est::full)
        std::snprintf(t, sizeof t, unicode ? "\xe2\x89\x88%.3f \xc2\xb1 %.3f mg/cm\xc2\xb2 %s" : "~%.3f +- %.3f mg/cm2 %s",
                      e.value, e.sigma, decision_name(e.decision));
    else
        std::snprintf(t, sizeof t, unicode ? "%.2f\xc2\xb1%.2f %s" : "%.2f+-%.2f %s", e.value, e.sigma,
                      short_decision(e.decision));
    return t;
}

std::string bar_text(const Progress& p, int cells, bool unicode) {
    // Rounded to the nearest cell: 12 s of 30 s over 8 cells is 3.2, so 3 are filled. The bar can
    // therefore look full slightly early, as 29 s of 30 s gives 7.7 and fills all 8.
    const int filled = static_cast<int>(std::lround(fraction(p) * cells));
    std::string s = "[";
    const char* full = unicode ? "\xe2\x96\x88" : "#";
    const char* empty = unicode ? "\xc2\xb7" : ".";
    for (int i = 0; i < cells; ++i) s += i < filled ? full : empty;
    return s + "]";
}

// Skipping empty parts keeps the spaces single, which the width sums in live_line depend on.
std::string join(const std::vector<std::string>& parts) {
    std::string line;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += ' ';
        line += part;
    }
    return line;
}

}  // namespace

std::string spectrum_sketch(const std::vector<int32_t>& spectrum, int cells, bool unicode) {
    static const char* const blocks[] = {" ", "\xe2\x96\x81", "\xe2\x96\x82", "\xe2\x96\x83", "\xe2\x96\x84",
                                         "\xe2\x96\x85", "\xe2\x96\x86", "\xe2\x96\x87", "\xe2\x96\x88"};
    static const char ascii[] = " .:-=+*#@";
    std::vector<double> sums(static_cast<std::size_t>(std::max(cells, 0)), 0.0);
    const std::size_t n = spectrum.size();
    for (std::size_t ch = 0; ch < n && cells > 0; ++ch)
        sums[ch * static_cast<std::size_t>(cells) / n] += std::max<int32_t>(spectrum[ch], 0);
    const double peak = sums.empty() ? 0.0 : *std::max_element(sums.begin(), sums.end());
    std::string out;
    for (double v : sums) {
        // The square root lifts weak cells and the rounding up keeps any non-zero cell visible: 1%
        // of the peak gives 0.8 and so level 1, a quarter gives 4, the peak itself 8. With no
        // counts at all every cell is level 0, a blank.
        int level = peak > 0 ? static_cast<int>(std::ceil(std::sqrt(v / peak) * 8)) : 0;
        level = std::clamp(level, 0, 8);
        if (unicode)
            out += blocks[level];
        else
            out += ascii[level];
    }
    return out;
}

std::string live_line(const Progress& p, bool unicode, int columns) {
    // An 80-column terminal leaves 79. Widths under 40 are treated as 40, so on such a terminal
    // the line may be too long.
    const int room = std::max(columns, kMinLineColumns) - 1;
    char time[32];
    std::snprintf(time, sizeof time, "%6.1f s", p.elapsed);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(std::lround(fraction(p) * 100)));
    char counts_long[48], counts_short[32];
    std::snprintf(counts_long, sizeof counts_long, "%10lld counts", static_cast<long long>(p.counts));
    std::snprintf(counts_short, sizeof counts_short, "%lld cts", static_cast<long long>(p.counts));
    const std::string edge = unicode ? "\xe2\x94\x82" : "|";

    for (const LineLayout& l : kLayouts) {
        // Without a known total there is nothing to measure against, so bar and percentage are
        // left out whatever the layout says.
        const bool bar = l.bar && p.total > 0;
        const bool pct = l.percent && p.total > 0;
        const std::string est = estimate_text(p.estimate, l.estimate, unicode);
        // The time must stay first: the bar is placed after it, and the rest is then copied from
        // the second element on.
        std::vector<std::string> fixed = {time, pct ? percent : "", l.long_counts ? counts_long : counts_short, est};
        const int fixed_cols = text_columns(join(fixed));
        // Each flexible part costs its cells, its two edges and a space.
        const int bar_min = bar ? kBarMin + 3 : 0, sketch_min = l.sketch ? kSketchMin + 3 : 0;
        if (fixed_cols + bar_min + sketch_min > room) continue;
        // The bar takes the spare columns first, up to its maximum, and the sketch gets what
        // remains. With room 79 and fixed parts of 31, the minimums of 11 and 11 leave 26: the bar
        // grows by 16 to 24 cells, the sketch by 10 to 18, and 31 + 27 + 21 is 79 again.
        int left = room - fixed_cols - bar_min - sketch_min;
        const int bar_cells = bar ? kBarMin + std::min(left, kBarMax - kBarMin) : 0;
        if (bar) left -= bar_cells - kBarMin;
        const int sketch_cells = l.sketch ? kSketchMin + std::min(left, kSketchMax - kSketchMin) : 0;
        std::vector<std::string> parts = {time};
        if (bar) parts.push_back(bar_text(p, bar_cells, unicode));
        parts.insert(parts.end(), fixed.begin() + 1, fixed.end());
        if (l.sketch) parts.push_back(edge + spectrum_sketch(p.spectrum, sketch_cells, unicode) + edge);
        return join(parts);
    }
    // Reached only when even the last layout is too wide; the line is then drawn longer than
    // `room`.
    return join({time, counts_short});
}

// With no total known, the line gives the elapsed time alone, without a percentage.
// ProgressOut::show swaps the leading word "measure" for its label, so the text has to keep
// starting with it.
std::string plain_line(const Progress& p) {
    char line[192];
    if (p.total > 0)
        std::snprintf(line, sizeof line, "measure: %.1f s of %.1f s (%d%%), %lld counts", p.elapsed, p.total,
                      static_cast<int>(std::lround(fraction(p) * 100)), static_cast<long long>(p.counts));
    else
        std::snprintf(line, sizeof line, "measure: %.1f s, %lld counts", p.elapsed, static_cast<long long>(p.counts));
    std::string out = line;
    if (p.estimate.valid) {
        char est[128];
        std::snprintf(est, sizeof est, ", lead ~ %.3f +- %.3f mg/cm2 so far (%s)", p.estimate.value, p.estimate.sigma,
                      decision_name(p.estimate.decision));
        out += est;
    }
    return out;
}

}  // namespace zelctl
