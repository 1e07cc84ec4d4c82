// The journal file. A line is appended with one write() on a descriptor
// opened for appending, so that concurrent zelctl processes never
// interleave their lines, and flushed to disk before the command reports the
// reading; nothing ever rewrites or truncates the file.
#include "journal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#  include <direct.h>
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "failure.h"

namespace zelctl {
namespace {

// The entry's fields, once: both conversions below are generated from it.
#define ZEL_JOURNAL_FIELDS                                                                                         \
    format, recorded, kind, id, start, liveTime, realTime, value, sigma, decision, decisionName, threshold,       \
        confidence, sampleType, properties, commandLine, server, verdict, reference, tolerance, mean, readings, \
        evChannel, offset, spectrumFile

// A function-local static, built on first use; remember_command_line fills it and command_line
// reads it.
std::vector<std::string>& stored_command_line() {
    static std::vector<std::string> line;
    return line;
}

// An unset variable and an empty one look the same to callers, so both fall through to the next
// choice in journal_path.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

#ifdef _WIN32
constexpr char kSep = '\\';
int make_dir(const std::string& p) { return _mkdir(p.c_str()); }
#else
constexpr char kSep = '/';
int make_dir(const std::string& p) { return mkdir(p.c_str(), 0755); }
#endif

// Creates every missing folder above `file`.
void make_parents(const std::string& file) {
    // Starts at 1 so that the root of an absolute path is not created. For "/a/b/j.jsonl" it makes
    // "/a", then "/a/b"; the last part has no separator after it and is left alone.
    for (std::size_t i = 1; i < file.size(); ++i) {
        if (file[i] != '/' && file[i] != kSep) continue;
        const std::string dir = file.substr(0, i);
        if (dir.size() == 2 && dir[1] == ':') continue;  // a drive
        // An existing folder is the usual case, and another process may create it at the same
        // moment, so EEXIST is no failure.
        if (make_dir(dir) != 0 && errno != EEXIST)
            throw Failure(exit_file, "could not create the journal's folder " + dir + ": " + std::strerror(errno));
    }
}

int open_for_append(const std::string& path) {
#ifdef _WIN32
    // _O_BINARY keeps the ending "\n" from being written as two bytes, which would also upset the
    // length comparison's meaning.
    return _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_APPEND makes the system place each write at the current end of the file, even when another
    // process has just added a line.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
}

// The reason is taken from errno, so a caller must keep the failing call's value intact until it
// gets here.
[[noreturn]] void journal_failure(const std::string& path, const char* what) {
    throw Failure(exit_file, std::string("could not ") + what + " the journal " + path + ": " +
                                 (errno != 0 ? std::strerror(errno) : "unknown error"));
}

}  // namespace

void make_parent_folders(const std::string& file) { make_parents(file); }

// The parameter names are fixed by the library's macros, whose expansion refers to them; renaming
// them breaks the build.
void to_json(nlohmann::ordered_json& nlohmann_json_j, const JournalEntry& nlohmann_json_t) {
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, ZEL_JOURNAL_FIELDS))
}

void from_json(const nlohmann::ordered_json& nlohmann_json_j, JournalEntry& nlohmann_json_t) {
    // Supplies the value for any key that a line lacks, so lines written before a field was added
    // still load. A line without a format key thus counts as the current format.
    const JournalEntry nlohmann_json_default_obj;
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, ZEL_JOURNAL_FIELDS))
}

std::string property_value(const JournalEntry& e, const std::string& name) {
    // The "=" belongs to the prefix, so "room" does not match "roommate=x". The first match wins
    // when a name occurs twice.
    const std::string prefix = name + "=";
    for (const std::string& p : e.properties)
        if (p.compare(0, prefix.size(), prefix) == 0) return p.substr(prefix.size());
    return "";
}

std::string journal_path(const std::string& option) {
    if (!option.empty()) return option;
    if (!env("ZELCTL_JOURNAL").empty()) return env("ZELCTL_JOURNAL");
#ifdef _WIN32
    std::string base = env("LOCALAPPDATA");
    if (base.empty()) base = env("USERPROFILE") + "\\AppData\\Local";
    return base + "\\zelctl\\journal.jsonl";
#else
    std::string base = env("XDG_DATA_HOME");
    // The XDG rules have a relative path ignored, so it is treated as if unset.
    if (base.empty() || base[0] != '/') base = env("HOME") + "/.local/share";
    return base + "/zelctl/journal.jsonl";
#endif
}

void journal_check_writable(const std::string& path) {
    make_parents(path);
    // Opening is the test itself, and it leaves an empty file behind when there was none.
    const int fd = open_for_append(path);
    if (fd < 0) journal_failure(path, "open");
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

void journal_append(const std::string& path, const JournalEntry& entry) {
    nlohmann::ordered_json j = entry;
    // Without indentation the dump has no line breaks, and those inside strings are escaped, so
    // one entry is one line. The replace handler substitutes bytes that are not valid UTF-8, as a
    // command-line argument may hold, where the default would throw.
    const std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    make_parents(path);
    const int fd = open_for_append(path);
    if (fd < 0) journal_failure(path, "open");
#ifdef _WIN32
    const int n = _write(fd, line.data(), static_cast<unsigned>(line.size()));
    const bool synced = n == static_cast<int>(line.size()) && _commit(fd) == 0;
    const int saved = errno;
    _close(fd);
#else
    const ssize_t n = write(fd, line.data(), line.size());
    // A partial write counts as a failure, and the flush is then not tried.
    const bool synced = n == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    // close may overwrite errno, so the value is saved before it and put back for the message.
    const int saved = errno;
    close(fd);
#endif
    errno = saved;
    if (!synced) journal_failure(path, "append to");
}

std::vector<JournalEntry> journal_read(const std::string& path) {
    std::vector<JournalEntry> entries;
#ifdef _WIN32
    struct _stat info;
    if (_stat(path.c_str(), &info) != 0 && errno == ENOENT) return entries;
#else
    struct stat info;
    // Only a missing file gives an empty journal; another error goes on to the open below, which
    // reports it.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return entries;
#endif
    // Cleared so that a failed open cannot be reported with the reason of an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) journal_failure(path, "read");
    std::string line;
    while (std::getline(in, line)) {
        // The try stands inside the loop, so a bad line costs only itself. A field of the wrong
        // type throws from get and is skipped in the same way.
        try {
            const auto j = nlohmann::ordered_json::parse(line);
            JournalEntry e = j.get<JournalEntry>();
            if (e.format == kJournalFormat) entries.push_back(std::move(e));
        } catch (const nlohmann::ordered_json::exception&) {
            // a line cut short by a crash, or not ours
        }
    }
    return entries;
}

std::string journal_folder(const std::string& journal) {
    // Windows paths may use either separator. "/a/j.jsonl" gives "/a/", and a bare file name gives
    // an empty string.
    const std::size_t slash = journal.find_last_of(kSep == '/' ? "/" : "/\\");
    return slash == std::string::npos ? std::string() : journal.substr(0, slash + 1);
}

void remember_command_line(int argc, char** argv) {
    // Appends without clearing, so a second call would store the arguments twice. The program name
    // is included.
    for (int i = 0; i < argc; ++i) stored_command_line().emplace_back(argv[i]);
}

const std::vector<std::string>& command_line() { return stored_command_line(); }

}  // namespace zelctl
