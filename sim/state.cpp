// Every change is written before it is answered, so that what a client was
// told is stored survives a crash of the simulator right after, and a loss
// of power: the file is flushed to disk before it is renamed, and the
// folder after. A file that exists but cannot be read is never taken for a
// missing one.
#include "state.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <signal.h>
#  include <unistd.h>
#endif

#include "config_ranges.h"
#include "defaults.h"
#include "log.h"
#include "tuple_json.h"

using corvane::Tuple;

namespace zelsim {

namespace {

// These names are the top-level keys of the state file and also the prefixes in its error
// messages. Since load refuses unknown keys, renaming one makes existing files unusable.
const char* const kCharacteristics = "characteristics";
const char* const kConfiguration = "configuration";
const char* const kSimulator = "simulator";

bool flush_to_disk(std::FILE* f) {
    // The C library's buffer must reach the system first; syncing the descriptor alone would miss
    // what is still held in the buffer.
    if (std::fflush(f) != 0) return false;
#if defined(_WIN32)
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

bool replace_file(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    // Replacing an existing target has to be asked for on Windows, while the POSIX rename below
    // does it by itself, atomically.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

unsigned long own_pid() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The temporary lies in the target's folder so that the rename stays within one file system. The
// process id keeps two simulators from writing the same temporary, and remove_stale_temporaries
// relies on this exact form.
std::string temporary_beside(const std::string& path) { return path + ".tmp." + std::to_string(own_pid()); }

// The folder of `path` and the name in it.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of("/\\");
    // "/tmp/a.json" gives "/tmp" and "a.json"; "/a.json" gives "/"; a bare "a.json" gives ".", so
    // that the folder can be opened in each case.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename itself reaches the disk only with its folder. Windows writes
// it through (MOVEFILE_WRITE_THROUGH).
bool flush_folder(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return true;
#else
    std::string folder, name;
    split_path(path, folder, name);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

bool process_alive(unsigned long pid) {
    if (pid == own_pid()) return false;  // a file of this process: none is being written yet
#if defined(_WIN32)
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return false;
    // A process handle is signalled once the process ends, so a wait of 0 that times out means it
    // is still running.
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    // For kill, 0 and negative numbers address process groups; a number over INT32_MAX would turn
    // negative in pid_t, so both are sorted out first.
    if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX)) return false;
    // Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but
    // belongs to another user, so it counts as alive.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Removes the temporary files that simulators killed while writing `path`
// left beside it ("<name>.tmp.<pid>" of a process that is gone).
void remove_stale_temporaries(const std::string& path) {
    std::string folder, name;
    split_path(path, folder, name);
    const std::string prefix = name + ".tmp.";
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    // Names are collected first and deleted after closedir, so the folder does not change while it
    // is being read.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        // Accepts the prefix followed by one to ten characters, since the largest 32-bit process
        // id, 4294967295, has ten digits. The next test requires them all to be digits, so
        // "a.json.tmp.old" is left alone.
        if (entry.compare(0, prefix.size(), prefix) != 0 || entry.size() == prefix.size() ||
            entry.size() > prefix.size() + 10)
            continue;
        const std::string digits = entry.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const unsigned long long pid = std::strtoull(digits.c_str(), nullptr, 10);
        // Ten digits can still exceed 32 bits, as 9999999999 does. No process has such an id, so
        // the file is stale; testing this first also avoids a cut-off value in the cast.
        if (pid > 0xffffffffULL || !process_alive(static_cast<unsigned long>(pid))) stale.push_back(entry);
    }
    closedir(d);
    for (const std::string& entry : stale) {
        const std::string file = folder + "/" + entry;
        if (std::remove(file.c_str()) == 0) log(Level::Info, "removed " + file + ", left by a simulator that ended");
    }
}

}  // namespace

// Writes and flushes a temporary, then renames it over the target, so a reader sees either the old
// text or the new. The temporary's name is fixed within a process, so writes of one path must not
// overlap; commit ensures this by running under the lock.
bool write_atomically(const std::string& path, const std::string& text) {
    const std::string temporary = temporary_beside(path);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        log(Level::Error, "cannot write " + temporary + ": " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && flush_to_disk(f);
    // Closed even after a failed write, so the handle is not leaked, and before the rename. An
    // error on closing counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || !replace_file(temporary, path)) {
        log(Level::Error, "cannot write " + path + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    // The new file is in place; only a loss of power could still undo it.
    if (!flush_folder(path)) log(Level::Error, "cannot flush the folder of " + path + ": " + std::strerror(errno));
    // Still true when only the folder flush failed: the new text is already in place, and
    // answering false would make commit keep the old values in memory against the new file.
    return true;
}

// Without a later load, path_ stays empty and the state lives in memory only, starting from the
// defaults.
State::State()
    : characteristics_(default_characteristics()),
      configuration_(default_configuration()),
      simulator_(default_simulator()) {}

void State::load(const std::string& path) {
    remove_stale_temporaries(path);
    // The stream itself does not say why opening failed, so errno is cleared to make sure that
    // what is read below comes from this attempt. Only ENOENT passes for a missing file.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in && errno != ENOENT) {
        // There, but not for this process to read: never replaced by the defaults.
        throw StateFileError(path + ": cannot be read: " + std::strerror(errno != 0 ? errno : EIO));
    }
    if (!in) {
        // A new file starts from the defaults.
        if (!write_atomically(path, Json{{kCharacteristics, to_json(characteristics_)},
                                         {kConfiguration, to_json(configuration_)},
                                         {kSimulator, to_json(simulator_)}}.dump(2) + "\n"))
            throw StateFileError(path + ": cannot be created");
        // Set only once the file exists, as a path_ that is not empty makes commit write there.
        path_ = path;
        log(Level::Info, "state file " + path + " created from the defaults");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw StateFileError(path + ": cannot be read: " + std::strerror(errno != 0 ? errno : EIO));
    Json j;
    try {
        j = Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        throw StateFileError(path + ": (top): not JSON: " + e.what());
    }
    if (!j.is_object()) throw StateFileError(path + ": (top): expected an object");
    // Everything is read into locals that begin as the defaults: a section the file lacks keeps
    // them, and an error in a later section leaves the members as they were.
    Tuple characteristics = default_characteristics(), configuration = default_configuration();
    Tuple simulator = default_simulator();
    try {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == kCharacteristics)
                characteristics = from_json(it.value(), default_characteristics(), kCharacteristics);
            else if (it.key() == kConfiguration)
                configuration = from_json(it.value(), default_configuration(), kConfiguration);
            else if (it.key() == kSimulator)
                simulator = from_json(it.value(), default_simulator(), kSimulator);
            else
                throw SchemaError(it.key(), "unknown key");
        }
        check_ranges(characteristics, kCharacteristics, kCharacteristics);
        check_ranges(configuration, kConfiguration, kConfiguration);
        check_ranges(simulator, kSimulator, kSimulator);
    } catch (const SchemaError& e) {
        throw StateFileError(path + ": " + e.key + ": " + e.what());
    }
    // The lock is needed only for taking over the checked values, not while the file is read and
    // parsed.
    std::lock_guard<std::mutex> g(lock_);
    characteristics_ = characteristics;
    configuration_ = configuration;
    simulator_ = simulator;
    path_ = path;
}

Tuple State::characteristics() const {
    std::lock_guard<std::mutex> g(lock_);
    // The copy is made before the lock is released, so the caller holds a snapshot that later
    // changes do not touch.
    return characteristics_;
}

Tuple State::configuration() const {
    std::lock_guard<std::mutex> g(lock_);
    return configuration_;
}

Tuple State::simulator() const {
    std::lock_guard<std::mutex> g(lock_);
    return simulator_;
}

// Writes first and changes the members only on success, so memory never runs ahead of the file.
// The whole file is rewritten each time, so the section that did not change, and the simulator's,
// must be passed along as well. With an empty path_ only the members change.
bool State::commit(const Tuple& characteristics, const Tuple& configuration) {
    // Called with the lock held.
    if (!path_.empty() &&
        !write_atomically(path_, Json{{kCharacteristics, to_json(characteristics)},
                                      {kConfiguration, to_json(configuration)},
                                      {kSimulator, to_json(simulator_)}}.dump(2) + "\n"))
        return false;
    characteristics_ = characteristics;
    configuration_ = configuration;
    return true;
}

bool State::set_characteristics(const Tuple& incoming) {
    std::lock_guard<std::mutex> g(lock_);
    // The lock spans merge, check and commit, so two clients setting different fields cannot lose
    // each other's change. check_ranges raises before commit, leaving both file and members alone.
    const Tuple merged = merge(characteristics_, incoming, default_characteristics());
    check_ranges(merged, kCharacteristics);
    return commit(merged, configuration_);
}

bool State::set_configuration(const Tuple& incoming) {
    std::lock_guard<std::mutex> g(lock_);
    const Tuple merged = merge(configuration_, incoming, default_configuration());
    check_ranges(merged, kConfiguration);
    return commit(characteristics_, merged);
}

bool State::reset_configuration() {
    std::lock_guard<std::mutex> g(lock_);
    // Only the configuration returns to its defaults; the current characteristics are written back
    // unchanged.
    return commit(characteristics_, default_configuration());
}

bool State::update_configuration(const std::function<void(Tuple&)>& change) {
    std::lock_guard<std::mutex> g(lock_);
    // The change works on a copy, so a failed write or an exception from it leaves the
    // configuration as it was. It runs with the lock held and must not call the methods of this
    // State, since std::mutex is not recursive and the call would deadlock.
    Tuple configuration(configuration_);
    change(configuration);
    return commit(characteristics_, configuration);
}

}  // namespace zelsim
