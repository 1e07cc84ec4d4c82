// The spectrum files: CSV with a commented header, and EMSA/MAS spectral
// data (ISO 22029) text, which spectrum tools read: its required keywords in
// their order, the live and real time, the energy scale in keV, then the
// counts five a line. Lines stay under 80 characters and ASCII.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "spectrum.h"
#include "times.h"

namespace zelctl {
namespace {

// Writes a measure as CSV or as EMSA/MAS text, and reads the latter back. The text holds keV and
// seconds where Measure holds electronvolts and microseconds, so spectrum_msa and read_msa convert
// in opposite directions. The reader goes line by line: keyword lines set the scale, the times and
// the state flags, and the lines after SPECTRUM feed the counts. The identifier, start date and
// detection result are not read back and keep their defaults.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads the name to 13 characters so that the colons line up. The buffer has room for a value of 78
// characters with its line end.
std::string keyword(const char* name, const std::string& value) {
    char line[96];
    std::snprintf(line, sizeof line, "#%-13s: %s\n", name, value.c_str());
    return line;
}

// Nine significant digits without trailing zeros: 123.456789 s is kept to the microsecond, but
// 1234.567891 s becomes 1234.56789.
std::string number(double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%.9g", v);
    return t;
}

}  // namespace

std::string spectrum_csv(const Measure& m) {
    const SpectrumInformationRecord& info = m.information;
    std::string out;
    out += "# zelctl spectrum of measure " + std::to_string(m.id) + "\n";
    out += "# id: " + std::to_string(m.id) + "\n";
    out += "# start: " + iso_utc(info.startDate) + "\n";
    out += "# live_time_s: " + number(seconds_of(info.liveTime)) + "\n";
    out += "# real_time_s: " + number(seconds_of(info.duration)) + "\n";
    out += "# ev_per_channel: " + number(info.evChannel) + "\n";
    out += "# offset_ev: " + number(info.offset) + "\n";
    out += "# energy_keV = (offset_ev + channel * ev_per_channel) / 1000\n";
    out += "channel,energy_keV,counts\n";
    char row[96];
    for (std::size_t ch = 0; ch < m.counts.size(); ++ch) {
        // With 20 eV per channel and an offset of 100 eV, channel 500 is written with the energy
        // 10.100000.
        std::snprintf(row, sizeof row, "%zu,%.6f,%d\n", ch, energy_kev(info, static_cast<double>(ch)),
                      static_cast<int>(m.counts[ch]));
        out += row;
    }
    return out;
}

std::string spectrum_msa(const Measure& m) {
    const SpectrumInformationRecord& info = m.information;
    const std::string start = iso_utc(info.startDate);  // YYYY-MM-DDTHH:MM:SSZ
    // The fixed positions here and below rely on iso_utc giving a four-digit year.
    const int month = std::stoi(start.substr(5, 2));
    // Month 1 gives index 12 % 12 = 0 and month 12 gives 23 % 12 = 11, so the remainder stays
    // within the table.
    const std::string date = start.substr(8, 2) + "-" + kMonths[(month + 11) % 12] + "-" + start.substr(0, 4);
    char title[80];
    std::snprintf(title, sizeof title, "Measure %d: lead %.3f +- %.3f mg/cm2, %s", static_cast<int>(m.id),
                  m.detection.value, m.detection.sigma, m.detection.decision == 0   ? "negative"
                                                                 : m.detection.decision == 1 ? "positive"
                                                                                             : "inconclusive");
    std::string out;
    out += keyword("FORMAT", "EMSA/MAS Spectral Data File");
    out += keyword("VERSION", "1.0");
    out += keyword("TITLE", title);
    out += keyword("DATE", date);
    out += keyword("TIME", start.substr(11, 5));
    out += keyword("OWNER", "zelctl");
    out += keyword("NPOINTS", std::to_string(m.counts.size()));
    out += keyword("NCOLUMNS", "5");
    out += keyword("XUNITS", "keV");
    out += keyword("YUNITS", "counts");
    out += keyword("DATATYPE", "Y");
    out += keyword("XPERCHAN", number(info.evChannel / 1000.0));
    out += keyword("OFFSET", number(info.offset / 1000.0));
    out += keyword("SIGNALTYPE", "XRF");
    out += keyword("LIVETIME  -s", number(seconds_of(info.liveTime)));
    out += keyword("REALTIME  -s", number(seconds_of(info.duration)));
    out += keyword("SPECTRUM", "Spectral Data Starts Here");
    // Twelve counts make lines of five, five and two, with no comma at a line's end.
    for (std::size_t i = 0; i < m.counts.size(); i += 5) {
        std::string line;
        for (std::size_t k = i; k < i + 5 && k < m.counts.size(); ++k) {
            if (k > i) line += ", ";
            line += std::to_string(m.counts[k]);
        }
        out += line + "\n";
    }
    // read_msa rejects a text without this keyword, which is how it notices one that was cut
    // short.
    out += keyword("ENDOFDATA", "");
    return out;
}

std::optional<Measure> read_msa(const std::string& text) {
    Measure m;
    bool data = false, ended = false, format = false;
    std::size_t npoints = 0;
    std::size_t at = 0;
    while (at < text.size() && !ended) {
        std::size_t end = text.find('\n', at);
        // A last line without a line break still counts; at then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') {
            const std::size_t colon = line.find(':');
            // The key stops at the first blank, colon or hyphen, so "#LIVETIME  -s: 12.5" gives
            // LIVETIME and the unit is dropped.
            std::string key = line.substr(1, line.find_first_of(" \t:-", 1) - 1);
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            const double v = std::strtod(value.c_str(), nullptr);
            if (key == "FORMAT") format = value.find("EMSA/MAS") != std::string::npos;
            if (key == "NPOINTS") npoints = static_cast<std::size_t>(v);
            if (key == "XPERCHAN") m.information.evChannel = v * 1000.0;
            if (key == "OFFSET") m.information.offset = v * 1000.0;
            if (key == "LIVETIME") m.information.liveTime = static_cast<int64_t>(std::llround(v * 1e6));
            if (key == "REALTIME") m.information.duration = static_cast<int64_t>(std::llround(v * 1e6));
            // Assigned on every keyword line, so any keyword after SPECTRUM ends the data and
            // later number lines are skipped.
            data = key == "SPECTRUM";
            ended = key == "ENDOFDATA";
            continue;
        }
        if (!data) continue;
        // strtod skips blanks but stops at a comma.
        for (char& c : line)
            if (c == ',') c = ' ';
        const char* p = line.c_str();
        for (char* next = nullptr;; p = next) {
            const double v = std::strtod(p, &next);
            // strtod leaves next at p when it finds no number, which ends the line; whatever
            // follows the last number is ignored.
            if (next == p) break;
            m.counts.push_back(static_cast<int32_t>(std::lround(v)));
            // Checked after the push, so exactly ZEL_SPECTRUM_CHANNELS counts are accepted and one
            // more rejects the text.
            if (m.counts.size() > ZEL_SPECTRUM_CHANNELS) return std::nullopt;
        }
    }
    // The count is compared only when NPOINTS was given and is not zero.
    if (!format || !ended || m.counts.empty() || (npoints && npoints != m.counts.size())) return std::nullopt;
    return m;
}

}  // namespace zelctl
