// What the subcommands share: where the server is, and where it calls back.
#include "commands.h"

namespace zelctl {

void add_target_options(CLI::App& sub, Target& target) {
    sub.add_option("--host", target.host, "the server's host")
        ->envname("ZEL_HOST")
        ->capture_default_str();
    sub.add_option("--port", target.port, "the server's port")
        ->envname("ZEL_PORT")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
}

void add_callback_options(CLI::App& sub, CallbackOptions& callback) {
    sub.add_option("--callback-host", callback.host,
                   "the address the server calls back (default: this machine's address on the route to the "
                   "server)");
    sub.add_option("--callback-port", callback.base,
                   "BASE: the library listens for notifications on BASE+1 (default: a free port)")
        ->check(CLI::Range(1, 65534));
}

}  // namespace zelctl
