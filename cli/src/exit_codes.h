// zelctl's exit statuses, one table: the value, and what `zelctl --help`
// says of it.
#pragma once

namespace zelctl {

enum ExitCode : int {
    exit_ok = 0,
    exit_failed = 1,        // an export reported a failure or a refusal
    exit_usage = 2,         // bad arguments
    exit_connect = 3,       // zel_connect could not bind the server
    exit_file = 4,          // a file could not be read or written, or does not fit the record
    exit_observer = 5,      // the observer could not be registered
    exit_timeout = 6,       // no result within the time allowed
    exit_mismatch = 7,      // config set: the configuration read back differs
    exit_check_failed = 8,  // a calibration check or an accuracy check is outside its tolerance
    exit_interrupted = 130  // Ctrl-C (a measure is stopped and its result kept first)
};

struct ExitCodeText {
    int code;
    const char* meaning;
};

inline constexpr ExitCodeText kExitCodes[] = {
    {exit_ok, "success"},
    {exit_failed, "the library or the server reported a failure (the message names the export)"},
    {exit_usage, "bad arguments"},
    {exit_connect, "could not connect to the server"},
    {exit_file, "a file could not be read or written, or does not fit the record"},
    {exit_observer, "the notification observer could not be registered"},
    {exit_timeout, "no result from the server in the time allowed"},
    {exit_mismatch, "config set: the configuration read back is not the one written"},
    {exit_check_failed, "check, accuracy-check --wait: the reading is outside its tolerance (FAIL)"},
    {exit_interrupted, "interrupted (Ctrl-C)"},
};

}  // namespace zelctl
