// Progress rendering; no I/O here, so that it is tested without a terminal.
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelctl {
namespace {

constexpr int kBarCells = 24;
constexpr int kSketchCells = 28;

double fraction(const Progress& p) { return p.total > 0 ? std::clamp(p.elapsed / p.total, 0.0, 1.0) : 0.0; }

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
        int level = peak > 0 ? static_cast<int>(std::ceil(std::sqrt(v / peak) * 8)) : 0;
        level = std::clamp(level, 0, 8);
        if (unicode)
            out += blocks[level];
        else
            out += ascii[level];
    }
    return out;
}

std::string live_line(const Progress& p, bool unicode) {
    char head[64];
    std::snprintf(head, sizeof head, "%6.1f s ", p.elapsed);
    std::string line = head;
    if (p.total > 0) {
        const int filled = static_cast<int>(std::lround(fraction(p) * kBarCells));
        line += "[";
        const char* full = unicode ? "\xe2\x96\x88" : "#";
        const char* empty = unicode ? "\xc2\xb7" : ".";
        for (int i = 0; i < kBarCells; ++i) line += i < filled ? full : empty;
        char pct[16];
        std::snprintf(pct, sizeof pct, "] %3d%% ", static_cast<int>(std::lround(fraction(p) * 100)));
        line += pct;
    }
    char counts[48];
    std::snprintf(counts, sizeof counts, "%10lld counts ", static_cast<long long>(p.counts));
    line += counts;
    line += unicode ? "\xe2\x94\x82" : "|";
    line += spectrum_sketch(p.spectrum, kSketchCells, unicode);
    line += unicode ? "\xe2\x94\x82" : "|";
    return line;
}

std::string plain_line(const Progress& p) {
    char line[128];
    if (p.total > 0)
        std::snprintf(line, sizeof line, "measure: %.1f s of %.1f s (%d%%), %lld counts", p.elapsed, p.total,
                      static_cast<int>(std::lround(fraction(p) * 100)), static_cast<long long>(p.counts));
    else
        std::snprintf(line, sizeof line, "measure: %.1f s, %lld counts", p.elapsed, static_cast<long long>(p.counts));
    return line;
}

}  // namespace zelctl
