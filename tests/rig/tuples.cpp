/*
 * Copies tuples, lists and prints their fields, and makes test arrays. The copy and the listing
 * both walk a tuple by field index, so they keep its field order, and the printed form is built
 * from the listing.
 */
#include "tuples.h"

#include <sstream>

using namespace corvane;

namespace rig {

Tuple owned_copy(const Tuple& t) {
    Tuple out(t.class_name());
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        const Symbol& name = t.field_name(i);
        switch (t.field_type(i)) {
        case Type::Int: out.set_int(name, t.get_int(name, 0)); break;
        case Type::Double: out.set_double(name, t.get_double(name, 0)); break;
        case Type::Bool: out.set_bool(name, t.get_bool(name, false)); break;
        case Type::String: {
            AString v;
            t.get_astring(name, v);
            out.set_astring(name, v);
            break;
        }
        case Type::TimePeriod: out.set_time_period(name, t.get_time_period(name, TimePeriod())); break;
        case Type::TimeDate: out.set_time_date(name, t.get_time_date(name, TimeDate())); break;
        // A nested tuple can hold references of its own, so it goes through owned_copy again; the
        // recursion ends at tuples without tuple fields.
        case Type::Tuple: {
            Tuple v;
            t.get_tuple(name, v);
            out.set_tuple(name, owned_copy(v));
            break;
        }
        // Each element is copied on its own, for the same reason.
        case Type::TupleList: {
            List<Tuple> v, owned;
            t.get_list_tuple(name, v);
            for (const Tuple& e : v) owned.push_back(owned_copy(e));
            out.set_list_tuple(name, owned);
            break;
        }
        case Type::StringList: {
            List<AString> v;
            t.get_list_astring(name, v);
            out.set_list_astring(name, v);
            break;
        }
        case Type::IntArray: {
            Array<int> v;
            t.get_array_int(name, v);
            out.set_array_int(name, v);
            break;
        }
        // A field of type None is left out of the copy. With no default case, so is a type not
        // listed here.
        case Type::None: break;
        }
    }
    return out;
}

std::vector<FieldInfo> fields_of(const Tuple& t) {
    std::vector<FieldInfo> out;
    for (std::size_t i = 0; i < t.field_count(); ++i)
        out.push_back({t.field_name(i).str(), t.field_type(i), t.field_is_ref(i)});
    return out;
}

// A trailing "&" marks a field set by reference; no fields gives "[]".
std::string to_string(const std::vector<FieldInfo>& fields) {
    std::ostringstream s;
    s << "[";
    for (std::size_t i = 0; i < fields.size(); ++i)
        s << (i ? ", " : "") << fields[i].name << ":" << type_name(fields[i].type)
          << (fields[i].by_reference ? "&" : "");
    s << "]";
    return s.str();
}

Array<int> distinct_counts(std::size_t n) {
    Array<int> a;
    for (std::size_t k = 0; k < n; ++k) {
        // The values run 1, -38, 75, -112: magnitudes grow by 37, so none repeats, and the added 1
        // keeps the first from being 0.
        const int magnitude = static_cast<int>(k * 37 + 1);
        a.push_back(k % 2 ? -magnitude : magnitude);
    }
    return a;
}

}  // namespace rig
