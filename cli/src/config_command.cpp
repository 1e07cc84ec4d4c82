// `config get`, `config set FILE`, `config reset`: the server's whole
// configuration as one JSON document.
#include <cstdio>

#include "commands.h"
#include "output.h"
#include "record_exchange.h"

namespace zelctl {
namespace {

struct GetOptions {
    Target target;
    std::string out;
};

// The whole document is read and formatted before anything is written, so a failed read leaves an
// existing output file as it was.
int get_config(const GetOptions& o) {
    Session session(o.target);
    const std::string text = read_document(configuration_exchange()).dump(2) + "\n";
    // Only an empty path is handled here; a "-" goes on to write_text_file like any other path.
    if (o.out.empty())
        std::fputs(text.c_str(), stdout);
    else
        write_text_file(o.out, text);
    return exit_ok;
}

struct SetConfigOptions {
    Target target;
    SetOptions set;
};

// Opens no session itself, unlike the other two actions: the target is handed on with the options
// to set_document.
int set_config(const SetConfigOptions& o) { return set_document(configuration_exchange(), o.target, o.set); }

struct ResetOptions {
    Target target;
};

int reset_config(const ResetOptions& o) {
    // The session is not named again, but it must exist before the library call and stay until the
    // function returns.
    Session session(o.target);
    // A failure leaves by an exception here, so the message below is printed only after a
    // successful reset.
    expect_done("zel_reset_configuration", zel_reset_configuration(), "reset the configuration");
    std::printf("configuration reset\n");
    return exit_ok;
}

}  // namespace

void add_config(CLI::App& app, Runner& run) {
    CLI::App* config = app.add_subcommand("config", "Read, write or reset the server's configuration");
    // `config` has no action of its own. Without this rule, naming it alone would parse and leave
    // `run` unset.
    config->require_subcommand(1);

    CLI::App* get = config->add_subcommand("get", "Print the whole configuration as JSON");
    // Each subcommand has its own options object, shared with its callback, so it survives the end
    // of this function.
    auto g = std::make_shared<GetOptions>();
    add_target_options(*get, g->target);
    get->add_option("--out", g->out, "write it to this file instead (- for stdout)");
    on_chosen(*get, g, run, get_config);

    CLI::App* set = config->add_subcommand(
        "set", "Check a JSON file against the configuration record, show the changes, write it and read it back");
    auto s = std::make_shared<SetConfigOptions>();
    add_target_options(*set, s->target);
    set->add_option("FILE", s->set.file, "a document as `config get` prints it (keys left out are kept)")
        ->required();
    set->add_flag("--dry-run", s->set.dry_run, "show the changes and write nothing");
    on_chosen(*set, s, run, set_config);

    CLI::App* reset = config->add_subcommand("reset", "Reset the server's configuration to its defaults");
    auto r = std::make_shared<ResetOptions>();
    add_target_options(*reset, r->target);
    on_chosen(*reset, r, run, reset_config);
}

}  // namespace zelctl
