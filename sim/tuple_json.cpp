// The conversions walk the schema's fields, so that the types come from the
// schema alone and a file or a client can neither add fields nor change a
// field's type.
#include "tuple_json.h"

#include <cmath>
#include <cstdint>

#include "value_checks.h"

using corvane::AString;
using corvane::List;
using corvane::Symbol;
using corvane::TimeDate;
using corvane::TimePeriod;
using corvane::Tuple;
using corvane::Type;

namespace zelsim {

namespace {

// Turns tuples into JSON and back and merges one tuple into another, with a schema tuple deciding
// the type of each field. On the way out to_json and value_json call each other down the tree; on
// the way in from_json and set_from_json do the same, starting from a copy of the schema and
// throwing at the first misfit. merge takes two passes: check_types may throw, and only after it
// does merged build the result. The dotted path grows by one step per level, with no leading dot
// at the top, so that an error names the exact place.
std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

double period_seconds(const TimePeriod& p) {
    return static_cast<double>(p.seconds()) + static_cast<double>(p.microseconds()) / 1e6;
}

// Rounds to the nearest microsecond, then splits. Division truncates toward zero, so both parts
// carry the same sign: -1.5 gives -1 s and -500000 us. Callers check usable_duration_seconds
// first, which keeps the product at 9e15 or below, well inside 64 bits.
TimePeriod period_of(double seconds) {
    const auto us = static_cast<int64_t>(std::llround(seconds * 1e6));
    return TimePeriod(us / 1000000, us % 1000000, false);
}

// `type` must be the field's own type, as to_json passes it, since it picks the getter. The
// fallback values given to the getters are there to satisfy their signatures.
Json value_json(const Tuple& t, const Symbol& name, Type type) {
    switch (type) {
        case Type::Int: return t.get_int(name, 0);
        case Type::Double: return t.get_double(name, 0.0);
        case Type::Bool: return t.get_bool(name, false);
        case Type::String: {
            AString s;
            t.get_astring(name, s);
            return s.str();
        }
        case Type::TimePeriod: return period_seconds(t.get_time_period(name, TimePeriod()));
        case Type::TimeDate: {
            const TimeDate d = t.get_time_date(name, TimeDate());
            // null stands for an empty date, and set_from_json turns it back into one, so the
            // round trip keeps "no date" apart from second 0 of the epoch.
            return d.is_empty() ? Json(nullptr) : Json(d.epoch_seconds());
        }
        case Type::Tuple: {
            Tuple sub;
            t.get_tuple(name, sub);
            return to_json(sub);
        }
        case Type::TupleList: {
            List<Tuple> list;
            t.get_list_tuple(name, list);
            Json a = Json::array();
            for (const Tuple& e : list) a.push_back(to_json(e));
            return a;
        }
        case Type::StringList: {
            List<AString> list;
            t.get_list_astring(name, list);
            Json a = Json::array();
            for (const AString& e : list) a.push_back(e.str());
            return a;
        }
        case Type::IntArray: {
            corvane::Array<int> array;
            t.get_array_int(name, array);
            return Json(std::vector<int>(array.begin(), array.end()));
        }
        case Type::None: break;
    }
    return nullptr;
}

// Being noreturn, it lets the callers go on to read the value right after the check. For the text
// "fast" in an integer field the message is "expected an integer, found string".
[[noreturn]] void wrong(const std::string& key, const char* expected, const Json& got) {
    throw SchemaError(key, std::string("expected ") + expected + ", found " + got.type_name());
}

// Sets field `name` of `into` from `j`, by the type the schema gives it.
void set_from_json(Tuple& into, const Symbol& name, const Tuple& schema, const Json& j, const std::string& key) {
    // The schema's type picks the branch, never the JSON value's, so a value cannot bring its own
    // type with it.
    switch (schema.type_of(name)) {
        case Type::Int:
            // Goes by how the number is held, not by its value: 1.5 is refused, and so is 1.0,
            // which parses as a floating-point number.
            if (!j.is_number_integer()) wrong(key, "an integer", j);
            // An unsigned JSON number read as signed would wrap (2^64-1 as -1).
            if ((j.is_number_unsigned() && j.get<uint64_t>() > INT32_MAX) || j.get<int64_t>() < INT32_MIN ||
                j.get<int64_t>() > INT32_MAX)
                throw SchemaError(key, "integer out of the 32-bit range");
            into.set_int(name, j.get<int32_t>());
            return;
        case Type::Double:
            // Integers pass too, so 2 is as good as 2.0 here.
            if (!j.is_number()) wrong(key, "a number", j);
            if (!std::isfinite(j.get<double>())) throw SchemaError(key, "not a finite number");
            into.set_double(name, j.get<double>());
            return;
        case Type::Bool:
            if (!j.is_boolean()) wrong(key, "true or false", j);
            into.set_bool(name, j.get<bool>());
            return;
        case Type::String:
            if (!j.is_string()) wrong(key, "a string", j);
            into.set_astring(name, AString(j.get<std::string>()));
            return;
        case Type::TimePeriod:
            if (!j.is_number()) wrong(key, "a duration in seconds", j);
            // Must come before period_of, whose rounding has no defined result for a number too
            // large for 64 bits.
            if (!usable_duration_seconds(j.get<double>()))
                throw SchemaError(key, "a duration beyond " + std::to_string(kMaxDurationSeconds) + " s");
            into.set_time_period(name, period_of(j.get<double>()));
            return;
        case Type::TimeDate:
            // Tested before the integer check, which would refuse null.
            if (j.is_null()) return into.set_time_date(name, TimeDate());
            if (!j.is_number_integer()) wrong(key, "a date in epoch seconds", j);
            // Above INT64_MAX the signed read below would wrap to a negative date.
            if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                throw SchemaError(key, "a date out of the 64-bit range");
            into.set_time_date(name, TimeDate(j.get<int64_t>()));
            return;
        case Type::Tuple: {
            Tuple sub;
            schema.get_tuple(name, sub);
            // The sub-schema is also the starting value, so keys missing from a nested object keep
            // their defaults at every depth.
            into.set_tuple(name, from_json(j, sub, key));
            return;
        }
        case Type::TupleList: {
            if (!j.is_array()) wrong(key, "an array of objects", j);
            List<Tuple> element_schema;
            schema.get_list_tuple(name, element_schema);
            // With an empty schema list the element schema has no fields, so an element with any
            // key in it is refused as unknown.
            const Tuple element = element_schema.empty() ? Tuple() : element_schema[0];
            List<Tuple> list;
            // The array replaces the default list whole. Fields an element leaves out come from
            // the schema's first element, whatever the element's position: element 3 is filled
            // from element 0 of the schema.
            for (std::size_t i = 0; i < j.size(); ++i) list.push_back(from_json(j[i], element, join(key, std::to_string(i))));
            into.set_list_tuple(name, list);
            return;
        }
        case Type::StringList: {
            if (!j.is_array()) wrong(key, "an array of strings", j);
            List<AString> list;
            for (std::size_t i = 0; i < j.size(); ++i) {
                // The index goes into the key, so a bad second text is reported under ".1".
                if (!j[i].is_string()) wrong(join(key, std::to_string(i)), "a string", j[i]);
                list.push_back(AString(j[i].get<std::string>()));
            }
            into.set_list_astring(name, std::move(list));
            return;
        }
        case Type::IntArray: {
            if (!j.is_array()) wrong(key, "an array of integers", j);
            corvane::Array<int> array;
            for (std::size_t i = 0; i < j.size(); ++i) {
                if (!j[i].is_number_integer()) wrong(join(key, std::to_string(i)), "an integer", j[i]);
                if ((j[i].is_number_unsigned() && j[i].get<uint64_t>() > INT32_MAX) ||
                    j[i].get<int64_t>() < INT32_MIN || j[i].get<int64_t>() > INT32_MAX)
                    throw SchemaError(join(key, std::to_string(i)), "integer out of the 32-bit range");
                array.push_back(j[i].get<int>());
            }
            into.set_array_int(name, std::move(array));
            return;
        }
        case Type::None: break;
    }
    // Reached when the schema has no type for the name, since each typed case returns or throws.
    throw SchemaError(key, "unknown key");
}

// Checks that every field of `incoming` has the schema's type, all the way
// down (list elements against the first element of the schema's list).
void check_types(const Tuple& incoming, const Tuple& schema, const std::string& path) {
    for (std::size_t i = 0; i < incoming.field_count(); ++i) {
        const Symbol& name = incoming.field_name(i);
        const Type want = schema.type_of(name);
        // Fields the schema lacks are passed over, not refused, and merged drops them in turn.
        if (want == Type::None) continue;
        const std::string key = join(path, name.str());
        // The types must match exactly. An int sent for a double field is refused, although a file
        // may write that field as a whole number.
        if (incoming.field_type(i) != want)
            throw SchemaError(key, std::string("expected ") + corvane::type_name(want) + ", found " +
                                       corvane::type_name(incoming.field_type(i)));
        // Comes after the type check, so the value tested is of the type the schema wants. Nested
        // values get their turn in the recursion below.
        check_value(incoming, i, key);
        if (want == Type::Tuple) {
            Tuple a, b;
            incoming.get_tuple(name, a);
            schema.get_tuple(name, b);
            check_types(a, b, key);
        } else if (want == Type::TupleList) {
            List<Tuple> a, b;
            incoming.get_list_tuple(name, a);
            schema.get_list_tuple(name, b);
            if (b.empty()) continue;
            for (std::size_t k = 0; k < a.size(); ++k) check_types(a[k], b[0], join(key, std::to_string(k)));
        }
    }
}

// Expects a tuple that check_types has passed, as it reads fields by the schema's type without
// testing them. The work is done on a copy, so `current` stays as it was and fields that
// `incoming` lacks keep their present values.
Tuple merged(const Tuple& current, const Tuple& incoming, const Tuple& schema) {
    Tuple out(current);
    for (std::size_t i = 0; i < incoming.field_count(); ++i) {
        const Symbol& name = incoming.field_name(i);
        const Type type = schema.type_of(name);
        if (type == Type::None) continue;
        if (type == Type::Tuple) {
            Tuple cur, in, sch;
            current.get_tuple(name, cur);
            incoming.get_tuple(name, in);
            schema.get_tuple(name, sch);
            // A sub-tuple without a class name in `current` takes the schema's, so the result does
            // not lose it.
            if (cur.class_name().empty()) cur.set_class_name(sch.class_name());
            out.set_tuple(name, merged(cur, in, sch));
        } else if (type == Type::TupleList) {
            // Elements keep the class names of the schema's elements.
            List<Tuple> in, sch;
            incoming.get_list_tuple(name, in);
            schema.get_list_tuple(name, sch);
            // Each element keeps only the fields its schema knows, as a
            // record does: anything else would be written to the state file
            // and refused as an unknown key by the next start.
            for (Tuple& e : in) {
                if (sch.empty()) continue;
                Tuple known;
                known.set_class_name(sch[0].class_name());
                // The base is a bare tuple and not the old element, so fields the client leaves
                // out of an element are absent from the result. With a schema of {name} alone,
                // {name, extra} becomes {name}.
                e = merged(known, e, sch[0]);
            }
            out.set_list_tuple(name, in);
        } else {
            switch (type) {
                case Type::Int: out.set_int(name, incoming.get_int(name, 0)); break;
                case Type::Double: out.set_double(name, incoming.get_double(name, 0.0)); break;
                case Type::Bool: out.set_bool(name, incoming.get_bool(name, false)); break;
                case Type::String: {
                    AString s;
                    incoming.get_astring(name, s);
                    out.set_astring(name, s);
                    break;
                }
                case Type::TimePeriod: out.set_time_period(name, incoming.get_time_period(name, TimePeriod())); break;
                case Type::TimeDate: out.set_time_date(name, incoming.get_time_date(name, TimeDate())); break;
                case Type::StringList: {
                    List<AString> l;
                    incoming.get_list_astring(name, l);
                    out.set_list_astring(name, std::move(l));
                    break;
                }
                case Type::IntArray: {
                    corvane::Array<int> a;
                    incoming.get_array_int(name, a);
                    out.set_array_int(name, std::move(a));
                    break;
                }
                // Tuples, tuple lists and fields without a type were dealt with above.
                default: break;
            }
        }
    }
    return out;
}

}  // namespace

// Json is the ordered variant, so keys come out in the tuple's field order and equal tuples with
// equal field order give the same text.
Json to_json(const Tuple& tuple) {
    Json o = Json::object();
    for (std::size_t i = 0; i < tuple.field_count(); ++i)
        o[tuple.field_name(i).str()] = value_json(tuple, tuple.field_name(i), tuple.field_type(i));
    return o;
}

Tuple from_json(const Json& json, const Tuple& schema, const std::string& path) {
    // Only a top-level call comes with an empty path; nested calls pass the key they reached, so
    // "(top)" marks the document itself.
    if (!json.is_object()) wrong(path.empty() ? "(top)" : path, "an object", json);
    Tuple out(schema);
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string key = join(path, it.key());
        const Symbol name(it.key());
        // Refusing unknown keys is what catches a misspelling such as serialNumbr, which would
        // otherwise leave the default in force unnoticed.
        if (!schema.has(name)) throw SchemaError(key, "unknown key");
        set_from_json(out, name, schema, it.value(), key);
    }
    return out;
}

Tuple merge(const Tuple& current, const Tuple& incoming, const Tuple& schema, const std::string& path) {
    // Covers the whole incoming tuple before anything is built, so a bad last field cannot leave
    // the earlier ones applied.
    check_types(incoming, schema, path);
    return merged(current, incoming, schema);
}

}  // namespace zelsim
