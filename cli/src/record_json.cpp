// The generic walk over a field table: one switch on the field's kind for
// each direction, recursing into sub-records and lists of them.
#include "record_json.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "times.h"
#include "zel_winrt.h"

namespace zelctl {
namespace {

// Converts between a raw record and JSON by adding each field's offset to the record's address and
// reading or writing there as the C++ type that its kind stands for. Reading goes through
// record_to_json; writing goes through check_document, then json_to_record, and the second relies
// on the first having passed, as it converts values without testing them again. Texts read belong
// to the library until free_texts releases them, while texts written belong to the caller's
// TextStore. overlay and differences work on documents alone.
template <typename T>
T& at(void* record, std::size_t offset) {
    return *reinterpret_cast<T*>(static_cast<unsigned char*>(record) + offset);
}
template <typename T>
const T& at(const void* record, std::size_t offset) {
    return *reinterpret_cast<const T*>(static_cast<const unsigned char*>(record) + offset);
}

// Entry i starts i strides after the list's offset: with a stride of 24 and an offset of 100,
// entry 2 is at 148.
const void* element(const void* record, const Field& f, std::size_t i) {
    return static_cast<const unsigned char*>(record) + f.offset + i * f.stride;
}
void* element(void* record, const Field& f, std::size_t i) {
    return static_cast<unsigned char*>(record) + f.offset + i * f.stride;
}

// A list of sub-records ends at the first entry whose key (its first
// field, a text) is null.
bool entry_present(const Field& list, const void* entry) {
    // Reads the first field as a pointer whatever its kind, so a table used for a list has to
    // begin with a text.
    return at<char*>(entry, list.sub->fields[0].offset) != nullptr;
}

// The top level has an empty path, so "acq" gets no leading dot and "acq" with "frequency" gives
// "acq.frequency".
std::string join(const std::string& path, const char* name) { return path.empty() ? name : path + "." + name; }
std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::real: return "a number";
        case Kind::integer: return "a 32-bit integer";
        case Kind::flag: return "true or false";
        case Kind::duration: return "a duration in seconds (a number)";
        case Kind::date: return "a date \"YYYY-MM-DDTHH:MM:SSZ\"";
        case Kind::text: return "a text";
        case Kind::record: return "an object";
        case Kind::texts: return "a list of texts";
        case Kind::records: return "a list of objects";
    }
    return "?";
}

[[noreturn]] void wrong_type(const std::string& path, const Field& f, const json& v) {
    throw SchemaError(path, std::string("expected ") + kind_name(f.kind) + ", found " + v.type_name());
}

// Declared ahead because check_object and check_value call each other, one level of nesting at a
// time.
void check_value(const Field& f, const json& v, const std::string& path);

// The record's texts are C strings: a NUL would cut the text short on the
// wire, and no text of a record is anywhere near this long.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

void check_text(const std::string& text, const std::string& path) {
    if (text.find('\0') != std::string::npos)
        throw SchemaError(path, "a text holding a NUL character (\\u0000), which a record's text cannot carry");
    if (text.size() > kMaxTextBytes)
        throw SchemaError(path, "a text of " + std::to_string(text.size()) + " bytes, more than the " +
                                    std::to_string(kMaxTextBytes) + " a record's text may have");
}

void check_object(const Layout& layout, const json& doc, const std::string& path) {
    if (!doc.is_object())
        throw SchemaError(path.empty() ? "(top)" : path, "expected an object, found " + std::string(doc.type_name()));
    // Walks the document's keys, not the table's, so a field left out passes and a key absent from
    // the table is an error.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const Field* found = nullptr;
        for (const Field& f : layout)
            if (it.key() == f.name) found = &f;
        if (!found) throw SchemaError(join(path, it.key().c_str()), std::string("unknown key in ") + layout.name);
        check_value(*found, it.value(), join(path, found->name));
    }
}

void check_value(const Field& f, const json& v, const std::string& path) {
    switch (f.kind) {
        case Kind::real:
            if (!v.is_number()) wrong_type(path, f, v);
            return;
        case Kind::integer:
            if (!v.is_number_integer()) wrong_type(path, f, v);
            // Non-negative numbers are parsed as unsigned and tested as such: read as int64_t,
            // 18446744073709551615 would become -1 and pass. Negative ones take the signed branch.
            if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                       : (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                          v.get<int64_t>() > std::numeric_limits<int32_t>::max()))
                throw SchemaError(path, "out of the 32-bit range");
            return;
        case Kind::flag:
            if (!v.is_boolean()) wrong_type(path, f, v);
            return;
        case Kind::duration:
            if (!v.is_number()) wrong_type(path, f, v);
            // fill_field dereferences this same conversion without a test, so a value that has no
            // result must be stopped here.
            if (!microseconds_of(v.get<double>())) throw SchemaError(path, "out of range");
            return;
        case Kind::date:
            if (!v.is_string() || !parse_iso_utc(v.get<std::string>())) wrong_type(path, f, v);
            return;
        case Kind::text:
            if (!v.is_string()) wrong_type(path, f, v);
            check_text(v.get<std::string>(), path);
            return;
        case Kind::record:
            check_object(*f.sub, v, path);
            return;
        case Kind::texts:
        case Kind::records:
            if (!v.is_array()) wrong_type(path, f, v);
            // Checked before the entries, because filling stops at the capacity and would drop the
            // rest silently.
            if (v.size() > f.capacity)
                throw SchemaError(path, "holds " + std::to_string(v.size()) + " entries, the record holds " +
                                            std::to_string(f.capacity));
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (f.kind == Kind::texts) {
                    if (!v[i].is_string())
                        throw SchemaError(index(path, i), std::string("expected a text, found ") + v[i].type_name());
                    check_text(v[i].get<std::string>(), index(path, i));
                } else {
                    check_object(*f.sub, v[i], index(path, i));
                }
            }
            return;
    }
}

void fill(const Layout& layout, const json& doc, void* record, TextStore& texts);

const char* keep(TextStore& texts, const json& v) {
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. In a vector, short texts stored inside the string objects would move with them.
    // A null value is kept as an empty text.
    texts.push_back(v.is_string() ? v.get<std::string>() : std::string());
    return texts.back().c_str();
}

// A null v means that the document has no such key; the field is then still written, as zero,
// false or an empty text.
void fill_field(const Field& f, const json* v, void* record, TextStore& texts) {
    switch (f.kind) {
        case Kind::real: at<double>(record, f.offset) = v ? v->get<double>() : 0.0; return;
        case Kind::integer: at<int32_t>(record, f.offset) = v ? v->get<int32_t>() : 0; return;
        case Kind::flag: at<bool>(record, f.offset) = v ? v->get<bool>() : false; return;
        case Kind::duration: at<int64_t>(record, f.offset) = v ? *microseconds_of(v->get<double>()) : 0; return;
        case Kind::date: at<int64_t>(record, f.offset) = v ? *parse_iso_utc(v->get<std::string>()) : 0; return;
        case Kind::text: at<const char*>(record, f.offset) = keep(texts, v ? *v : json()); return;
        case Kind::record:
            // An absent sub-record is filled from an empty object, so its own fields get their
            // defaults, nested ones included.
            fill(*f.sub, v ? *v : json::object(), static_cast<unsigned char*>(record) + f.offset, texts);
            return;
        case Kind::texts: {
            auto* slots = &at<const char*>(record, f.offset);
            // Slots past the end of the list are set to null, which is where a reader stops; an
            // empty text inside the list is a non-null pointer and keeps its place.
            for (std::size_t i = 0; i < f.capacity; ++i) slots[i] = v && i < v->size() ? keep(texts, (*v)[i]) : nullptr;
            return;
        }
        case Kind::records:
            for (std::size_t i = 0; i < f.capacity; ++i) {
                void* entry = element(record, f, i);
                if (v && i < v->size()) {
                    fill(*f.sub, (*v)[i], entry, texts);
                } else {
                    std::memset(entry, 0, f.stride);  // a null key ends the list
                }
            }
            return;
    }
}

void fill(const Layout& layout, const json& doc, void* record, TextStore& texts) {
    for (const Field& f : layout) {
        auto it = doc.find(f.name);
        fill_field(f, it == doc.end() ? nullptr : &*it, record, texts);
    }
}

std::string leaf_text(const json& v) { return v.is_null() ? "(none)" : v.dump(); }

// Descends while both sides have the same shape and records a change at the leaves. Keys of a come
// first, then those only in b, so each key is visited once.
void diff(const json& a, const json& b, const std::string& path, std::vector<Change>& out) {
    if (a.is_object() && b.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it)
            diff(it.value(), b.contains(it.key()) ? b.at(it.key()) : json(), join(path, it.key().c_str()), out);
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!a.contains(it.key())) diff(json(), it.value(), join(path, it.key().c_str()), out);
        return;
    }
    if (a.is_array() && b.is_array()) {
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            diff(i < a.size() ? a[i] : json(), i < b.size() ? b[i] : json(), index(path, i), out);
        return;
    }
    // An object present on one side only is broken into its leaves, so a dropped list entry shows
    // as one line per field, each going to "(none)".
    if (a.is_object() && b.is_null()) {
        for (auto it = a.begin(); it != a.end(); ++it) diff(it.value(), json(), join(path, it.key().c_str()), out);
        return;
    }
    if (a.is_null() && b.is_object()) {
        for (auto it = b.begin(); it != b.end(); ++it) diff(json(), it.value(), join(path, it.key().c_str()), out);
        return;
    }
    // JSON numbers compare by value across integer and floating types, so 30 in a file equals 30.0
    // read from the record.
    if (a != b) out.push_back({path, leaf_text(a), leaf_text(b)});
}

}  // namespace

json record_to_json(const Layout& layout, const void* record) {
    json out = json::object();
    for (const Field& f : layout) {
        // Creates the key at once, so the ordered document follows the table's order.
        json& v = out[f.name];
        switch (f.kind) {
            case Kind::real: v = at<double>(record, f.offset); break;
            case Kind::integer: v = at<int32_t>(record, f.offset); break;
            case Kind::flag: v = at<bool>(record, f.offset); break;
            case Kind::duration: v = seconds_of(at<int64_t>(record, f.offset)); break;
            case Kind::date: v = iso_utc(at<int64_t>(record, f.offset)); break;
            case Kind::text: {
                const char* t = at<const char*>(record, f.offset);
                // A null text and an empty one both become "", so the document does not tell them
                // apart.
                v = t ? t : "";
                break;
            }
            case Kind::record:
                v = record_to_json(*f.sub, static_cast<const unsigned char*>(record) + f.offset);
                break;
            case Kind::texts: {
                v = json::array();
                const auto* slots = &at<const char*>(record, f.offset);
                for (std::size_t i = 0; i < f.capacity && slots[i]; ++i) v.push_back(slots[i]);
                break;
            }
            case Kind::records:
                v = json::array();
                for (std::size_t i = 0; i < f.capacity && entry_present(f, element(record, f, i)); ++i)
                    v.push_back(record_to_json(*f.sub, element(record, f, i)));
                break;
        }
    }
    return out;
}

void check_document(const Layout& layout, const json& document) { check_object(layout, document, ""); }

json overlay(const json& base, const json& patch) {
    // Recursion goes on only while both sides are objects. A list in the patch thus replaces the
    // whole base list: ["a"] over ["b","c"] gives ["a"].
    if (!base.is_object() || !patch.is_object()) return patch;
    json out = base;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        out[it.key()] = out.contains(it.key()) ? overlay(out[it.key()], it.value()) : it.value();
    return out;
}

void json_to_record(const Layout& layout, const json& document, void* record, TextStore& texts) {
    fill(layout, document, record, texts);
}

// Only for a record the library filled: one filled by json_to_record points into a TextStore,
// whose strings CoTaskMemFree must not receive.
void free_texts(const Layout& layout, void* record) {
    for (const Field& f : layout) {
        switch (f.kind) {
            case Kind::text: {
                char*& t = at<char*>(record, f.offset);
                CoTaskMemFree(t);
                t = nullptr;
                break;
            }
            case Kind::record: free_texts(*f.sub, static_cast<unsigned char*>(record) + f.offset); break;
            case Kind::texts: {
                auto* slots = &at<char*>(record, f.offset);
                // Goes through the full capacity instead of stopping at the first null;
                // CoTaskMemFree ignores null pointers, and clearing each slot makes a second call
                // harmless.
                for (std::size_t i = 0; i < f.capacity; ++i) {
                    CoTaskMemFree(slots[i]);
                    slots[i] = nullptr;
                }
                break;
            }
            case Kind::records:
                for (std::size_t i = 0; i < f.capacity; ++i) free_texts(*f.sub, element(record, f, i));
                break;
            default: break;
        }
    }
}

std::vector<Change> differences(const json& before, const json& after) {
    std::vector<Change> out;
    diff(before, after, "", out);
    return out;
}

}  // namespace zelctl
