// Both whole records through one flow; the exports differ only in the
// record type, which the table entries below hide behind void pointers.
#include "record_exchange.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "failure.h"
#include "output.h"
#include "session.h"

namespace zelctl {
namespace {

// A zeroed record on the heap: text pointers null, lists empty.
std::unique_ptr<unsigned char[]> blank(const RecordExchange& exchange) {
    // The empty parentheses zero the block, which is what makes an unfilled record readable as one
    // with null texts and empty lists. An unsigned char array from new is aligned for the doubles
    // and pointers the record holds. Deleting it does not free the texts it points to.
    return std::unique_ptr<unsigned char[]>(new unsigned char[exchange.size]());
}

// A record document is a few kilobytes; this leaves room for every list
// the record holds at its longest, and refuses a file that could only fail
// on the wire.
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

// Parses the file, refusing a key given twice in one object (which JSON
// parsers resolve differently, so that the value sent would be a guess) and
// a number no double holds.
json parse_file(const std::string& path, const std::string& content) {
    struct Level {
        std::vector<std::string> keys;
        std::string name;
    };
    // One level for each object still open, innermost last; the top object has an empty name,
    // which where() skips.
    std::vector<Level> levels;
    std::string pending;  // the key whose value comes next
    std::string duplicate;
    auto where = [&levels](const std::string& key) {
        std::string p;
        for (const Level& l : levels)
            if (!l.name.empty()) p += l.name + ".";
        return p + key;
    };
    // The parser calls this as it reads, while both copies of a repeated key are still visible;
    // the finished document could not show that there had been two.
    json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                levels.push_back({{}, pending});
                pending.clear();
                break;
            case json::parse_event_t::object_end:
                if (!levels.empty()) levels.pop_back();
                break;
            case json::parse_event_t::key: {
                const std::string key = parsed.get<std::string>();
                std::vector<std::string>& seen = levels.back().keys;
                // Only the first repeated key is kept, so the message names the earliest one in
                // the file.
                if (duplicate.empty() && std::find(seen.begin(), seen.end(), key) != seen.end())
                    duplicate = where(key);
                seen.push_back(key);
                pending = key;
                break;
            }
            case json::parse_event_t::array_start: pending += "[]"; break;
            default: break;
        }
        // True keeps the value in the document; the callback only watches.
        return true;
    };
    json document;
    try {
        document = json::parse(content, track);
    } catch (const json::exception& e) {
        throw Failure(exit_file, path + ": not a JSON document: " + e.what() + " (nothing was sent)");
    }
    if (!duplicate.empty())
        throw Failure(exit_file, path + ": " + duplicate + ": the key is given twice (nothing was sent)");
    return document;
}

}  // namespace

const RecordExchange& configuration_exchange() {
    // Built on the first call and shared afterwards. The lambdas capture nothing, so they convert
    // to the plain function pointers of the struct; each casts back to the very type whose sizeof
    // is given above it.
    static const RecordExchange exchange{
        "configuration",
        configuration_layout,
        sizeof(InstrumentConfigurationRecord),
        "zel_get_configuration",
        [](void* r) { return zel_get_configuration(static_cast<InstrumentConfigurationRecord*>(r)); },
        "zel_set_configuration",
        [](const void* r) { return zel_set_configuration(*static_cast<const InstrumentConfigurationRecord*>(r)); },
    };
    return exchange;
}

const RecordExchange& characteristics_exchange() {
    static const RecordExchange exchange{
        "instrument characteristics",
        characteristics_layout,
        sizeof(InstrumentCharacteristicsRecord),
        "zel_get_characteristics",
        [](void* r) { return zel_get_characteristics(static_cast<InstrumentCharacteristicsRecord*>(r)); },
        "zel_set_characteristics",
        [](const void* r) {
            return zel_set_characteristics(*static_cast<const InstrumentCharacteristicsRecord*>(r));
        },
    };
    return exchange;
}

json read_document(const RecordExchange& exchange) {
    auto record = blank(exchange);
    const int32_t r = exchange.get(record.get());
    // The order matters: the texts are copied into the document before they are freed, and the
    // result is checked last, so the texts are released whatever the call returned. A record left
    // zeroed still converts, to empty texts and lists.
    json document = record_to_json(exchange.layout(), record.get());
    free_texts(exchange.layout(), record.get());
    expect_zero(exchange.get_export, r, std::string("read the ") + exchange.what);
    return document;
}

int set_document(const RecordExchange& exchange, const Target& target, const SetOptions& options) {
    // Parsing and checking both come before the session is opened, so a bad file is refused
    // without contacting the server.
    const json file =
        parse_file(options.file, read_text_file(options.file, kMaxDocumentBytes, "a record document"));
    try {
        check_document(exchange.layout(), file);
    } catch (const SchemaError& e) {
        throw Failure(exit_file, options.file + ": " + e.what() + " (nothing was sent)");
    }

    Session session(target);
    const json current = read_document(exchange);
    // The record is written whole and json_to_record zeroes absent keys, so a partial file is
    // first laid over the current values. A file naming one field leaves the others as they were
    // read.
    const json wanted = overlay(current, file);
    const std::vector<Change> changes = differences(current, wanted);
    if (changes.empty()) {
        std::printf("%s: no changes\n", exchange.what);
        return exit_ok;
    }
    std::printf("%s: %zu change%s\n", exchange.what, changes.size(), changes.size() == 1 ? "" : "s");
    for (const Change& c : changes) std::printf("  %s: %s -> %s\n", c.path.c_str(), c.before.c_str(), c.after.c_str());
    // A dry run has still opened the session and read the record, since the changes are computed
    // against it.
    if (options.dry_run) {
        std::printf("dry run: nothing was written\n");
        return exit_ok;
    }

    auto record = blank(exchange);
    // The filled record points into this store, which therefore has to outlive the set call below.
    TextStore texts;
    json_to_record(exchange.layout(), wanted, record.get(), texts);
    expect_zero(exchange.set_export, exchange.set(record.get()), std::string("write the ") + exchange.what);

    const json back = read_document(exchange);
    // Compared with the full wanted document, not just the file, so a field the file did not name
    // is reported too if it changed.
    const std::vector<Change> lost = differences(wanted, back);
    if (!lost.empty())
        throw Failure(exit_mismatch, std::string("the ") + exchange.what + " read back differs at " + lost[0].path +
                                         ": written " + lost[0].before + ", read " + lost[0].after + " (" +
                                         std::to_string(lost.size()) + " field(s) differ)");
    std::printf("%s written and read back\n", exchange.what);
    return exit_ok;
}

}  // namespace zelctl
