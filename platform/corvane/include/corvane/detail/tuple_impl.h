// Inline implementation of corvane::Tuple (included by corvane/tuple.h).
//
// Tuples are values that every module builds and reads with its own copy of
// this code, so that the integer failures they raise (type mismatches,
// armed faults) are thrown and caught in the module that uses them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

inline const char* type_name(Type t) noexcept {
    switch (t) {
        case Type::None: return "none";
        case Type::Int: return "int";
        case Type::Double: return "double";
        case Type::Bool: return "bool";
        case Type::String: return "string";
        case Type::TimePeriod: return "time_period";
        case Type::TimeDate: return "time_date";
        case Type::Tuple: return "tuple";
        case Type::TupleList: return "list_tuple";
        case Type::StringList: return "list_astring";
        case Type::IntArray: return "array_int";
    }
    return "unknown";
}

namespace detail {

// Field storage. A tuple or string set by reference is held as a pointer to
// the caller's value.
using Storage = std::variant<std::monostate, int32_t, double, bool, AString, TimePeriod, TimeDate,
                             Tuple, List<Tuple>, List<AString>, Array<int>, const Tuple*, const AString*>;

struct Field {
    Symbol name;
    Type type = Type::None;
    Storage value;

    bool is_ref() const noexcept {
        return std::holds_alternative<const Tuple*>(value) || std::holds_alternative<const AString*>(value);
    }
    const Tuple& tuple() const {
        if (auto p = std::get_if<const Tuple*>(&value)) return **p;
        return std::get<Tuple>(value);
    }
    const AString& string() const {
        if (auto p = std::get_if<const AString*>(&value)) return **p;
        return std::get<AString>(value);
    }
};

}  // namespace detail

namespace detail {

// Where the last lookup of a tuple found its field. Reads usually visit a
// tuple's fields in order, so the next lookup starts one past it and finds
// its field at once. A copy starts afresh. Atomic (relaxed: a plain load
// and store) because tuples are read from several threads at once.
struct LookupHint {
    mutable std::atomic<std::uint32_t> next{0};
    LookupHint() = default;
    LookupHint(const LookupHint&) noexcept {}
    LookupHint& operator=(const LookupHint&) noexcept { return *this; }
};

// The fields a clear() took away, kept so that filling the tuple again in
// the same shape (as the decoder does, frame after frame) reuses their
// storage: nested tuples, lists, arrays and texts keep their buffers. Not
// part of the tuple's value: a copy starts without them.
struct SpareFields {
    std::vector<Field> fields;
    SpareFields() = default;
    SpareFields(const SpareFields&) noexcept {}
    SpareFields& operator=(const SpareFields&) noexcept { return *this; }
};

}  // namespace detail

struct Tuple::Impl {
    Symbol class_name;
    std::vector<detail::Field> fields;
    detail::LookupHint hint;
    detail::SpareFields spare;
    // One bit per interned field name (by its address), set when a field of
    // that name is added and never cleared: a name whose bit is clear is
    // not here, found without a scan (what every write of a new field asks).
    // 256 bits, so that a record of a hundred fields still finds most new
    // names absent at once. All bits: names that are not interned may be here.
    struct NameBits {
        std::uint64_t words[4] = {0, 0, 0, 0};
        void set_all() noexcept {
            for (auto& w : words) w = ~std::uint64_t(0);
        }
        void clear() noexcept {  // four stores (a loop became a rep stos, slow to start)
            words[0] = 0;
            words[1] = 0;
            words[2] = 0;
            words[3] = 0;
        }
    } names;

    static unsigned slot(const Symbol& name) noexcept {
        const std::uintptr_t p = name.identity();
        return static_cast<unsigned>(((p >> 4) ^ (p >> 12)) & 255);
    }
    bool may_have(const Symbol& name) const noexcept {
        if (!name.interned()) return true;
        const unsigned b = slot(name);
        return (names.words[b >> 6] >> (b & 63)) & 1u;
    }
    void added(const Symbol& name) noexcept {
        if (!name.interned()) return names.set_all();
        const unsigned b = slot(name);
        names.words[b >> 6] |= std::uint64_t(1) << (b & 63);
    }

    // The field of that name: the one after the last found, if it is that
    // one (reads in field order); else none if the name's bit is clear
    // (writes of new fields); else searched from there on and then from the
    // start. Inlined where it is used (a read's lookup is a few compares);
    // the search is out of line.
    const detail::Field* find(const Symbol& name) const noexcept {
        const std::size_t n = fields.size();  // once: the hint's store keeps it from being reused
        const std::size_t i = index_in(name, n);
        return i < n ? fields.data() + i : nullptr;
    }
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    detail::Field* find(const Symbol& name) noexcept {
        const std::size_t n = fields.size();
        const std::size_t i = index_in(name, n);
        return i < n ? fields.data() + i : nullptr;
    }

private:
    // The index of the field of that name among the `n` fields there are
    // (`n` when there is none).
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    std::size_t index_in(const Symbol& name, std::size_t n) const noexcept {
        const std::size_t next = hint.next.load(std::memory_order_relaxed);
        if (next < n && fields[next].name.identity() == name.identity()) return found(next);
        // The one found last, asked for again (a look at a field's type, then its value).
        if (next - 1 < n && fields[next - 1].name.identity() == name.identity()) return next - 1;
        if (!may_have(name)) return n;
        return search(name, next < n ? next : 0, n);
    }
    std::size_t found(std::size_t i) const noexcept {
        hint.next.store(static_cast<std::uint32_t>(i + 1), std::memory_order_relaxed);
        return i;
    }
    // Out of line, so that the look at the hinted field above inlines.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    std::size_t search(const Symbol& name, std::size_t start, std::size_t n) const noexcept {
        if (start < n && fields[start].name == name) return found(start);
        for (std::size_t i = start + 1; i < n; ++i)
            if (fields[i].name == name) return found(i);
        for (std::size_t i = 0; i < start && i < n; ++i)
            if (fields[i].name == name) return found(i);
        return n;
    }
};

namespace detail {

inline const Tuple::Impl& empty_impl() {
    static const Tuple::Impl* e = new Tuple::Impl();
    return *e;
}

// The field to read, after the fault point; null when absent, TypeMismatch
// when it holds another type.
inline const Field* readable(const Tuple::Impl* impl, const Symbol& name, Type want) {
    detail::fault_point(fault::Op::Read, &name);
    if (!impl) return nullptr;
    const Field* f = impl->find(name);
    if (f && f->type != want) raise(error::TypeMismatch);
    return f;
}

inline bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool same_value(const Field& a, const Field& b);

inline bool same_tuple(const Tuple::Impl& a, const Tuple::Impl& b) {
    if (a.class_name != b.class_name || a.fields.size() != b.fields.size()) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const Field& fa = a.fields[i];
        const Field& fb = b.fields[i];
        if (fa.name != fb.name || fa.type != fb.type || !same_value(fa, fb)) return false;
    }
    return true;
}

inline bool same_value(const Field& a, const Field& b) {
    switch (a.type) {
        case Type::None: return true;
        case Type::Int: return std::get<int32_t>(a.value) == std::get<int32_t>(b.value);
        case Type::Double: return same_double(std::get<double>(a.value), std::get<double>(b.value));
        case Type::Bool: return std::get<bool>(a.value) == std::get<bool>(b.value);
        case Type::String: return a.string() == b.string();
        case Type::TimePeriod: return std::get<TimePeriod>(a.value) == std::get<TimePeriod>(b.value);
        case Type::TimeDate: return std::get<TimeDate>(a.value) == std::get<TimeDate>(b.value);
        case Type::Tuple: return a.tuple() == b.tuple();
        case Type::TupleList: return std::get<List<Tuple>>(a.value) == std::get<List<Tuple>>(b.value);
        case Type::StringList: return std::get<List<AString>>(a.value) == std::get<List<AString>>(b.value);
        case Type::IntArray: return std::get<Array<int>>(a.value) == std::get<Array<int>>(b.value);
    }
    return false;
}

inline void quote(std::ostringstream& os, const AString& s) {
    os << '"';
    for (char c : s.str()) {
        if (c == '"' || c == '\\') os << '\\' << c;
        else if (static_cast<unsigned char>(c) < 0x20) os << "\\x" << std::hex << int(c) << std::dec;
        else os << c;
    }
    os << '"';
}

inline void render(std::ostringstream& os, const Tuple& t);

inline void render_value(std::ostringstream& os, const Field& f) {
    switch (f.type) {
        case Type::None: os << "?"; break;
        case Type::Int: os << std::get<int32_t>(f.value); break;
        case Type::Double: {
            os.precision(17);
            os << std::get<double>(f.value);
            break;
        }
        case Type::Bool: os << (std::get<bool>(f.value) ? "true" : "false"); break;
        case Type::String: quote(os, f.string()); break;
        case Type::TimePeriod: {
            const TimePeriod& p = std::get<TimePeriod>(f.value);
            os << '(' << p.seconds() << "s " << p.microseconds() << "us " << (p.flag() ? "true" : "false") << ')';
            break;
        }
        case Type::TimeDate: {
            const TimeDate& d = std::get<TimeDate>(f.value);
            if (d.is_empty()) os << "(empty date)";
            else os << '@' << d.epoch_seconds();
            break;
        }
        case Type::Tuple: render(os, f.tuple()); break;
        case Type::TupleList: {
            os << '[';
            const char* sep = "";
            for (const Tuple& t : std::get<List<Tuple>>(f.value)) {
                os << sep;
                render(os, t);
                sep = ", ";
            }
            os << ']';
            break;
        }
        case Type::StringList: {
            os << '[';
            const char* sep = "";
            for (const AString& s : std::get<List<AString>>(f.value)) {
                os << sep;
                quote(os, s);
                sep = ", ";
            }
            os << ']';
            break;
        }
        case Type::IntArray: {
            const Array<int>& a = std::get<Array<int>>(f.value);
            os << "int[" << a.size() << "]{";
            std::size_t shown = 0;
            for (int v : a) {
                if (shown == 16) {
                    os << ", ...";
                    break;
                }
                os << (shown++ ? ", " : "") << v;
            }
            os << '}';
            break;
        }
    }
}

}  // namespace detail

// ---- construction -----------------------------------------------------------

// impl_ may be null: an empty tuple with an empty class name. A moved-from
// tuple is one.
inline Tuple::Tuple() : impl_(nullptr) {}

inline Tuple::Tuple(const char* class_name) : impl_(new Impl()) { impl_->class_name = Symbol(class_name); }

inline Tuple::Tuple(const Symbol& class_name) : impl_(new Impl()) { impl_->class_name = class_name; }

inline Tuple::Tuple(const Tuple& other) : impl_(other.impl_ ? new Impl(*other.impl_) : nullptr) {}

inline Tuple::Tuple(Tuple&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

// Into a tuple that has storage, the copy is made over its spare fields
// (element by element, so that their texts, arrays and nested tuples are
// reused), which then trade places with the fields: a failing copy leaves
// the tuple unchanged, and assigning the same shape again allocates nothing.
inline Tuple& Tuple::operator=(const Tuple& other) {
    if (this == &other) return *this;
    if (impl_ && other.impl_) {
        std::vector<detail::Field>& spare = impl_->spare.fields;
        spare = other.impl_->fields;
        impl_->fields.swap(spare);
        impl_->class_name = other.impl_->class_name;
        impl_->names = other.impl_->names;
        impl_->hint.next.store(0, std::memory_order_relaxed);
        return *this;
    }
    Impl* copy = other.impl_ ? new Impl(*other.impl_) : nullptr;
    delete impl_;
    impl_ = copy;
    return *this;
}

inline Tuple& Tuple::operator=(Tuple&& other) noexcept {
    if (this != &other) {
        delete impl_;
        impl_ = other.impl_;
        other.impl_ = nullptr;
    }
    return *this;
}

inline Tuple::~Tuple() { delete impl_; }

namespace detail {

// Copies `from` into `to` (the same as `to = from`, deep), reusing the
// field storage and texts that `to` already holds where they fit, so that
// copying into a tuple of the same shape again allocates nothing. Unlike
// the assignment, a failure part-way leaves `to` valid but with any of its
// fields: callers that need all or nothing use the assignment.
inline void assign_reusing(Tuple& to, const Tuple& from) {
    if (&to == &from) return;
    if (!to.impl_ || !from.impl_) {
        to = from;
        return;
    }
    // A cleared tuple's storage is in its spare fields, which the
    // assignment reuses.
    if (to.impl_->fields.empty()) {
        to = from;
        return;
    }
    to.impl_->class_name = from.impl_->class_name;
    to.impl_->fields = from.impl_->fields;  // element-wise assignment into the existing fields
    to.impl_->names = from.impl_->names;
}

// The spare field at the position a new field of `impl` takes, when it has
// this name and type and holds its own value (not a reference); else null.
inline Field* matching_spare(Tuple::Impl& impl, const Symbol& name, Type type) noexcept {
    std::vector<Field>& spare = impl.spare.fields;
    const std::size_t at = impl.fields.size();
    if (at >= spare.size()) return nullptr;
    Field& f = spare[at];
    return f.type == type && f.name == name && !f.is_ref() ? &f : nullptr;
}

// The fields of `t` for the decoder to overwrite by position, as they are
// (or as the last clear() kept them): a tuple refilled in the shape it had
// (the next frame's, the next element of a list) keeps each field where it
// was, its storage with it, and nothing is moved. Until end_refill() no
// lookup is made in `t`.
inline std::vector<Field>& refill_fields(Tuple& t) {
    if (!t.impl_) t.impl_ = new Tuple::Impl();
    Tuple::Impl& impl = *t.impl_;
    if (impl.fields.empty() && !impl.spare.fields.empty()) {
        impl.fields.swap(impl.spare.fields);
        for (const Field& f : impl.fields) impl.added(f.name);  // noted again, as they are back
    }
    impl.spare.fields.clear();
    impl.hint.next.store(0, std::memory_order_relaxed);
    return impl.fields;
}

// Ends a refill with the first `kept` fields, those written (all of them,
// or those before a failure): the rest go. Fields kept by a refill
// therefore always have distinct names, which the decoder relies on when it
// receives the same names again. `renamed`: some field was given a name it
// did not have there, or was added; the names are then noted again (else
// those noted still cover every field). With `kept` 0 it may end a refill
// that was not begun: a tuple received without fields.
inline void end_refill(Tuple& t, std::size_t kept, bool renamed) noexcept {
    if (!t.impl_) return;
    Tuple::Impl& impl = *t.impl_;
    impl.spare.fields.clear();
    if (kept < impl.fields.size()) impl.fields.erase(impl.fields.begin() + static_cast<std::ptrdiff_t>(kept), impl.fields.end());
    if (!renamed) return;
    impl.names.clear();
    for (const Field& f : impl.fields) impl.added(f.name);
}

// Empties the arrays of `t`, and of the tuples nested in it, that refer to
// a frame's bytes, so that the buffer is free to be read into again (a
// reader that decodes frame after frame into one tuple calls it once done
// with each). The fields stay, with the storage they hold. Lists of tuples
// are left as they are: an array they hold keeps its buffer, which is then
// not read into again.
inline void let_go_of_frames(Tuple& t) noexcept {
    if (!t.impl_) return;
    for (Field& f : t.impl_->fields) {
        if (auto* a = std::get_if<Array<int>>(&f.value)) {
            if (a->refers_to_frame()) a->clear();
        } else if (auto* inner = std::get_if<Tuple>(&f.value)) {
            let_go_of_frames(*inner);
        }
    }
}

}  // namespace detail

inline const Symbol& Tuple::class_name() const noexcept { return (impl_ ? *impl_ : detail::empty_impl()).class_name; }

inline void Tuple::set_class_name(const Symbol& class_name) {
    if (!impl_) {
        if (class_name.empty()) return;  // already the empty name
        impl_ = new Impl();
    }
    impl_->class_name = class_name;
}

// The fields go to the spare ones (those of an earlier clear are freed),
// and the field storage stays for the next fields. Lookups start again at
// the first field, where a refilled tuple's first read is.
inline void Tuple::clear() noexcept {
    if (impl_) {
        if (!impl_->fields.empty()) {
            impl_->spare.fields.clear();
            impl_->spare.fields.swap(impl_->fields);
        }
        impl_->names.clear();
        impl_->hint.next.store(0, std::memory_order_relaxed);
    }
}

inline void empty_for_reuse(Tuple& t) noexcept {
    t.clear();
    if (!t.class_name().empty()) t.set_class_name(Symbol());
}

inline void Tuple::reserve(std::size_t fields) {
    if (!impl_) {
        if (fields == 0) return;
        impl_ = new Impl();
    }
    impl_->fields.reserve(fields);
}

inline void Tuple::splice(Tuple& other) {
    if (&other == this || !other.impl_) return;
    if (!impl_) impl_ = new Impl();
    impl_->fields.reserve(impl_->fields.size() + other.impl_->fields.size());
    for (detail::Field& f : other.impl_->fields) {
        if (detail::Field* mine = impl_->find(f.name)) *mine = std::move(f);
        else {
            impl_->added(f.name);
            impl_->fields.push_back(std::move(f));
        }
    }
    other.impl_->fields.clear();
}

// ---- reads ------------------------------------------------------------------

inline int32_t Tuple::get_int(const Symbol& name, int32_t def) const {
    const detail::Field* f = detail::readable(impl_, name, Type::Int);
    return f ? std::get<int32_t>(f->value) : def;
}

inline double Tuple::get_double(const Symbol& name, double def) const {
    const detail::Field* f = detail::readable(impl_, name, Type::Double);
    return f ? std::get<double>(f->value) : def;
}

inline bool Tuple::get_bool(const Symbol& name, bool def) const {
    const detail::Field* f = detail::readable(impl_, name, Type::Bool);
    return f ? std::get<bool>(f->value) : def;
}

inline TimePeriod Tuple::get_time_period(const Symbol& name, const TimePeriod& def) const {
    const detail::Field* f = detail::readable(impl_, name, Type::TimePeriod);
    return f ? std::get<TimePeriod>(f->value) : def;
}

inline TimeDate Tuple::get_time_date(const Symbol& name, const TimeDate& def) const {
    const detail::Field* f = detail::readable(impl_, name, Type::TimeDate);
    return f ? std::get<TimeDate>(f->value) : def;
}

inline bool Tuple::get_astring(const Symbol& name, AString& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::String);
    if (!f) {
        out.clear();
        return false;
    }
    if (&f->string() != &out) out = f->string();
    return true;
}

inline bool Tuple::get_tuple(const Symbol& name, Tuple& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::Tuple);
    if (!f) {
        out = Tuple();
        return false;
    }
    out = Tuple(f->tuple());  // through a copy: `out` may be this tuple or hold the field
    return true;
}

inline bool Tuple::get_list_tuple(const Symbol& name, List<Tuple>& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::TupleList);
    if (!f) {
        out.clear();
        return false;
    }
    out = List<Tuple>(std::get<List<Tuple>>(f->value));
    return true;
}

inline bool Tuple::get_list_astring(const Symbol& name, List<AString>& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::StringList);
    if (!f) {
        out.clear();
        return false;
    }
    out = List<AString>(std::get<List<AString>>(f->value));
    return true;
}

inline bool Tuple::get_array_int(const Symbol& name, Array<int>& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::IntArray);
    if (!f) {
        out.clear();
        return false;
    }
    out = Array<int>(std::get<Array<int>>(f->value));
    return true;
}

namespace detail {

// What the reads by reference point at for an absent field. Built in
// static storage and never destroyed (neither holds any memory), so that a
// module unloaded with it leaks nothing and a late reader finds it intact.
inline const Tuple& empty_tuple() {
    alignas(Tuple) static unsigned char storage[sizeof(Tuple)];
    static const Tuple* e = new (storage) Tuple();
    return *e;
}
inline const List<Tuple>& empty_tuple_list() {
    alignas(List<Tuple>) static unsigned char storage[sizeof(List<Tuple>)];
    static const List<Tuple>* e = new (storage) List<Tuple>();
    return *e;
}

}  // namespace detail

inline bool Tuple::get_tuple(const Symbol& name, const Tuple*& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::Tuple);
    out = f ? &f->tuple() : &detail::empty_tuple();
    return f != nullptr;
}

inline bool Tuple::get_list_tuple(const Symbol& name, const List<Tuple>*& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::TupleList);
    out = f ? &std::get<List<Tuple>>(f->value) : &detail::empty_tuple_list();
    return f != nullptr;
}

inline bool Tuple::get_array_int(const Symbol& name, ArrayView<int>& out) const {
    const detail::Field* f = detail::readable(impl_, name, Type::IntArray);
    out = f ? ArrayView<int>(std::get<Array<int>>(f->value)) : ArrayView<int>();
    return f != nullptr;
}

// ---- writes -----------------------------------------------------------------

namespace detail {

// Puts `s` in the field `f` (replacing its value and type), or in a new
// field at the end when `f` is null.
inline void place(Tuple::Impl& impl, Field* f, const Symbol& name, Type type, Storage&& s) {
    if (f) {
        f->type = type;
        f->value = std::move(s);
    } else {
        impl.fields.push_back(Field{name, type, std::move(s)});
        impl.added(name);
    }
}

// The rest of write(): a field of another kind of value, a new field, or
// the tuple's first. Out of line, so that the usual write (a kept tuple's
// field overwritten with a value of its kind) stays small.
template <class V>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void write_placed(Tuple::Impl*& impl, const Symbol& name, Type type, V value) {
    if (!impl) impl = new Tuple::Impl();
    place(*impl, impl->find(name), name, type, Storage(std::in_place_type<V>, std::move(value)));
}

// Writes `value` under `name` (replacing in place, or appending), after the
// fault point, so that a failing write leaves the tuple unchanged.
// `value` is the caller's already (taken by value), so it may have come
// from one of our fields. A field that holds the same kind of value has it
// replaced where it is, without a visit of the variant.
template <class V>
inline void write(Tuple::Impl*& impl, const Symbol& name, Type type, V value) {
    detail::fault_point(fault::Op::Write, &name);
    if (impl) {
        Field* f = impl->find(name);
        if (f && f->type == type) {
            if (V* held = std::get_if<V>(&f->value)) {
                *held = std::move(value);
                return;
            }
        }
    }
    write_placed(impl, name, type, std::move(value));
}

// A copying write: as write() with a copy of `value`, except that a new
// field takes the storage of the spare field at its position when that one
// has its name and type (a tuple cleared and filled again in the same
// order, as a server fills the same answer call after call). The copy is
// made into the spare field before it joins the fields, so that a failing
// copy leaves the tuple unchanged.
template <class V>
inline void write_copy(Tuple::Impl*& impl, const Symbol& name, Type type, const V& value) {
    detail::fault_point(fault::Op::Write, &name);
    if (!impl) impl = new Tuple::Impl();
    Field* f = impl->find(name);
    if (!f) {
        if (Field* old = matching_spare(*impl, name, type)) {
            if (V* held = std::get_if<V>(&old->value)) {
                *held = value;
                impl->fields.push_back(std::move(*old));
                impl->added(name);
                return;
            }
        }
    }
    place(*impl, f, name, type, Storage(std::in_place_type<V>, value));  // the copy made before it is placed
}

}  // namespace detail

inline void Tuple::set_int(const Symbol& name, int32_t v) { detail::write<int32_t>(impl_, name, Type::Int, v); }
inline void Tuple::set_double(const Symbol& name, double v) { detail::write<double>(impl_, name, Type::Double, v); }
inline void Tuple::set_bool(const Symbol& name, bool v) { detail::write<bool>(impl_, name, Type::Bool, v); }
inline void Tuple::set_astring(const Symbol& name, const AString& v) { detail::write_copy(impl_, name, Type::String, v); }
inline void Tuple::set_time_period(const Symbol& name, const TimePeriod& v) { detail::write(impl_, name, Type::TimePeriod, v); }
inline void Tuple::set_time_date(const Symbol& name, const TimeDate& v) { detail::write(impl_, name, Type::TimeDate, v); }
inline void Tuple::set_tuple(const Symbol& name, const Tuple& v) { detail::write_copy(impl_, name, Type::Tuple, v); }
inline void Tuple::set_list_tuple(const Symbol& name, const List<Tuple>& v) {
    detail::write_copy(impl_, name, Type::TupleList, v);
}
inline void Tuple::set_list_astring(const Symbol& name, const List<AString>& v) {
    detail::write_copy(impl_, name, Type::StringList, v);
}
inline void Tuple::set_array_int(const Symbol& name, const Array<int>& v) {
    detail::write_copy(impl_, name, Type::IntArray, v);
}
inline void Tuple::set_array_int(const Symbol& name, Array<int>&& v) {
    detail::write(impl_, name, Type::IntArray, std::move(v));
}
inline void Tuple::set_list_astring(const Symbol& name, List<AString>&& v) {
    detail::write(impl_, name, Type::StringList, std::move(v));
}
inline void Tuple::set_tuple(const Symbol& name, Tuple&& v) { detail::write(impl_, name, Type::Tuple, std::move(v)); }
inline void Tuple::set_list_tuple(const Symbol& name, List<Tuple>&& v) {
    detail::write(impl_, name, Type::TupleList, std::move(v));
}
inline void Tuple::set_cref_tuple(const Symbol& name, const Tuple& v) { detail::write<const Tuple*>(impl_, name, Type::Tuple, &v); }
inline void Tuple::set_cref_astring(const Symbol& name, const AString& v) { detail::write<const AString*>(impl_, name, Type::String, &v); }

inline Tuple& Tuple::set_tuple(const Symbol& name) {
    detail::fault_point(fault::Op::Write, &name);
    if (!impl_) impl_ = new Impl();
    detail::Field* f = impl_->find(name);
    if (!f) {
        impl_->fields.push_back(detail::Field{name, Type::Tuple, Tuple()});
        impl_->added(name);
        return std::get<Tuple>(impl_->fields.back().value);
    }
    if (f->type != Type::Tuple) raise(error::TypeMismatch);
    if (auto p = std::get_if<const Tuple*>(&f->value)) f->value = Tuple(**p);
    return std::get<Tuple>(f->value);
}

inline List<Tuple>& Tuple::set_list_tuple(const Symbol& name) {
    detail::fault_point(fault::Op::Write, &name);
    if (!impl_) impl_ = new Impl();
    detail::Field* f = impl_->find(name);
    if (!f) {
        impl_->fields.push_back(detail::Field{name, Type::TupleList, List<Tuple>()});
        impl_->added(name);
        return std::get<List<Tuple>>(impl_->fields.back().value);
    }
    if (f->type != Type::TupleList) raise(error::TypeMismatch);
    return std::get<List<Tuple>>(f->value);
}

// ---- inspection -------------------------------------------------------------

inline std::size_t Tuple::field_count() const noexcept { return impl_ ? impl_->fields.size() : 0; }

namespace detail {
inline const Field& field_at(const Tuple::Impl* impl, std::size_t index) {
    if (!impl || index >= impl->fields.size()) raise(error::NoSuchField);
    return impl->fields[index];
}
}  // namespace detail

// Inlined: a writer compares a kept tuple's names with its own, one by one.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const Symbol& Tuple::field_name(std::size_t index) const { return detail::field_at(impl_, index).name; }
inline Type Tuple::field_type(std::size_t index) const { return detail::field_at(impl_, index).type; }
inline bool Tuple::field_is_ref(std::size_t index) const { return detail::field_at(impl_, index).is_ref(); }

inline const detail::Field* Tuple::detail_field(std::size_t index) const noexcept {
    if (!impl_ || index >= impl_->fields.size()) return nullptr;
    return &impl_->fields[index];
}

inline Type Tuple::type_of(const Symbol& name) const noexcept {
    if (!impl_) return Type::None;
    const detail::Field* f = impl_->find(name);
    return f ? f->type : Type::None;
}

inline bool Tuple::remove(const Symbol& name) noexcept {
    if (!impl_) return false;
    for (auto it = impl_->fields.begin(); it != impl_->fields.end(); ++it) {
        if (it->name == name) {
            impl_->fields.erase(it);
            return true;
        }
    }
    return false;
}

inline bool Tuple::operator==(const Tuple& other) const {
    return detail::same_tuple(impl_ ? *impl_ : detail::empty_impl(), other.impl_ ? *other.impl_ : detail::empty_impl());
}

namespace detail {
inline void render(std::ostringstream& os, const Tuple& t) { os << t.to_string(); }
}  // namespace detail

inline std::string Tuple::to_string() const {
    std::ostringstream os;
    const Impl& im = impl_ ? *impl_ : detail::empty_impl();
    os << im.class_name.str() << '{';
    const char* sep = "";
    for (const detail::Field& f : im.fields) {
        os << sep << f.name.str() << ':' << type_name(f.type) << (f.is_ref() ? "&" : "") << '=';
        detail::render_value(os, f);
        sep = ", ";
    }
    os << '}';
    return os.str();
}

}  // namespace corvane
