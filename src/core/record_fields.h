// Interface records as data. Each record class is declared once as a table
// of its fields (tuple field name, kind, record member), one line a field;
// generic code walks the table to convert a tuple into the record (reading)
// or the record into a tuple (writing). A record whose writing order differs
// from its reading order gives a second order, by field names, and nothing
// else.
//
// Every conversion runs under a handler of its own for the middleware's
// integer failures: one that arrives ends that conversion at the failing
// field, what was already converted stays, and the enclosing conversion
// goes on with its next field.
//
// A typed wrapper stands for one tuple class: it is a tuple made empty with
// the class's name and names the class's record and its fields:
//
//     struct SourceActivity : TypedTuple<SourceActivity> {
//         using Record = SourceActivityRecord;
//         static constexpr const char* kClassName = "com::sarvel::zel::SourceActivity";
//         static const Fields<Record>& fields();        // the record's table
//         // static const Fields<Record>& read_fields();  when reading differs
//         // static const Fields<Record>& write_fields(); when writing differs
//     };
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/caller_text.h"
#include "core/dates.h"
#include "core/durations.h"
#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {
namespace records {

using mw::Symbol;
using mw::Tuple;

// One field of `Record`: its tuple name and its two conversions.
template <class Record>
struct Field {
    Symbol name;
    void (*read)(const Tuple& from, const Symbol& name, Record& into);
    void (*write)(Tuple& into, const Symbol& name, const Record& from);
};

template <class Record>
using Fields = std::vector<Field<Record>>;

// ---- typed wrappers ----------------------------------------------------

// The tuple of one class: empty, with the class's name (the symbol is made
// on first use and kept). With a Base wrapper, the tuple is first made as
// that class, then emptied and renamed.
template <class Self, class Base = Tuple>
class TypedTuple : public Base {
public:
    static const Symbol& class_symbol() {
        static const Symbol symbol(Self::kClassName);
        return symbol;
    }
    // Unless the class says otherwise, both directions visit its fields in
    // the order of its table.
    static const auto& read_fields() { return Self::fields(); }
    static const auto& write_fields() { return Self::fields(); }

protected:
    TypedTuple() {
        this->clear();
        this->set_class_name(class_symbol());
    }
};

// ---- the generic conversions --------------------------------------------

// True when every field was read (no failure ended the record).
template <class Wrapper>
bool read_record(const Tuple& from, typename Wrapper::Record& into) {
    static const auto& fields = Wrapper::read_fields();  // asked once, not for every record of a list
    try {
        for (const auto& field : fields) field.read(from, field.name, into);
        return true;
    } catch (mw::Failure) {
        return false;  // ends this record only; what was read stays
    }
}

// The number of fields written: all of the record's, or those before the
// field whose failure ended it.
template <class Wrapper>
std::size_t write_record(const typename Wrapper::Record& from, Tuple& into) {
    std::size_t written = 0;
    try {
        const auto& fields = Wrapper::write_fields();
        into.reserve(into.field_count() + fields.size());  // the field storage once
        for (const auto& field : fields) {
            field.write(into, field.name, from);
            ++written;
        }
    } catch (mw::Failure) {
        // Ends this record only; the tuple keeps what was set.
    }
    return written;
}

// The sub-tuple `name` of `from` into `into`, under a handler of its own: a
// failure to take the sub-tuple, or inside it, ends only this. True when
// every field was read.
template <class Wrapper>
bool read_part(const Tuple& from, const Symbol& name, typename Wrapper::Record& into) {
    try {
        const Tuple* part = nullptr;  // read in place, while `from` lives
        from.get_tuple(name, part);
        return read_record<Wrapper>(*part, into);
    } catch (mw::Failure) {
        return false;  // what was read stays
    }
}

// `fields` in the order of `names`, each field exactly once.
template <class Record>
Fields<Record> reorder(const Fields<Record>& fields, const std::vector<const char*>& names) {
    Fields<Record> ordered;
    std::vector<bool> used(fields.size(), false);
    for (const char* name : names) {
        const Symbol wanted(name);
        std::size_t i = 0;
        while (i < fields.size() && fields[i].name != wanted) ++i;
        if (i == fields.size() || used[i]) throw std::logic_error(std::string("field order: ") + name);
        used[i] = true;
        ordered.push_back(fields[i]);
    }
    if (ordered.size() != fields.size()) throw std::logic_error("field order: a field is missing");
    return ordered;
}

// ---- field kinds ---------------------------------------------------------

namespace detail {
template <class>
struct MemberOf;
template <class R, class M>
struct MemberOf<M R::*> {
    using Record = R;
    using Type = M;
};
}  // namespace detail

template <auto Member>
using RecordOf = typename detail::MemberOf<decltype(Member)>::Record;
template <auto Member>
using TypeOf = typename detail::MemberOf<decltype(Member)>::Type;

// A double; absent reads 0.0.
template <auto Member>
Field<RecordOf<Member>> real(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, double>::value, "real: a double member");
    return {name, [](const Tuple& t, const Symbol& n, R& r) { r.*Member = t.get_double(n, 0.0); },
            [](Tuple& t, const Symbol& n, const R& r) { t.set_double(n, r.*Member); }};
}

// A signed 32-bit integer; absent reads 0.
template <auto Member>
Field<RecordOf<Member>> integer(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, int32_t>::value, "integer: an int32_t member");
    return {name, [](const Tuple& t, const Symbol& n, R& r) { r.*Member = t.get_int(n, 0); },
            [](Tuple& t, const Symbol& n, const R& r) { t.set_int(n, r.*Member); }};
}

// A one-byte boolean; absent reads false. Written from the byte as the
// caller left it (any non-zero byte is true).
template <auto Member>
Field<RecordOf<Member>> flag(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, bool>::value && sizeof(bool) == 1, "flag: a bool member");
    return {name, [](const Tuple& t, const Symbol& n, R& r) { r.*Member = t.get_bool(n, false); },
            [](Tuple& t, const Symbol& n, const R& r) {
                unsigned char byte = 0;
                std::memcpy(&byte, &(r.*Member), 1);
                t.set_bool(n, byte != 0);
            }};
}

// Signed microseconds as a TimePeriod; absent reads (0, 0, true): 0.
template <auto Member>
Field<RecordOf<Member>> duration(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, int64_t>::value, "duration: an int64_t member");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                r.*Member = to_microseconds(t.get_time_period(n, absent_time_period()));
            },
            [](Tuple& t, const Symbol& n, const R& r) { t.set_time_period(n, to_time_period(r.*Member)); }};
}

// Signed epoch seconds as a TimeDate; absent reads as the date of 0.
template <auto Member>
Field<RecordOf<Member>> date(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, int64_t>::value, "date: an int64_t member");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                r.*Member = to_epoch_seconds(t.get_time_date(n, absent_time_date()));
            },
            [](Tuple& t, const Symbol& n, const R& r) { t.set_time_date(n, to_time_date(r.*Member)); }};
}

// A text read through `Give` (give_caller_text or give_caller_key) and
// written from the caller's text (null: empty).
template <auto Member, void (*Give)(const mw::AString&, char*&)>
Field<RecordOf<Member>> text_given(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, char*>::value, "text: a char* member");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                mw::AString value;
                t.get_astring(n, value);
                Give(value, r.*Member);
            },
            [](Tuple& t, const Symbol& n, const R& r) { t.set_astring(n, caller_text(r.*Member)); }};
}

// A text: read as caller text (an empty or absent text leaves the field),
// written from the caller's text (null: empty).
template <auto Member>
Field<RecordOf<Member>> text(const char* name) {
    return text_given<Member, &give_caller_text>(name);
}

// The key text of a records<> entry (null ends the list on writing): read
// as a text, except that an empty text read into a null field stores an
// empty caller text (give_caller_key); written as a text.
template <auto Member>
Field<RecordOf<Member>> key_text(const char* name) {
    return text_given<Member, &give_caller_key>(name);
}

// An array of counts into a fixed array of channels: count k into channel
// k, as many as both hold (one bounded copy); channels past the counts keep
// what they held.
template <std::size_t Channels>
void copy_channels(const mw::ArrayView<int>& counts, int32_t (&channels)[Channels]) {
    const std::size_t n = counts.size() < Channels ? counts.size() : Channels;
    if (n != 0) std::memcpy(channels, counts.data(), n * sizeof(int32_t));
}

template <auto Member>
Field<RecordOf<Member>> channels(const char* name) {
    using R = RecordOf<Member>;
    using Array = TypeOf<Member>;
    static_assert(std::is_array<Array>::value && std::is_same<std::remove_extent_t<Array>, int32_t>::value &&
                      sizeof(int) == sizeof(int32_t),
                  "channels: an int32_t array member");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                mw::ArrayView<int> counts;  // the tuple's own counts, not a copy
                t.get_array_int(n, counts);
                copy_channels(counts, r.*Member);
            },
            [](Tuple& t, const Symbol& n, const R& r) {
                mw::Array<int> counts;
                counts.assign(reinterpret_cast<const int*>(r.*Member), std::extent<Array>::value);
                t.set_array_int(n, std::move(counts));
            }};
}

// True when `t` holds exactly the fields of `fields`, named in that order.
template <class Record>
bool named_as(const Tuple& t, const Fields<Record>& fields) noexcept {
    if (t.field_count() != fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (t.field_name(i) != fields[i].name) return false;
    return true;
}

// Removes the fields of `t` after its first `count`.
inline void keep_first(Tuple& t, std::size_t count) {
    while (t.field_count() > count) {
        const Symbol last = t.field_name(t.field_count() - 1);
        t.remove(last);
    }
}

// Writes a sub-record: into the sub-tuple already there, given the
// wrapper's class, or else into a new wrapper, moved into the field once
// filled. Either way the field holds the sub-record's fields, in writing
// order, and no others. A sub-tuple already in that shape (the one the
// server sent back) is overwritten in place, so that nested sub-tuples
// keep their storage, and after a failure loses the fields from the failing
// one on, as an emptied one would hold; any other is emptied first (what
// its fields held is storage for the new ones).
template <class Wrapper>
void write_part(Tuple& t, const Symbol& n, const typename Wrapper::Record& from) {
    if (mw::holds_tuple(t, n)) {
        Tuple& sub = t.set_tuple(n);
        sub.set_class_name(Wrapper::class_symbol());
        if (named_as(sub, Wrapper::write_fields())) return keep_first(sub, write_record<Wrapper>(from, sub));
        sub.clear();
        write_record<Wrapper>(from, sub);
        return;
    }
    Wrapper sub;
    write_record<Wrapper>(from, sub);
    t.set_tuple(n, static_cast<Tuple&&>(sub));
}

// A sub-record: a sub-tuple of Wrapper's class, filled from the sub-record
// (also when its conversion ended early).
template <auto Member, class Wrapper>
Field<RecordOf<Member>> record(const char* name) {
    using R = RecordOf<Member>;
    static_assert(std::is_same<TypeOf<Member>, typename Wrapper::Record>::value, "record: the wrapper's record");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                const Tuple* sub = nullptr;  // read in place
                t.get_tuple(n, sub);
                read_record<Wrapper>(*sub, r.*Member);
            },
            [](Tuple& t, const Symbol& n, const R& r) {
                write_part<Wrapper>(t, n, r.*Member);
            }};
}

// A fixed array of texts as a list of strings. Reading stores the list's
// non-empty texts as caller text from slot 0 on, at most the array's
// capacity; an empty text takes no slot, and slots after the last text keep
// what they held. Writing takes slots from 0 while the index is below the
// capacity (tested first) and the slot is not null; an empty text is sent
// as an empty string. The list is set also when empty.
template <auto Member>
Field<RecordOf<Member>> texts(const char* name) {
    using R = RecordOf<Member>;
    using Array = TypeOf<Member>;
    constexpr std::size_t kCapacity = std::extent<Array>::value;
    static_assert(std::is_array<Array>::value && std::is_same<std::remove_extent_t<Array>, char*>::value,
                  "texts: an array of char*");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                mw::List<mw::AString> list;
                t.get_list_astring(n, list);
                std::size_t j = 0;
                for (const mw::AString& element : std::as_const(list)) {  // a share of the tuple's list stays one
                    if (j == kCapacity) break;
                    if (element.is_empty()) continue;
                    give_caller_text(element, (r.*Member)[j]);
                    ++j;
                }
            },
            [](Tuple& t, const Symbol& n, const R& r) {
                mw::List<mw::AString> list;
                for (std::size_t i = 0; i < kCapacity && (r.*Member)[i] != nullptr; ++i) {
                    list.push_back(mw::AString((r.*Member)[i]));
                }
                t.set_list_astring(n, std::move(list));
            }};
}

// A fixed array of sub-records as a list of Wrapper tuples. Reading fills
// entries from 0 in list order, at most the array's capacity; the entries
// after the list keep what they held. Writing takes entries from 0 while the
// index is below the capacity (tested first) and the entry's Key text is not
// null; the list is set also when empty.
template <auto Member, class Wrapper, auto Key>
Field<RecordOf<Member>> records(const char* name) {
    using R = RecordOf<Member>;
    using Array = TypeOf<Member>;
    using Entry = std::remove_extent_t<Array>;
    constexpr std::size_t kCapacity = std::extent<Array>::value;
    static_assert(std::is_array<Array>::value && std::is_same<Entry, typename Wrapper::Record>::value,
                  "records: an array of the wrapper's record");
    static_assert(std::is_same<RecordOf<Key>, Entry>::value && std::is_same<TypeOf<Key>, char*>::value,
                  "records: the key is a text of the entry");
    return {name,
            [](const Tuple& t, const Symbol& n, R& r) {
                const mw::List<Tuple>* list = nullptr;  // read in place
                t.get_list_tuple(n, list);
                std::size_t i = 0;
                for (const Tuple& element : *list) {
                    if (i == kCapacity) break;
                    read_record<Wrapper>(element, (r.*Member)[i]);
                    ++i;
                }
            },
            [](Tuple& t, const Symbol& n, const R& r) {
                auto fill = [&](mw::List<Tuple>& list) {
                    for (std::size_t i = 0; i < kCapacity && (r.*Member)[i].*Key != nullptr; ++i) {
                        Tuple& element = list.append();
                        element.set_class_name(Wrapper::class_symbol());
                        write_record<Wrapper>((r.*Member)[i], element);
                    }
                };
                // The list already there is refilled, its elements' storage reused.
                if (mw::holds_tuple_list(t, n)) {
                    mw::List<Tuple>& list = t.set_list_tuple(n);
                    list.clear();
                    fill(list);
                    return;
                }
                mw::List<Tuple> list;
                fill(list);
                t.set_list_tuple(n, std::move(list));
            }};
}

}  // namespace records
}  // namespace core
}  // namespace zel_dotnet
