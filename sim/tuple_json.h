// Tuples as JSON and back, typed by a schema tuple (the built-in defaults):
// the state file's format, and the check of what clients send.
//
// JSON forms by field type: int, double, bool and string as themselves; a
// duration as seconds (a number); a date as epoch seconds (an integer, or
// null for no date); a tuple as an object; a list of tuples as an array of
// objects; a list of texts as an array of strings.
#pragma once

#include <stdexcept>
#include <string>

#include <corvane/corvane.h>
#include <nlohmann/json.hpp>

namespace zelsim {

using Json = nlohmann::ordered_json;

// A value that does not fit the schema: the dotted path of its key and what
// is wrong with it.
struct SchemaError : std::runtime_error {
    SchemaError(std::string key_, const std::string& what) : std::runtime_error(what), key(std::move(key_)) {}
    std::string key;
};

Json to_json(const corvane::Tuple& tuple);

// `schema` with the values of `json` in place of its own. Keys the schema
// lacks and values of the wrong type raise SchemaError; keys that `json`
// lacks keep the schema's value. The elements of a list take the schema of
// the schema list's first element.
corvane::Tuple from_json(const Json& json, const corvane::Tuple& schema, const std::string& path = "");

// `current` with the fields of `incoming` (a tuple a client sent) in place
// of its own, sub-tuples merged field by field and lists replaced whole.
// Fields the schema does not know are ignored; a field of another type than
// the schema's raises SchemaError and leaves `current` unchanged.
corvane::Tuple merge(const corvane::Tuple& current, const corvane::Tuple& incoming, const corvane::Tuple& schema,
                     const std::string& path = "");

}  // namespace zelsim
