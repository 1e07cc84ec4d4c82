// The simulator's own log: one line a message on stderr, with a verbosity
// that setLogLevel changes while it runs (0 errors only ... 3 debug).
#pragma once

#include <atomic>
#include <string>

namespace zelsim {

enum class Level : int { Error = 0, Warning = 1, Info = 2, Debug = 3 };

void set_log_level(int level);  // clamped to 0..3
int log_level();
void log(Level level, const std::string& message);

}  // namespace zelsim
