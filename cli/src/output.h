// Files and text output: whole files in and out (a failure is zelctl's
// file error, naming the path), and the aligned two-column table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record_json.h"

namespace zelctl {

std::string read_text_file(const std::string& path);
// As read_text_file; a file larger than max_bytes is refused unread.
std::string read_text_file(const std::string& path, std::size_t max_bytes, const std::string& what);
void write_text_file(const std::string& path, const std::string& content);

// A JSON document's leaves as (key path, value) rows; texts unquoted. A
// list entry of a name and a value is one row under its name
// ("versions.server").
std::vector<std::pair<std::string, std::string>> leaf_rows(const json& document);
// A text made safe to stand in HTML or SVG markup, in text or in a quoted
// attribute (& < > " ' escaped).
std::string markup_escape(const std::string& text);

// Rows as two aligned columns, one row a line.
std::string aligned_table(const std::vector<std::pair<std::string, std::string>>& rows);

// zelctl's own JSON documents carry this "version"; a change that a
// script reading them would notice raises it.
constexpr int kJsonVersion = 1;

// --json (compact, one line) or --pretty (indented); either turns JSON on.
struct JsonStyle {
    bool compact = false;
    bool pretty = false;
    bool on() const { return compact || pretty; }
};
// An object with "version" first, then the document's keys.
json versioned(const json& document);
// The document on stdout in the chosen style, followed by a newline.
void print_json(const json& document, const JsonStyle& style);
std::string json_text(const json& document, const JsonStyle& style);

// Whether stdout (or stderr) is an interactive terminal.
bool is_terminal(bool err);
// The width of that terminal in columns (80 when it cannot be told).
int terminal_columns(bool err);
// Display columns of UTF-8 text: one a code point.
int text_columns(const std::string& text);

}  // namespace zelctl
