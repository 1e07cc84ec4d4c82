// zelctl: the analyser server from the command line, through the
// zel-dotnet library as any host uses it. Parses the arguments, runs the
// chosen subcommand, and turns a failure into one line on stderr and the
// documented exit status.
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <zel_help_format.h>

#ifdef _WIN32
#  include <windows.h>
#endif

#include "commands.h"
#include "failure.h"
#include "journal.h"

namespace {

// --host and --port may come before the subcommand too: they are moved
// behind the whole command line, where the chosen subcommand reads them.
std::vector<std::string> target_options_last(int argc, char** argv) {
    std::vector<std::string> head, moved;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--host" || a == "--port") && i + 1 < argc) {
            moved.push_back(a);
            moved.push_back(argv[++i]);
        } else if (a.rfind("--host=", 0) == 0 || a.rfind("--port=", 0) == 0) {
            moved.push_back(a);
        } else if (!a.empty() && a[0] == '-') {
            head.push_back(a);
        } else {
            break;  // the subcommand
        }
    }
    std::vector<std::string> out = head;
    for (; i < argc; ++i) out.emplace_back(argv[i]);
    out.insert(out.end(), moved.begin(), moved.end());
    return out;
}

std::string exit_code_help() {
    std::string text = "Exit status:\n";
    for (const zelctl::ExitCodeText& e : zelctl::kExitCodes) {
        char code[16];
        std::snprintf(code, sizeof code, "  %-4d ", e.code);
        text += code + zel_help::wrap(e.meaning, zel_help::kColumns - 7, 7) + "\n";
    }
    text += "\n" + zel_help::wrap("--host and --port (defaults 127.0.0.1 and 5000, or ZEL_HOST and ZEL_PORT) may "
                                  "come before or after the subcommand; every subcommand takes --help.",
                                  zel_help::kColumns);
    return text;
}

// A word where a subcommand is required that names none (a misspelt one,
// which CLI11 would report only as missing), as the message says it; empty
// when there is none.
std::string unknown_subcommand(const CLI::App& app, const std::vector<std::string>& args) {
    const CLI::App* at = &app;
    for (const std::string& a : args) {
        if (a.empty() || a[0] == '-') break;
        const auto named = [&](const CLI::App* sub) { return sub->check_name(a); };
        const std::vector<const CLI::App*> subs = at->get_subcommands(named);
        if (subs.empty()) {
            if (at->get_require_subcommand_min() == 0) break;
            return a + " is not a subcommand" + (at == &app ? std::string() : " of " + at->get_name());
        }
        at = subs.front();
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelctl;
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);  // the results' "±" and "mg/cm²" are UTF-8
#endif
    CLI::App app{"zelctl: drive the XRF analyser's measurement server through the zel-dotnet library", "zelctl"};
    zel_help::wrap_help(app);
    app.footer(exit_code_help());
    app.set_version_flag("--version", std::string("zelctl ") + ZELCTL_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    Runner run;
    add_info(app, run);
    add_config(app, run);
    add_measure(app, run);
    add_watch(app, run);
    add_measures(app, run);
    add_spectrum(app, run);
    add_control(app, run);
    add_check(app, run);
    add_report(app, run);

    remember_command_line(argc, argv);
    std::vector<std::string> args = target_options_last(argc, argv);
    const std::string unknown = unknown_subcommand(app, args);
    if (!unknown.empty()) {
        std::fprintf(stderr, "zelctl: %s (see zelctl --help)\n", unknown.c_str());
        return exit_usage;
    }
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::CallForVersion&) {
        std::printf("zelctl %s\n", ZELCTL_VERSION);
        return exit_ok;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::fprintf(stderr, "zelctl: %s (see zelctl --help)\n", e.what());
        return exit_usage;
    }
    if (!run) {
        std::fprintf(stderr, "zelctl: no command (see zelctl --help)\n");
        return exit_usage;
    }
    try {
        return run();
    } catch (const Failure& f) {
        std::fflush(stdout);
        std::fprintf(stderr, "zelctl: %s\n", f.what());
        return f.code;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "zelctl: %s\n", e.what());
        return exit_failed;
    }
}
