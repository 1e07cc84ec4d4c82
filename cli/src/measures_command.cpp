// `measures [--last N]`: the server's last measures, one row each, joined
// with the journal (a measure is the journal's entry of the same identifier
// and start), so that kinds and properties show; `spectrum ID`: one stored
// measure, its spectrum printed or saved.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "journal.h"
#include "measure_store.h"
#include "output.h"
#include "decisions.h"
#include "times.h"

namespace zelctl {
namespace {

struct MeasuresOptions {
    Target target;
    int last = 10;
    JsonStyle json_style;
    std::string csv;
    std::string journal;
};

// `entry` points into the journal vector and does not own it, so that vector must outlive the rows
// and must not grow or be reordered meanwhile.
struct Row {
    Measure measure;
    const JournalEntry* entry = nullptr;  // null when the journal does not know it
};

// The identifier alone does not decide: the start must match too, compared as the text iso_utc
// makes, and entries of kind "check" are passed over. The search runs from the back, so of several
// matches the one nearest the end of the journal wins.
const JournalEntry* entry_of(const std::vector<JournalEntry>& journal, const Measure& m) {
    const std::string start = iso_utc(m.information.startDate);
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
        if (it->id == m.id && it->start == start && it->kind != "check") return &*it;
    return nullptr;
}

std::string joined(const std::vector<std::string>& texts, const char* sep) {
    std::string out;
    // The separator depends on whether anything has been written yet, so empty texts at the front
    // leave no separator behind: "", "a", "b" gives "a, b" with ", ".
    for (const std::string& t : texts) out += (out.empty() ? "" : sep) + t;
    return out;
}

// A text cell. One that a spreadsheet would take for a formula (it starts
// with =, +, -, @, a tab or a carriage return) is kept as text by a leading
// apostrophe, so that a room or property name cannot run in the sheet.
std::string csv_field(const std::string& text) {
    const std::string cell = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos
                                 ? "'" + text
                                 : text;
    // Quoting is decided after the apostrophe has been added, and the quotes go around it. A cell
    // with a comma, quote or line break is wrapped and its inner quotes doubled, so a"b,c becomes
    // "a""b,c"; others go out as they are.
    if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The header fixes the column order: the eight measure columns come from the one snprintf below,
// the five journal columns from the list after it. A column added to one place must be added to
// the other at the same position.
std::string rows_csv(const std::vector<Row>& rows) {
    std::string out = "id,start,real_time_s,live_time_s,total_counts,value,sigma,decision,kind,room,component,"
                      "substrate,properties\n";
    char numbers[256];
    for (const Row& r : rows) {
        const Measure& m = r.measure;
        std::snprintf(numbers, sizeof numbers, "%d,%s,%.6g,%.6g,%lld,%.6g,%.6g,%s", static_cast<int>(m.id),
                      iso_utc(m.information.startDate).c_str(), seconds_of(m.information.duration),
                      seconds_of(m.information.liveTime), static_cast<long long>(total_counts(m.counts)),
                      m.detection.value, m.detection.sigma, decision_name(m.detection.decision));
        out += numbers;
        const JournalEntry* e = r.entry;
        // Without a journal entry the five fields are empty but their commas are still written, so
        // a row keeps its 13 columns. The properties share one cell, parted by semicolons so that
        // the separator itself does not force quoting.
        for (const std::string& field :
             {e ? e->kind : std::string(), e ? property_value(*e, "room") : std::string(),
              e ? property_value(*e, "component") : std::string(), e ? property_value(*e, "substrate") : std::string(),
              e ? joined(e->properties, ";") : std::string()})
            out += "," + csv_field(field);
        out += "\n";
    }
    return out;
}

// One row of the table. On a terminal narrower than the row (`width`
// columns; 0: any width), the lead and then the properties go on lines of
// their own, indented, each where the one before leaves no room.
std::string summary_row(const Row& r, int width) {
    const Measure& m = r.measure;
    char row[160];
    // The widths match the heading that list_measures prints. They pad but do not cut, so a longer
    // kind pushes the rest to the right; the buffer size is the limit.
    std::snprintf(row, sizeof row, "%8d  %s  %8.1f s  %10lld  %-14s", static_cast<int>(m.id),
                  iso_utc(m.information.startDate).c_str(), seconds_of(m.information.duration),
                  static_cast<long long>(total_counts(m.counts)), r.entry ? r.entry->kind.c_str() : "-");
    std::vector<std::string> parts = {detection_text(m.detection)};
    if (r.entry && !r.entry->properties.empty()) parts.push_back(joined(r.entry->properties, ", "));
    const std::string indent(10, ' ');
    // `out` collects the whole text, while `line` holds only the line being filled, since the
    // width test must not count the lines above it.
    std::string out = row, line = row;
    for (const std::string& part : parts) {
        // The lead part is 70 columns when nothing exceeds its field, so at width 80 a detection
        // text of more than 8 columns moves to the next line, where the indent leaves 70. A part
        // wider than that is still printed whole.
        if (width != 0 && text_columns(line + "  " + part) > width) {
            out += "\n" + indent + part;
            line = indent + part;
        } else {
            out += "  " + part;
            line += "  " + part;
        }
    }
    return out;
}

// The rows are gathered first, with one zel_get_measure call for each identifier, and then shown
// in one of three ways: JSON, CSV on stdout, or the table. A CSV file can accompany the JSON or
// the table.
int list_measures(const MeasuresOptions& o) {
    Session session(o.target);
    // Declared before the rows and const, because the rows keep pointers to its entries.
    const std::vector<JournalEntry> journal = journal_read(journal_path(o.journal));
    std::vector<Row> rows;
    for (int32_t id : last_identifiers(o.last)) {
        Row r{fetch_measure(id)};
        r.entry = entry_of(journal, r.measure);
        rows.push_back(std::move(r));
    }
    if (!o.csv.empty()) write_text_file(o.csv, rows_csv(rows));
    if (o.json_style.on()) {
        json list = json::array();
        for (const Row& r : rows) {
            json item = measure_json(r.measure, false);
            // The key is present only for a measure the journal knows, so a reader of the JSON has
            // to allow for its absence.
            if (r.entry) item["journal"] = json(*r.entry);
            list.push_back(item);
        }
        print_json(versioned({{"measures", list}}), o.json_style);
        return exit_ok;
    }
    // The CSV has already gone to stdout, and a table after it would spoil it for the program
    // reading it.
    if (o.csv == "-") return exit_ok;
    if (rows.empty()) {
        std::printf("no measures\n");
        return exit_ok;
    }
    std::printf("%8s  %-20s  %10s  %10s  %-14s  %s\n", "id", "start (UTC)", "duration", "counts", "kind", "lead");
    // Redirected output gets width 0, which turns wrapping off and keeps each measure on one line
    // for tools such as grep.
    const int width = is_terminal(false) ? terminal_columns(false) : 0;
    for (const Row& r : rows) std::printf("%s\n", summary_row(r, width).c_str());
    return exit_ok;
}

struct SpectrumOptions {
    Target target;
    int32_t id = 0;
    SaveOptions save;
    JsonStyle json_style;
};

// Files are saved before anything is printed, so a failed write ends the command before it can
// report them as saved. With neither JSON nor a file asked for, the spectrum itself is the output,
// as CSV.
int show_spectrum(const SpectrumOptions& o) {
    Session session(o.target);
    const Measure m = fetch_measure(o.id);
    save_measure(m, o.save, detection_settings());
    if (o.json_style.on()) {
        print_json(versioned(measure_json(m, true)), o.json_style);
    } else if (!saves_anything(o.save)) {
        std::fputs(spectrum_csv(m).c_str(), stdout);
    } else {
        std::printf("measure %d: %zu channels, %lld counts, lead %s%s\n", static_cast<int>(m.id), m.counts.size(),
                    static_cast<long long>(total_counts(m.counts)), detection_text(m.detection).c_str(),
                    saved_text(o.save).c_str());
    }
    return exit_ok;
}

}  // namespace

// CLI11 keeps references to the option fields and fills them while parsing, after this function
// has returned. The options therefore live in a shared_ptr, which on_chosen also receives for
// list_measures.
void add_measures(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand("measures", "List the server's last measures, with the journal's kinds and properties");
    auto o = std::make_shared<MeasuresOptions>();
    add_target_options(*sub, o->target);
    // The lower bound keeps a zero or negative count from reaching last_identifiers, which casts
    // it to an unsigned size.
    sub->add_option("--last", o->last, "how many")->check(whole_number_in(1, 100000))->capture_default_str();
    add_json_options(*sub, o->json_style, "a JSON document, newest first as the server gives them");
    sub->add_option("--csv", o->csv, "write the rows as CSV to this file (- for stdout)");
    add_journal_option(*sub, o->journal);
    on_chosen(*sub, o, run, list_measures);
}

// The options are shared for the same reason as in add_measures. ID is required, so the default of
// 0 in SpectrumOptions is not what gets fetched.
void add_spectrum(CLI::App& app, Runner& run) {
    CLI::App* sub = app.add_subcommand(
        "spectrum", "Fetch one stored measure: its spectrum as CSV on stdout, or saved with --csv/--msa/--svg");
    auto o = std::make_shared<SpectrumOptions>();
    add_target_options(*sub, o->target);
    sub->add_option("ID", o->id, "the measure's identifier")->required();
    add_save_options(*sub, o->save);
    add_json_options(*sub, o->json_style, "the whole measure as JSON, with its counts");
    on_chosen(*sub, o, run, show_spectrum);
}

}  // namespace zelctl
