// The instrument's characteristics and configuration: built-in defaults,
// or a state file that every change is written back to.
//
// The file is a JSON object {"characteristics": {...}, "configuration":
// {...}} in the forms of tuple_json.h; keys it lacks take the defaults. It
// is replaced atomically: a temporary file in the same folder, flushed to
// disk, then renamed over the old one.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include <corvane/corvane.h>

namespace zelsim {

// A state file that cannot be used: the file, the key and what is wrong.
struct StateFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class State {
public:
    State();
    // Loads `path` (creating it from the defaults when it does not exist);
    // raises StateFileError and leaves the file untouched when it is broken.
    void load(const std::string& path);

    corvane::Tuple characteristics() const;
    corvane::Tuple configuration() const;
    // The simulator's own settings ("simulator" in the file): the decision
    // rule. Set in the file only.
    corvane::Tuple simulator() const;

    // Merge what a client sent (tuple_json.h) and write the file. Raise
    // SchemaError for a field of the wrong type or a value out of its range
    // (config_ranges.h); answer false, with the
    // state unchanged, when the file cannot be written.
    bool set_characteristics(const corvane::Tuple& incoming);
    bool set_configuration(const corvane::Tuple& incoming);
    bool reset_configuration();
    // Changes the configuration in place with `change`, under the state's
    // lock, so that a client's set cannot fall between reading and writing.
    bool update_configuration(const std::function<void(corvane::Tuple&)>& change);

private:
    bool commit(const corvane::Tuple& characteristics, const corvane::Tuple& configuration);

    mutable std::mutex lock_;
    corvane::Tuple characteristics_;
    corvane::Tuple configuration_;
    corvane::Tuple simulator_;
    std::string path_;
};

// Writes `text` to `path` atomically; false (and `path` untouched) on failure.
bool write_atomically(const std::string& path, const std::string& text);

}  // namespace zelsim
