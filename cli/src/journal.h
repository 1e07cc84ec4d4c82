// The journal: one JSON line for every reading zelctl makes (measures,
// calibration checks and their readings, calibrations, accuracy checks),
// appended whole with a single write and flushed to disk, never rewritten.
// Its default place is the platform's per-user data folder
// ($XDG_DATA_HOME/zelctl or ~/.local/share/zelctl on Linux,
// %LOCALAPPDATA%\zelctl on Windows); --journal or ZELCTL_JOURNAL name
// another file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelctl {

// The journal's own format; a reader skips lines of a newer one it does not know.
constexpr int kJournalFormat = 1;

struct JournalEntry {
    int format = kJournalFormat;
    std::string recorded;  // when the line was written, ISO 8601 UTC
    std::string kind;      // "measure", "check-reading", "check", "calibration", "accuracy-check"
    int32_t id = 0;        // the stored measure's identifier (0 for a check's verdict)
    std::string start;     // the spectrum's start, ISO 8601 UTC
    double liveTime = 0;   // seconds
    double realTime = 0;
    double value = 0;  // mg/cm²
    double sigma = 0;
    int32_t decision = 2;      // -1 for a check's verdict, which decides no lead
    std::string decisionName;  // empty for a check's verdict
    double threshold = 0;
    double confidence = 0;
    int32_t sampleType = 0;
    std::vector<std::string> properties;
    std::vector<std::string> commandLine;
    std::string server;  // host:port
    // A calibration check's verdict: the readings' mean against reference +- tolerance.
    std::string verdict;  // "PASS", "FAIL" or empty
    double reference = 0;
    double tolerance = 0;
    double mean = 0;
    std::vector<int32_t> readings;  // the readings' identifiers
    // A calibration's new energy scale.
    double evChannel = 0;
    double offset = 0;
    // The reading's spectrum as EMSA/MAS text beside the journal
    // ("spectra/20260301T080000Z-12.msa", relative to the journal's folder),
    // so that a report still plots it when the server no longer keeps it.
    std::string spectrumFile;
};

void to_json(nlohmann::ordered_json& j, const JournalEntry& e);
void from_json(const nlohmann::ordered_json& j, JournalEntry& e);

// A property's value ("room=Kitchen" -> "Kitchen" for "room"); empty when absent.
std::string property_value(const JournalEntry& e, const std::string& name);

// The journal file: the option, else ZELCTL_JOURNAL, else the default place.
std::string journal_path(const std::string& option);

// Checks that the journal can be appended to (creating its folder), so that
// a reading is not made whose record would be lost. Throws Failure (exit 4).
void journal_check_writable(const std::string& path);
// Appends one line: one write of the whole line at the end of the file,
// then a flush to disk. Throws Failure (exit 4).
void journal_append(const std::string& path, const JournalEntry& entry);
// Every entry, oldest first; a line that does not parse (a write cut short
// by a crash) or of an unknown format is skipped. A missing file is empty.
std::vector<JournalEntry> journal_read(const std::string& path);

// The journal's folder, with its separator ("/home/i/.local/share/zelctl/").
std::string journal_folder(const std::string& journal);

// Creates every missing folder above `file`; Failure (exit 4) when one cannot be.
void make_parent_folders(const std::string& file);

// The command line as given, for the journal.
void remember_command_line(int argc, char** argv);
const std::vector<std::string>& command_line();

}  // namespace zelctl
