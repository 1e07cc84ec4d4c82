// `info`: the instrument characteristics as a table or JSON; `info set
// FILE`: the same document written back.
#include <cstdio>

#include "commands.h"
#include "output.h"
#include "record_exchange.h"

namespace zelctl {
namespace {

// Adds `info` and, nested in it, `info set`. For each, add_info creates an options object, binds
// the command-line options to its fields and gives it to on_chosen with the function to run. Both
// functions use characteristics_exchange, so what one shows is the document the other accepts.
struct InfoOptions {
    Target target;
    JsonStyle json_style;
};

int show_info(const InfoOptions& o) {
    // Opened before the document is read, and kept until the function returns.
    Session session(o.target);
    const json document = read_document(characteristics_exchange());
    if (o.json_style.on())
        print_json(document, o.json_style);
    else
        std::fputs(aligned_table(leaf_rows(document)).c_str(), stdout);
    return exit_ok;
}

struct InfoSetOptions {
    Target target;
    SetOptions set;
};

int set_info(const InfoSetOptions& o) { return set_document(characteristics_exchange(), o.target, o.set); }

}  // namespace

void add_info(CLI::App& app, Runner& run) {
    CLI::App* info = app.add_subcommand("info", "Show the instrument characteristics");
    // Held by shared_ptr because parsing fills these fields only after add_info has returned;
    // locals would be gone by then.
    auto o = std::make_shared<InfoOptions>();
    add_target_options(*info, o->target);
    add_json_options(*info, o->json_style, "print them as JSON (the form `info set` reads)");
    on_chosen(*info, o, run, show_info);

    CLI::App* set = info->add_subcommand("set", "Write the instrument characteristics from a JSON file");
    auto s = std::make_shared<InfoSetOptions>();
    add_target_options(*set, s->target);
    set->add_option("FILE", s->set.file, "a document as `info --json` prints it (keys left out are kept)")->required();
    set->add_flag("--dry-run", s->set.dry_run, "show the changes and write nothing");
    on_chosen(*set, s, run, set_info);
}

}  // namespace zelctl
