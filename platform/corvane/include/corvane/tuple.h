// Tuples: records with a class name and named, typed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/export.h"
#include "corvane/values.h"

namespace corvane {

class Tuple;

namespace detail {
struct Field;
// The middleware's own in-place copy (see tuple_impl.h).
void assign_reusing(Tuple& to, const Tuple& from);
// The decoder's access to a tuple's fields, to overwrite them in place
// (see tuple_impl.h).
std::vector<Field>& refill_fields(Tuple& t);
void end_refill(Tuple& t, std::size_t kept, bool renamed) noexcept;
// Empties the arrays of a decoded tuple that refer to a frame's bytes
// (see tuple_impl.h).
void let_go_of_frames(Tuple& t) noexcept;
}  // namespace detail

// The type of a tuple field.
enum class Type : uint8_t {
    None = 0,     // no such field
    Int,          // signed 32-bit integer
    Double,       // IEEE double
    Bool,
    String,       // AString
    TimePeriod,
    TimeDate,
    Tuple,
    TupleList,    // List<Tuple>
    StringList,   // List<AString>
    IntArray,     // Array<int>
};

const char* type_name(Type t) noexcept;

// Makes a tuple kept by a list equal to a new one (no fields, empty class
// name), the storage of its fields kept for reuse.
void empty_for_reuse(Tuple& t) noexcept;

// A tuple holds at most one field per name, in the order the fields were
// first written. Writing a field that exists replaces its value (and type)
// in place, keeping its position.
//
// Reads:
//  - get_int, get_double, get_bool, get_time_period, get_time_date return
//    the field, or the given default when it is absent;
//  - get_astring, get_tuple, get_list_tuple, get_list_astring, get_array_int
//    fill their output argument and answer whether the field exists; an
//    absent field reads as empty.
// A read of a field that holds another type raises error::TypeMismatch.
//
// Reads by reference: get_tuple, get_list_tuple and get_array_int also
// take a pointer or a view instead of a copy, which is valid while the
// tuple lives and the field is not written again. They count and check
// exactly as the copying reads do; an absent field reads as an empty
// tuple, list or array.
//
// Writes copy the value, except set_cref_tuple and set_cref_astring, which
// keep a reference to the caller's value: the caller keeps it alive, and
// unchanged if it wants the value sent, for as long as the tuple (or a copy
// of it) is in use. Reads and copies follow the reference.
//
// Copies are deep (value semantics), except that fields set by reference
// stay references in the copy.
class Tuple {
public:
    Tuple();
    explicit Tuple(const char* class_name);  // null: empty class name
    explicit Tuple(const Symbol& class_name);
    Tuple(const Tuple& other);
    Tuple(Tuple&& other) noexcept;
    Tuple& operator=(const Tuple& other);
    Tuple& operator=(Tuple&& other) noexcept;
    ~Tuple();

    const Symbol& class_name() const noexcept;
    void set_class_name(const Symbol& class_name);

    // Removes every field; the class name stays. What the fields held is
    // kept for the middleware's decoder, which reuses it when it fills the
    // tuple again, and is freed by the next clear or with the tuple.
    void clear() noexcept;

    // Makes room for `fields` fields, so that writing that many allocates
    // the field storage once. Changes nothing that reads can see.
    void reserve(std::size_t fields);

    // Moves every field of `other` into this tuple, in order (a field of the
    // same name is replaced in place); `other` is left without fields. The
    // class name of this tuple is unchanged.
    void splice(Tuple& other);

    // --- reads ---
    int32_t get_int(const Symbol& name, int32_t def) const;
    double get_double(const Symbol& name, double def) const;
    bool get_bool(const Symbol& name, bool def) const;
    TimePeriod get_time_period(const Symbol& name, const TimePeriod& def) const;
    TimeDate get_time_date(const Symbol& name, const TimeDate& def) const;
    bool get_astring(const Symbol& name, AString& out) const;
    bool get_tuple(const Symbol& name, Tuple& out) const;
    bool get_list_tuple(const Symbol& name, List<Tuple>& out) const;
    bool get_list_astring(const Symbol& name, List<AString>& out) const;
    bool get_array_int(const Symbol& name, Array<int>& out) const;
    bool get_tuple(const Symbol& name, const Tuple*& out) const;
    bool get_list_tuple(const Symbol& name, const List<Tuple>*& out) const;
    bool get_array_int(const Symbol& name, ArrayView<int>& out) const;

    // --- writes ---
    void set_int(const Symbol& name, int32_t v);
    void set_double(const Symbol& name, double v);
    void set_bool(const Symbol& name, bool v);
    void set_astring(const Symbol& name, const AString& v);
    void set_time_period(const Symbol& name, const TimePeriod& v);
    void set_time_date(const Symbol& name, const TimeDate& v);
    void set_tuple(const Symbol& name, const Tuple& v);
    void set_list_tuple(const Symbol& name, const List<Tuple>& v);
    void set_list_astring(const Symbol& name, const List<AString>& v);
    void set_array_int(const Symbol& name, const Array<int>& v);
    void set_cref_tuple(const Symbol& name, const Tuple& v);
    void set_cref_astring(const Symbol& name, const AString& v);
    // As the copying writes above, but taking the elements over from `v`,
    // which is left moved-from.
    void set_array_int(const Symbol& name, Array<int>&& v);
    void set_list_astring(const Symbol& name, List<AString>&& v);
    void set_tuple(const Symbol& name, Tuple&& v);
    void set_list_tuple(const Symbol& name, List<Tuple>&& v);

    // The field `name` as a tuple (or list of tuples) to fill in place,
    // created empty at the end if absent. A field set by reference becomes a
    // copy of its own first. A field of another type raises TypeMismatch.
    Tuple& set_tuple(const Symbol& name);
    List<Tuple>& set_list_tuple(const Symbol& name);

    // --- inspection ---
    std::size_t field_count() const noexcept;
    const Symbol& field_name(std::size_t index) const;  // index < field_count()
    Type field_type(std::size_t index) const;
    bool field_is_ref(std::size_t index) const;  // set by set_cref_*
    Type type_of(const Symbol& name) const noexcept;  // Type::None when absent
    bool has(const Symbol& name) const noexcept { return type_of(name) != Type::None; }
    bool remove(const Symbol& name) noexcept;

    // For the middleware's own encoder: the field at `index` as stored (a
    // field set by reference holds the pointer), or null past the last one.
    // Not a read: no fault point counts it, and it never raises.
    const detail::Field* detail_field(std::size_t index) const noexcept;

    // Deep equality: class name, field names in order, types and values.
    // Doubles compare by bit pattern; whether a field is a reference does not
    // matter.
    bool operator==(const Tuple& other) const;
    bool operator!=(const Tuple& other) const { return !(*this == other); }

    // A readable rendering, for diagnostics and test messages.
    std::string to_string() const;

    struct Impl;

private:
    friend void detail::assign_reusing(Tuple& to, const Tuple& from);
    friend std::vector<detail::Field>& detail::refill_fields(Tuple& t);
    friend void detail::end_refill(Tuple& t, std::size_t kept, bool renamed) noexcept;
    friend void detail::let_go_of_frames(Tuple& t) noexcept;
    Impl* impl_;  // null: no fields and an empty class name (as after a move)
};

}  // namespace corvane

#include "corvane/detail/tuple_impl.h"
