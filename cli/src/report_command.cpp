// `report [--since DATE] --html FILE`: the journal as one self-contained
// HTML page for an inspection's file: the readings grouped by room and
// component with their decisions coloured, the calibration checks,
// calibrations and accuracy checks with their times, and a small plot of
// every positive or inconclusive reading's spectrum, from the file the
// reading saved beside the journal, or else from the server that made it
// while it still keeps the measure. No scripts, no
// external references: the plots are inline SVG.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "commands.h"
#include "failure.h"
#include "journal.h"
#include "measure_store.h"
#include "output.h"
#include "times.h"

namespace zelctl {
namespace {

// Turns the journal into one HTML page. add_report binds the command line to a shared
// ReportOptions and hands it to write_report, which filters the entries by time, sorts them into
// readings and checks, builds the two parts as separate strings and writes the joined page in a
// single call at the end. spectrum_of supplies the plots, first from the saved file and then from
// the server. Failing to reach the server or to find a spectrum costs only plots, while a bad
// --since date stops the command before the journal is read.
struct ReportOptions {
    Target target;
    std::string since;
    std::string html;
    std::string journal;
    std::string title = "Lead paint inspection";
};

std::string esc(const std::string& s) { return markup_escape(s); }

// "1 check", "2 checks".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Formats that use fewer than three numbers are fine, since snprintf ignores surplus arguments.
// The text is cut at 95 characters, so formats must stay short.
std::string fmt(const char* format, double a, double b = 0, double c = 0) {
    char t[96];
    std::snprintf(t, sizeof t, format, a, b, c);
    return t;
}

// "2026-12-24" or "2026-12-24T08:00:00Z" as epoch seconds.
std::optional<int64_t> parse_since(const std::string& text) {
    // Ten characters means a date alone, which starts at midnight UTC: "2026-12-24" is parsed as
    // "2026-12-24T00:00:00Z". Any other length must be a full time by itself, and text that does
    // not parse gives no value.
    if (text.size() == 10) return parse_iso_utc(text + "T00:00:00Z");
    return parse_iso_utc(text);
}

// The escaped bytes are an em dash in UTF-8, which matches the charset the page declares.
std::string or_dash(const std::string& s) { return s.empty() ? "\xe2\x80\x94" : s; }

// Any code other than 0 and 1 counts as inconclusive. The three words are also class names in
// kStyle, so both must change together.
const char* decision_class(int32_t d) { return d == 0 ? "negative" : d == 1 ? "positive" : "inconclusive"; }

// The spectrum of a reading: the file saved beside the journal, or else the
// server's stored measure when the server still keeps that same measure.
std::optional<Measure> spectrum_of(const JournalEntry& e, const std::string& folder, bool connected,
                                   const std::string& server) {
    // The file name comes from the journal entry and is joined to the journal's folder. A name
    // containing ".." is not opened, and the reading is then looked for on the server.
    if (!e.spectrumFile.empty() && e.spectrumFile.find("..") == std::string::npos) {
        try {
            if (std::optional<Measure> m = read_msa(read_text_file(folder + e.spectrumFile))) {
                // The id, result and start time are taken from the journal entry, so the plot
                // agrees with the row it stands in. A start that does not parse becomes 0, the
                // epoch.
                m->id = e.id;
                m->detection = {e.value, e.sigma, e.decision};
                m->information.startDate = parse_iso_utc(e.start).value_or(0);
                return m;
            }
        } catch (const Failure&) {
            // gone or unreadable: the server may still have it
        }
    }
    // An id only has meaning on the server that issued it, so an entry from another server is not
    // looked up here. The comparison is of the exact host:port text, so the same machine under a
    // different host name does not match.
    if (!connected || e.server != server) return std::nullopt;
    auto record = std::make_unique<MeasureDetailRecord>();
    preset_channels(*record);
    if (!zel_get_measure(e.id, record.get())) return std::nullopt;
    Measure m = measure_from(e.id, *record);
    // A matching id is not enough, because the server may hold a different measure under it. The
    // start times must also agree, compared as text in the journal's form.
    if (iso_utc(m.information.startDate) != e.start) return std::nullopt;  // the server has moved on
    return m;
}

// The class names here are the ones write_report puts into its cells. The order of the media rules
// matters: print and windows up to 900px match both blocks, and the later one wins, giving plots
// of 150 by 75 instead of 240 by 120.
const char* kStyle = R"(body{font-family:"DejaVu Sans",Helvetica,Arial,sans-serif;margin:24px;color:#222}
h1{font-size:22px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 8px;border-bottom:1px solid #ccc}
h3{font-size:15px;margin:16px 0 6px;color:#444}p.meta{color:#555;margin:0 0 12px}
table{border-collapse:collapse;margin:0 0 10px;font-size:13px}th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;vertical-align:top}
th{background:#f0f0f0}td.time{white-space:nowrap}td.num{text-align:right;font-variant-numeric:tabular-nums}
td.negative,td.PASS{background:#d9f2dc;color:#14532d;font-weight:bold}
td.positive,td.FAIL{background:#f8d7da;color:#7f1d1d;font-weight:bold}
td.inconclusive{background:#fff3cd;color:#7c4a03;font-weight:bold}
.plot svg{width:360px;height:180px;display:block}.none{color:#777;font-style:italic}
@media print,(max-width:1200px){body{margin:12px}table{font-size:12px}th,td{padding:3px 5px}.plot svg{width:240px;height:120px}}
@media print,(max-width:900px){.plot svg{width:150px;height:75px}}
)";

int write_report(const ReportOptions& o) {
    std::optional<int64_t> since;
    if (!o.since.empty()) {
        since = parse_since(o.since);
        if (!since) throw Failure(exit_usage, "--since: expected a date YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, not " + o.since);
    }
    const std::string path = journal_path(o.journal);
    std::vector<JournalEntry> entries;
    for (JournalEntry& e : journal_read(path)) {
        const std::optional<int64_t> at = parse_iso_utc(e.recorded);
        // The bound is inclusive and applies to the time of recording, not the start of the
        // reading. An entry whose time cannot be parsed is dropped when --since is given and kept
        // otherwise.
        if (since && (!at || *at < *since)) continue;
        entries.push_back(std::move(e));
    }

    // The server is asked for the plots only; a report is written without it.
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(o.target);
    } catch (const Failure&) {
        std::fprintf(stderr, "zelctl: warning: %s:%d cannot be reached; plots come from the journal's spectra only\n",
                     o.target.host.c_str(), o.target.port);
    }
    // Built in the same host:port form that spectrum_of compares with the entry's server.
    const std::string server = o.target.host + ":" + std::to_string(o.target.port);
    // Asked for only once a session exists; without one the plots use the default settings.
    const DetectionSettings settings = session ? detection_settings() : DetectionSettings{};

    // Readings by room, then component; in the order they were made within.
    std::map<std::string, std::map<std::string, std::vector<const JournalEntry*>>> rooms;
    std::vector<const JournalEntry*> checks;
    // The groups and the check list hold pointers into entries, so that vector must not grow or be
    // reordered from here on. Entries of other kinds are passed over.
    for (const JournalEntry& e : entries) {
        if (e.kind == "measure")
            rooms[property_value(e, "room")][property_value(e, "component")].push_back(&e);
        else if (e.kind == "check" || e.kind == "calibration" || e.kind == "accuracy-check")
            checks.push_back(&e);
    }

    int readings = 0, positives = 0, plots = 0;
    std::string body;
    // The maps iterate in key order, so rooms and components come out sorted by their text, with
    // an empty name first and shown as a dash.
    for (const auto& [room, components] : rooms) {
        body += "<h2 class=\"room\">Room: " + esc(or_dash(room)) + "</h2>\n";
        for (const auto& [component, list] : components) {
            body += "<h3 class=\"component\">Component: " + esc(or_dash(component)) + "</h3>\n";
            body += "<table class=\"readings\"><tr><th>time (UTC)</th><th>measure</th><th>substrate</th>"
                    "<th>lead (mg/cm\xc2\xb2)</th><th>decision</th><th>threshold</th><th>live time</th>"
                    "<th>properties</th><th>spectrum</th></tr>\n";
            for (const JournalEntry* e : list) {
                ++readings;
                positives += e->decision == 1;
                std::string others;
                // Room and component are already headings and substrate has its own column, so
                // only the remaining texts are joined. With "room=Hall" and "note=north wall" the
                // cell reads "note=north wall".
                for (const std::string& p : e->properties)
                    if (p.rfind("room=", 0) != 0 && p.rfind("component=", 0) != 0 && p.rfind("substrate=", 0) != 0)
                        others += (others.empty() ? "" : ", ") + p;
                std::string plot = "<span class=\"none\">\xe2\x80\x94</span>";
                // A negative reading keeps the dash and causes no file read or server request.
                if (e->decision != 0) {
                    if (const std::optional<Measure> m = spectrum_of(*e, journal_folder(path), session != nullptr, server)) {
                        PlotOptions small;
                        small.small = true;
                        small.width = 360;
                        small.height = 180;
                        // The window comes from the settings obtained once above, not from the
                        // entry, so it is the same for each plot on the page.
                        const EnergyWindow w = decision_window(settings);
                        small.window_low_kev = w.low;
                        small.window_high_kev = w.high;
                        std::string svg = spectrum_svg(*m, small);
                        svg.erase(0, svg.find("<svg"));  // inline: no XML declaration
                        plot = "<div class=\"plot\">" + svg + "</div>";
                        ++plots;
                    } else {
                        plot = "<span class=\"none\">spectrum not kept</span>";
                    }
                }
                // Journal texts shown in the cells go through esc, while numbers are inserted
                // directly. The confidence is stored as a fraction: a threshold of 1 at 0.95 is
                // shown as "1.00 at 95%".
                body += "<tr class=\"reading\" data-id=\"" + std::to_string(e->id) + "\"><td class=\"time\">" + esc(e->start) +
                        "</td><td class=\"num\">" + std::to_string(e->id) + "</td><td>" +
                        esc(or_dash(property_value(*e, "substrate"))) + "</td><td class=\"num\">" +
                        fmt("%.3f \xc2\xb1 %.3f", e->value, e->sigma) + "</td><td class=\"" +
                        decision_class(e->decision) + "\">" + esc(e->decisionName) + "</td><td class=\"num\">" +
                        fmt("%.2f at %.0f%%", e->threshold, e->confidence * 100) + "</td><td class=\"num\">" +
                        fmt("%.1f s", e->liveTime) + "</td><td>" + esc(others) + "</td><td>" + plot +
                        "</td></tr>\n";
            }
            body += "</table>\n";
        }
    }
    if (readings == 0) body += "<p class=\"none\">No readings in the journal for this period.</p>\n";

    std::string cal = "<h2>Calibration checks</h2>\n";
    if (checks.empty()) {
        cal += "<p class=\"none\">No calibration checks in the journal for this period.</p>\n";
    } else {
        cal += "<table class=\"checks\"><tr><th>time (UTC)</th><th>kind</th><th>result</th><th>against</th>"
               "<th>verdict</th><th>measures</th></tr>\n";
        for (const JournalEntry* e : checks) {
            std::string result, against, verdict_cell = "<td>\xe2\x80\x94</td>", ids;
            // A calibration has no reference or verdict, so its "against" cell stays empty and the
            // verdict keeps its dash.
            if (e->kind == "calibration") {
                result = fmt("%.6g eV per channel, offset %.6g eV", e->evChannel, e->offset);
                ids = std::to_string(e->id);
            } else {
                result = fmt("%.3f mg/cm\xc2\xb2", e->mean);
                against = fmt("%.3f \xc2\xb1 %.3f", e->reference, e->tolerance);
                verdict_cell = "<td class=\"" + e->verdict + "\">" + esc(e->verdict) + "</td>";
                for (int32_t id : e->readings) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
                // An entry that lists no readings shows its own id instead, so the cell is not
                // left blank.
                if (ids.empty()) ids = std::to_string(e->id);
            }
            cal += "<tr class=\"check\"><td class=\"time\">" + esc(e->recorded) + "</td><td>" + esc(e->kind) + "</td><td>" +
                   esc(result) + "</td><td>" + esc(against) + "</td>" + verdict_cell + "<td>" + esc(ids) +
                   "</td></tr>\n";
        }
        cal += "</table>\n";
    }

    const std::string now = iso_utc(static_cast<int64_t>(std::time(nullptr)));
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + esc(o.title) +
                       "</title>\n<style>" + kStyle + "</style></head><body>\n";
    // The checks counted here include calibrations and accuracy checks, for example "3 readings (1
    // positive), 2 checks".
    const std::string counts = counted(static_cast<std::size_t>(readings), "reading", "readings") + " (" +
                               std::to_string(positives) + " positive), " + counted(checks.size(), "check", "checks");
    html += "<h1>" + esc(o.title) + "</h1>\n<p class=\"meta\">" + counts + "; written " + now + " from " + esc(path) + (o.since.empty() ? "" : ", since " + esc(o.since)) +
            "</p>\n";
    // The checks were built after the readings but are placed before them on the page.
    html += cal + "<h2>Readings</h2>\n" + body + "</body></html>\n";
    write_text_file(o.html, html);
    // On standard output the page stands alone; the summary goes beside it.
    std::fprintf(o.html == "-" ? stderr : stdout, "report of %s and %s (%s) written to %s\n",
                counted(static_cast<std::size_t>(readings), "reading", "readings").c_str(),
                counted(checks.size(), "check", "checks").c_str(),
                counted(static_cast<std::size_t>(plots), "spectrum", "spectra").c_str(), o.html.c_str());
    return exit_ok;
}

}  // namespace

void add_report(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("report", "Write the journal as one self-contained HTML page");
    // The options are bound by reference and filled when the command line is parsed, after this
    // function has returned. The shared pointer passed to on_chosen keeps them alive until then.
    auto o = std::make_shared<ReportOptions>();
    add_target_options(*sub, o->target);
    sub->add_option("--html", o->html, "the page to write (- for stdout)")->required();
    sub->add_option("--since", o->since, "only what was recorded from this date on (YYYY-MM-DD or ...THH:MM:SSZ)");
    sub->add_option("--title", o->title, "the page's title")->capture_default_str();
    add_journal_option(*sub, o->journal);
    on_chosen(*sub, o, run, write_report);
}

}  // namespace zelctl
