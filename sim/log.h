// The simulator's own log: one line a message on stderr, with a verbosity
// that setLogLevel changes while it runs (0 errors only ... 3 debug).
#pragma once

#include <atomic>
#include <string>

namespace zelsim {

enum class Level : int { Error = 0, Warning = 1, Info = 2, Debug = 3 };

void set_log_level(int level);  // clamped to 0..3
int log_level();
// Writes one line. Control characters in `message` are written escaped
// (\n as \x0a), so that no text can begin a line of its own, and a message
// is cut at 2000 bytes.
void log(Level level, const std::string& message);

// A text from a client as a log line shows it: at most 160 bytes, and the
// length when it was cut.
std::string shown(const std::string& text);

}  // namespace zelsim
