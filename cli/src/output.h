// Files and text output: whole files in and out (a failure is zelctl's
// file error, naming the path), and the aligned two-column table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record_json.h"

namespace zelctl {

std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& content);

// A JSON document's leaves as (key path, value) rows; texts unquoted. A
// list entry of a name and a value is one row under its name
// ("versions.server").
std::vector<std::pair<std::string, std::string>> leaf_rows(const json& document);
// Rows as two aligned columns, one row a line.
std::string aligned_table(const std::vector<std::pair<std::string, std::string>>& rows);

// Whether stdout (or stderr) is an interactive terminal.
bool is_terminal(bool err);

}  // namespace zelctl
