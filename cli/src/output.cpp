// Binary-mode file I/O, so that Windows writes the same bytes as Linux.
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#  include <io.h>
#  include <windows.h>
#  define zel_isatty _isatty
#else
#  include <sys/ioctl.h>
#  include <unistd.h>
#  define zel_isatty isatty
#endif

#include "failure.h"

namespace zelctl {
namespace {

// An entry of two fields whose first is a non-empty text, such as a
// component and its version: shown as one row under that text.
bool is_named_value(const json& entry) {
    // The size test comes before the iterators are used: with exactly two fields, both begin() and
    // the one after it can be read. The second value may be null or a scalar but not a list or
    // object, since it has to fit one row.
    return entry.is_object() && entry.size() == 2 && entry.begin()->is_string() &&
           !entry.begin()->get<std::string>().empty() && !std::next(entry.begin())->is_structured();
}

// Walks the document depth first and extends the path at each step: {"a":{"b":[1,2]}} gives the
// rows a.b[0] = 1 and a.b[1] = 2. An empty list still gets a row, "(none)", whereas an empty
// object adds none.
void rows_of(const json& v, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            rows_of(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
    } else if (v.is_array()) {
        if (v.empty()) out.emplace_back(path, "(none)");
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (is_named_value(v[i])) {
                auto it = v[i].begin();
                const std::string name = it->get<std::string>();
                // For {"component":"server","version":"1.2"} in the list "versions", this yields
                // the row versions.server = 1.2, where the index form would have needed two rows.
                rows_of(*std::next(it), path + "." + name, out);
            } else {
                rows_of(v[i], path + "[" + std::to_string(i) + "]", out);
            }
        }
    } else {
        out.emplace_back(path, v.is_string() ? v.get<std::string>() : v.dump());
    }
}

}  // namespace

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(exit_file, "could not read " + path + ": " + std::strerror(errno));
    std::ostringstream content;
    // An empty file inserts nothing and sets the failbit of `content`, which does no harm here:
    // str() still returns the empty text.
    content << in.rdbuf();
    return content.str();
}

std::string read_text_file(const std::string& path, std::size_t max_bytes, const std::string& what) {
    // Opening at the end lets tellg give the size before any content is read. A file of exactly
    // max_bytes is accepted.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw Failure(exit_file, "could not read " + path + ": " + std::strerror(errno));
    const std::streamoff size = in.tellg();
    if (size > static_cast<std::streamoff>(max_bytes))
        throw Failure(exit_file, path + ": " + std::to_string(static_cast<long long>(size)) +
                                     " bytes, more than the " + std::to_string(max_bytes) + " " + what +
                                     " may have (nothing was sent)");
    // The stream still stands at the end; without this the copy below would be empty.
    in.seekg(0);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_text_file(const std::string& path, const std::string& content) {
    if (path == "-") {  // standard output, as for any tool that takes a file name
        // The flush is part of the check, because buffered output may fail only when it is really
        // written.
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0)
            throw Failure(exit_file, std::string("could not write to standard output: ") + std::strerror(errno));
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing writes out what is still buffered, so a full disk may show only here; that is why
    // the stream is tested after it. A file that could not be opened skips both steps and ends in
    // the same error.
    if (out) out.close();
    if (!out) throw Failure(exit_file, "could not write " + path + ": " + std::strerror(errno));
}

std::vector<std::pair<std::string, std::string>> leaf_rows(const json& document) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows_of(document, "", rows);
    return rows;
}

// Widths are counted in columns, not bytes, so non-ASCII keys line up too. The widest key gets two
// spaces after it: with keys "a" and "abc" the first gets 3 - 1 + 2 = 4. The subtraction cannot go
// below zero, as `width` is the maximum over the same rows.
std::string aligned_table(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, static_cast<std::size_t>(text_columns(r.first)));
    std::string out;
    for (const auto& r : rows)
        out += r.first + std::string(width - static_cast<std::size_t>(text_columns(r.first)) + 2, ' ') + r.second + "\n";
    return out;
}

// The document must be an object, since its entries are copied by key. A "version" key of its own
// would replace kJsonVersion, so that name is taken.
json versioned(const json& document) {
    json out = {{"version", kJsonVersion}};
    for (auto it = document.begin(); it != document.end(); ++it) out[it.key()] = it.value();
    return out;
}

std::string json_text(const json& document, const JsonStyle& style) {
    // An indent of -1 means one line, and pretty wins when both styles are set. Bytes that are not
    // valid UTF-8 are replaced, where the default handler would throw.
    return document.dump(style.pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

void print_json(const json& document, const JsonStyle& style) {
    std::printf("%s\n", json_text(document, style).c_str());
}

int text_columns(const std::string& s) {
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The sign ± is C2 B1: C2
    // counts, B1 does not, so it makes one column.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool is_terminal(bool err) { return zel_isatty(err ? 2 : 1) != 0; }

int terminal_columns(bool err) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size {};
    // A terminal may report zero columns when its size is unknown; the default below then applies.
    if (ioctl(err ? 2 : 1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

std::string markup_escape(const std::string& text) {
    std::string out;
    // Each character is replaced once in a single pass, so the & of an inserted entity is not
    // escaped again. The bytes of multi-byte UTF-8 characters match no case and pass unchanged.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace zelctl
