// Every change is written before it is answered, so that what a client was
// told is stored survives a crash of the simulator right after.
#include "state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

#include "config_ranges.h"
#include "defaults.h"
#include "log.h"
#include "tuple_json.h"

using corvane::Tuple;

namespace zelsim {

namespace {

const char* const kCharacteristics = "characteristics";
const char* const kConfiguration = "configuration";
const char* const kSimulator = "simulator";

bool flush_to_disk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#if defined(_WIN32)
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

bool replace_file(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string temporary_beside(const std::string& path) {
#if defined(_WIN32)
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return path + ".tmp." + std::to_string(pid);
}

}  // namespace

bool write_atomically(const std::string& path, const std::string& text) {
    const std::string temporary = temporary_beside(path);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        log(Level::Error, "cannot write " + temporary + ": " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && flush_to_disk(f);
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || !replace_file(temporary, path)) {
        log(Level::Error, "cannot write " + path + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

State::State()
    : characteristics_(default_characteristics()),
      configuration_(default_configuration()),
      simulator_(default_simulator()) {}

void State::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A new file starts from the defaults.
        if (!write_atomically(path, Json{{kCharacteristics, to_json(characteristics_)},
                                         {kConfiguration, to_json(configuration_)},
                                         {kSimulator, to_json(simulator_)}}.dump(2) + "\n"))
            throw StateFileError(path + ": cannot be created");
        path_ = path;
        log(Level::Info, "state file " + path + " created from the defaults");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json j;
    try {
        j = Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        throw StateFileError(path + ": (top): not JSON: " + e.what());
    }
    if (!j.is_object()) throw StateFileError(path + ": (top): expected an object");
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
    std::lock_guard<std::mutex> g(lock_);
    characteristics_ = characteristics;
    configuration_ = configuration;
    simulator_ = simulator;
    path_ = path;
}

Tuple State::characteristics() const {
    std::lock_guard<std::mutex> g(lock_);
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
    return commit(characteristics_, default_configuration());
}

bool State::update_configuration(const std::function<void(Tuple&)>& change) {
    std::lock_guard<std::mutex> g(lock_);
    Tuple configuration(configuration_);
    change(configuration);
    return commit(characteristics_, configuration);
}

}  // namespace zelsim
