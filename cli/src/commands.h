// The subcommands. Each add_* declares one (or a group) on the parser and
// sets `run` to what it does when it is the one chosen; `run` returns the
// exit status or throws Failure.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "exit_codes.h"
#include "output.h"
#include "session.h"

namespace zelctl {

using Runner = std::function<int()>;

// --host and --port (also ZEL_HOST and ZEL_PORT) on a subcommand.
void add_target_options(CLI::App& sub, Target& target);

// Where the server sends notifications: --callback-host and
// --callback-port (see Session::register_observer).
struct CallbackOptions {
    std::string host;
    int base = 0;
};
void add_callback_options(CLI::App& sub, CallbackOptions& callback);

// --json and --pretty.
void add_json_options(CLI::App& sub, JsonStyle& style, const std::string& what);
// --timeout SECONDS: how long a run may send nothing.
void add_timeout_option(CLI::App& sub, double& seconds);
// --journal FILE (also ZELCTL_JOURNAL).
void add_journal_option(CLI::App& sub, std::string& path);

// Range checks whose messages say in words what is wanted:
// "--timeout: must be a number of seconds above 0, not -1".
CLI::Validator seconds_above_zero();
CLI::Validator whole_number_in(long long low, long long high);
CLI::Validator number_in(double low, double high, const std::string& unit);
// Binds a subcommand to its options (kept alive by the subcommand) and to
// what it does with them.
template <typename Options>
void on_chosen(CLI::App& sub, std::shared_ptr<Options> options, Runner& run, int (*action)(const Options&)) {
    CLI::App* self = &sub;
    sub.callback([self, options, &run, action] {
        if (!self->get_subcommands().empty()) return;  // a subcommand of this one was chosen
        run = [options, action] { return action(*options); };
    });
}

void add_info(CLI::App& app, Runner& run);
void add_config(CLI::App& app, Runner& run);
void add_measure(CLI::App& app, Runner& run);
void add_watch(CLI::App& app, Runner& run);
void add_measures(CLI::App& app, Runner& run);
void add_spectrum(CLI::App& app, Runner& run);
void add_control(CLI::App& app, Runner& run);
void add_check(CLI::App& app, Runner& run);
void add_report(CLI::App& app, Runner& run);

}  // namespace zelctl
