// Any record with a field table (layout.h) as JSON, nested as the record
// is, one key per field: reading a record the library filled, checking a
// document against the record's table, filling a record back from a
// checked document, and comparing two documents field by field.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "layout.h"

namespace zelctl {

using json = nlohmann::ordered_json;

// A document that does not fit the record: `path` names the key
// ("acq.calibration.minDuration", "storage.dataSets[3].name").
struct SchemaError : std::runtime_error {
    SchemaError(std::string key_path, const std::string& what)
        : std::runtime_error(key_path + ": " + what), path(std::move(key_path)) {}
    std::string path;
};

// Texts that a filled record points into; they live as long as the store.
using TextStore = std::deque<std::string>;

json record_to_json(const Layout& layout, const void* record);

// Throws SchemaError at the first key that is unknown, of a wrong type or
// out of range, or at a list longer than the record holds. Keys may be
// left out: a partial document changes only what it names.
void check_document(const Layout& layout, const json& document);

// `base` with every field that `patch` names replaced (lists whole).
json overlay(const json& base, const json& patch);

// Fills the record from a checked document; absent keys give zeros and
// empty texts. Texts point into `texts`.
void json_to_record(const Layout& layout, const json& document, void* record, TextStore& texts);

// Frees every text of a record that the library filled (CoTaskMemFree)
// and sets the pointers to null.
void free_texts(const Layout& layout, void* record);

struct Change {
    std::string path;
    std::string before;  // "(none)" when absent
    std::string after;
};
// Leaf by leaf, in document order; lists compared entry by entry.
std::vector<Change> differences(const json& before, const json& after);

}  // namespace zelctl
