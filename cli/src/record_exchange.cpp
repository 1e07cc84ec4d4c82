// Both whole records through one flow; the exports differ only in the
// record type, which the table entries below hide behind void pointers.
#include "record_exchange.h"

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
    return std::unique_ptr<unsigned char[]>(new unsigned char[exchange.size]());
}

json parse_file(const std::string& path, const std::string& content) {
    try {
        return json::parse(content);
    } catch (const json::parse_error& e) {
        throw Failure(exit_file, path + ": not a JSON document: " + e.what());
    }
}

}  // namespace

const RecordExchange& configuration_exchange() {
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
    json document = record_to_json(exchange.layout(), record.get());
    free_texts(exchange.layout(), record.get());
    expect_zero(exchange.get_export, r, std::string("read the ") + exchange.what);
    return document;
}

int set_document(const RecordExchange& exchange, const Target& target, const SetOptions& options) {
    const json file = parse_file(options.file, read_text_file(options.file));
    try {
        check_document(exchange.layout(), file);
    } catch (const SchemaError& e) {
        throw Failure(exit_file, options.file + ": " + e.what() + " (nothing was sent)");
    }

    Session session(target);
    const json current = read_document(exchange);
    const json wanted = overlay(current, file);
    const std::vector<Change> changes = differences(current, wanted);
    if (changes.empty()) {
        std::printf("%s: no changes\n", exchange.what);
        return exit_ok;
    }
    std::printf("%s: %zu change%s\n", exchange.what, changes.size(), changes.size() == 1 ? "" : "s");
    for (const Change& c : changes) std::printf("  %s: %s -> %s\n", c.path.c_str(), c.before.c_str(), c.after.c_str());
    if (options.dry_run) {
        std::printf("dry run: nothing was written\n");
        return exit_ok;
    }

    auto record = blank(exchange);
    TextStore texts;
    json_to_record(exchange.layout(), wanted, record.get(), texts);
    expect_zero(exchange.set_export, exchange.set(record.get()), std::string("write the ") + exchange.what);

    const json back = read_document(exchange);
    const std::vector<Change> lost = differences(wanted, back);
    if (!lost.empty())
        throw Failure(exit_mismatch, std::string("the ") + exchange.what + " read back differs at " + lost[0].path +
                                         ": written " + lost[0].before + ", read " + lost[0].after + " (" +
                                         std::to_string(lost.size()) + " field(s) differ)");
    std::printf("%s written and read back\n", exchange.what);
    return exit_ok;
}

}  // namespace zelctl
