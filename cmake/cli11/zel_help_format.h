// CLI11's help, wrapped to 80 columns for zelctl and zel-sim: the
// descriptions of the program, its options and its subcommands break
// between words (those of options and subcommands go on under their
// column), so that --help reads whole in a terminal of 80 columns instead
// of breaking words at its edge.
#pragma once

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

namespace zel_help {

constexpr std::size_t kColumns = 80;

// `text` broken between words into lines of at most `width` characters
// (a longer word keeps a line of its own), each after the first starting
// with `indent` spaces; the text's own line breaks stay.
inline std::string wrap(const std::string& text, std::size_t width, std::size_t indent = 0) {
    std::string out, line;
    std::istringstream lines(text);
    std::string paragraph;
    bool first_line = true;
    auto end_line = [&] {
        if (!first_line) out += "\n" + std::string(indent, ' ');
        out += line;
        line.clear();
        first_line = false;
    };
    while (std::getline(lines, paragraph)) {
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            if (!line.empty() && line.size() + 1 + word.size() > width) end_line();
            line += (line.empty() ? "" : " ") + word;
        }
        end_line();
    }
    return out;
}

// CLI11 indents what follows a line break in a description under the
// description column; the formatter only breaks the lines.
class Formatter : public CLI::Formatter {
public:
    std::string make_option_desc(const CLI::Option* opt) const override {
        return wrap(opt->get_description(), kColumns - get_column_width());
    }
    std::string make_description(const CLI::App* app) const override {
        return wrap(CLI::Formatter::make_description(app), kColumns) + "\n";
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 wrap(sub->get_description(), kColumns - get_column_width()), get_column_width());
        return out.str();
    }
};

// Before the subcommands are added: they take their parent's formatter.
inline void wrap_help(CLI::App& app) { app.formatter(std::make_shared<Formatter>()); }

}  // namespace zel_help
