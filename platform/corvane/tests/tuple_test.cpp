// Tuples: typed reads and writes, defaults, references, splice, equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "thrown_code.h"

using namespace corvane;

namespace {

// One field of every type, in a fixed order.
Tuple every_type() {
    // Used twice below, as field "u" and as the first element of "lt". Tests read n back as 1, so
    // changing it here breaks their expected values.
    Tuple inner("test.Inner");
    inner.set_int("n", 1);
    Tuple t("test.Every");
    t.set_int("i", -7);
    t.set_double("d", 2.5);
    t.set_bool("b", true);
    t.set_astring("s", "text");
    t.set_time_period("p", TimePeriod(3, -4, true));
    t.set_time_date("t", TimeDate(1700000000));
    t.set_tuple("u", inner);
    t.set_list_tuple("lt", List<Tuple>{inner, Tuple("test.Other")});
    // The empty middle text has to survive as an element of its own: readers of "ls" expect three
    // elements with the second one empty.
    t.set_list_astring("ls", List<AString>{"a", "", "c"});
    t.set_array_int("ai", Array<int>{1, 2, 3});
    return t;
}

}  // namespace

// The cast gives nullptr the type const char*, so the call picks the constructor that takes text.
// A null name must end up the same as no name at all.
TEST(Tuple, ClassNameFromTextNullAndSetter) {
    EXPECT_EQ(Tuple("com::sarvel::zel::Measure").class_name(), Symbol("com::sarvel::zel::Measure"));
    EXPECT_TRUE(Tuple(static_cast<const char*>(nullptr)).class_name().empty());
    EXPECT_TRUE(Tuple().class_name().empty());
    Tuple t;
    t.set_class_name("x.Y");
    EXPECT_STREQ(t.class_name().c_str(), "x.Y");
    t.set_int("a", 1);
    t.clear();
    EXPECT_EQ(t.field_count(), 0u);
    EXPECT_STREQ(t.class_name().c_str(), "x.Y");  // clear keeps the class name
}

// Each type is read twice, once where the field exists and once from a tuple without fields. For
// the existing field the default differs from the stored value, for example 99 against -7, so a
// read that gave back the default by mistake would fail.
TEST(Tuple, TypedReadsGiveTheValueOrTheDefault) {
    const Tuple t = every_type();
    const Tuple none("test.Empty");
    EXPECT_EQ(t.get_int("i", 99), -7);
    EXPECT_EQ(none.get_int("i", 99), 99);
    EXPECT_EQ(t.get_double("d", 0.0), 2.5);
    EXPECT_EQ(none.get_double("d", -1.5), -1.5);
    EXPECT_TRUE(t.get_bool("b", false));
    EXPECT_TRUE(none.get_bool("b", true));
    EXPECT_EQ(t.get_time_period("p", TimePeriod()), TimePeriod(3, -4, true));
    EXPECT_EQ(none.get_time_period("p", TimePeriod(0, 0, true)), TimePeriod(0, 0, true));
    EXPECT_EQ(t.get_time_date("t", TimeDate(0)), TimeDate(1700000000));
    EXPECT_EQ(none.get_time_date("t", TimeDate(0)), TimeDate(0));
}

TEST(Tuple, ReadsByReferenceFillTheOutputAndAbsentReadsEmpty) {
    const Tuple t = every_type();
    const Tuple none;  // a tuple that never held anything

    // Every output in this test starts with stale content. The first read must replace it
    // entirely, and the second read, from a tuple without the field, must return false and also
    // empty what the first one left.
    AString s("stale");
    EXPECT_TRUE(t.get_astring("s", s));
    EXPECT_TRUE(s == "text");
    EXPECT_FALSE(none.get_astring("s", s));
    EXPECT_TRUE(s.is_empty());

    Tuple u("stale.Class");
    u.set_int("stale", 1);
    EXPECT_TRUE(t.get_tuple("u", u));
    EXPECT_STREQ(u.class_name().c_str(), "test.Inner");
    EXPECT_EQ(u.get_int("n", 0), 1);
    EXPECT_FALSE(none.get_tuple("u", u));
    EXPECT_EQ(u.field_count(), 0u);

    List<Tuple> lt{Tuple("stale")};
    EXPECT_TRUE(t.get_list_tuple("lt", lt));
    ASSERT_EQ(lt.size(), 2u);
    EXPECT_STREQ(lt[1].class_name().c_str(), "test.Other");
    EXPECT_FALSE(none.get_list_tuple("lt", lt));
    EXPECT_TRUE(lt.empty());

    List<AString> ls{"stale"};
    EXPECT_TRUE(t.get_list_astring("ls", ls));
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_TRUE(ls[1].is_empty());
    EXPECT_FALSE(none.get_list_astring("ls", ls));
    EXPECT_TRUE(ls.empty());

    Array<int> ai{9};
    EXPECT_TRUE(t.get_array_int("ai", ai));
    EXPECT_EQ(ai, (Array<int>{1, 2, 3}));
    EXPECT_FALSE(none.get_array_int("ai", ai));
    EXPECT_TRUE(ai.empty());
}

// The reads that point into the tuple instead of copying: the field itself
// (a field set by reference: the caller's value), or an empty value.
TEST(Tuple, ReadsInPlacePointAtTheFieldAndAbsentReadsEmpty) {
    Tuple t = every_type();
    const Tuple caller = every_type();
    // The tuple keeps only a reference, so the caller's object has to stay alive and in place for
    // as long as "ref" is read.
    t.set_cref_tuple("ref", caller);
    const Tuple none;

    const Tuple* u = nullptr;
    EXPECT_TRUE(t.get_tuple("u", u));
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->class_name().c_str(), "test.Inner");
    EXPECT_EQ(u->get_int("n", 0), 1);
    EXPECT_TRUE(t.get_tuple("ref", u));
    // Comparing addresses, not values: the caller's tuple equals the one in "u" field by field in
    // its making, so only the address shows that the read gave back the referenced object itself.
    EXPECT_EQ(u, &caller);
    EXPECT_FALSE(none.get_tuple("u", u));
    // A failed read still leaves a pointer that can be dereferenced, to a tuple without fields or
    // class name. Callers may rely on this and skip the null check.
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->field_count(), 0u);
    EXPECT_TRUE(u->class_name().empty());

    const List<Tuple>* lt = nullptr;
    EXPECT_TRUE(t.get_list_tuple("lt", lt));
    ASSERT_EQ(lt->size(), 2u);
    EXPECT_STREQ((*lt)[1].class_name().c_str(), "test.Other");
    EXPECT_FALSE(t.get_list_tuple("missing", lt));
    EXPECT_TRUE(lt->empty());

    // The view starts as a null pointer with a length of 5, a state no good read can leave. The
    // read must set both parts: the size becomes 3 and the elements become readable.
    ArrayView<int> ai(nullptr, 5);
    EXPECT_TRUE(t.get_array_int("ai", ai));
    ASSERT_EQ(ai.size(), 3u);
    EXPECT_EQ(ai[0], 1);
    EXPECT_EQ(ai[2], 3);
    // The tuple's own storage, not a copy of it.
    const detail::Field* stored = nullptr;
    // The walk ends when detail_field gives null, one past the last field. It has no early exit,
    // which is harmless because a name occurs at most once in a tuple.
    for (std::size_t i = 0; const detail::Field* f = t.detail_field(i); ++i)
        if (f->name == Symbol("ai")) stored = f;
    ASSERT_NE(stored, nullptr);
    // Equal data pointers prove that the view aliases the array inside the field. std::get also
    // throws if the field holds another type, so a wrong match cannot pass unnoticed.
    EXPECT_EQ(ai.data(), std::get<Array<int>>(stored->value).data());
    EXPECT_FALSE(none.get_array_int("ai", ai));
    EXPECT_TRUE(ai.empty());
}

// Reads in place count, fire and check types exactly as the copying reads.
TEST(Tuple, ReadsInPlaceCountFireAndCheckLikeCopies) {
    const Tuple t = every_type();
    const Tuple* u = nullptr;
    const List<Tuple>* lt = nullptr;
    ArrayView<int> ai;
    // Each entry pairs a reader with the one field of every_type() it fits. The lambdas capture
    // the outputs by reference, so all rounds write into the same three variables.
    const struct {
        const char* own;
        std::function<void(const char*)> read;
    } readers[] = {
        {"u", [&](const char* f) { t.get_tuple(f, u); }},
        {"lt", [&](const char* f) { t.get_list_tuple(f, lt); }},
        {"ai", [&](const char* f) { t.get_array_int(f, ai); }},
    };
    for (const auto& r : readers) {
        // The counts belong to the fault module and not to the tuple, so each round starts from
        // zero. Without this, the counts and the fault armed in one round could reach into the
        // next.
        fault::reset();
        EXPECT_EQ(thrown_code([&] { r.read(r.own); }), 0) << r.own;
        EXPECT_EQ(thrown_code([&] { r.read("i"); }), error::TypeMismatch) << r.own;
        EXPECT_EQ(thrown_code([&] { r.read("missing"); }), 0) << r.own;
        // Three reads ran since the reset, but only one named this field. The mismatched read of
        // "i" and the absent "missing" must not be counted under r.own.
        EXPECT_EQ(fault::count(fault::Op::Read, r.own), 1u) << r.own;
        // The fault must hit the very next read of this field, although one read of it was already
        // counted above. That read would otherwise succeed, so -55 can only come from the armed
        // fault.
        fault::arm(fault::Op::Read, 1, r.own, -55);
        EXPECT_EQ(thrown_code([&] { r.read(r.own); }), -55) << r.own;
    }
    // The last round leaves its counts behind, and perhaps an armed fault; tests that run later in
    // the same process must not see them.
    fault::reset();
}

TEST(Tuple, EveryReadOfAnotherTypeRaisesTypeMismatch) {
    const Tuple t = every_type();
    AString s;
    Tuple u;
    List<Tuple> lt;
    List<AString> ls;
    Array<int> ai;
    // Each reader is tried on every field but its own.
    const struct {
        const char* own;
        std::function<void(const char*)> read;
    } readers[] = {
        {"i", [&](const char* f) { t.get_int(f, 0); }},
        {"d", [&](const char* f) { t.get_double(f, 0); }},
        {"b", [&](const char* f) { t.get_bool(f, false); }},
        {"s", [&](const char* f) { t.get_astring(f, s); }},
        {"p", [&](const char* f) { t.get_time_period(f, TimePeriod()); }},
        {"t", [&](const char* f) { t.get_time_date(f, TimeDate()); }},
        {"u", [&](const char* f) { t.get_tuple(f, u); }},
        {"lt", [&](const char* f) { t.get_list_tuple(f, lt); }},
        {"ls", [&](const char* f) { t.get_list_astring(f, ls); }},
        {"ai", [&](const char* f) { t.get_array_int(f, ai); }},
    };
    // Ten readers against ten fields give 10 reads that must succeed and 90 that must raise
    // TypeMismatch. A new field type needs an entry in the table to be covered.
    for (const auto& r : readers) {
        EXPECT_EQ(thrown_code([&] { r.read(r.own); }), 0) << r.own;
        for (const auto& other : readers) {
            // The names are compared by text, since comparing two const char* values would compare
            // addresses.
            if (std::strcmp(other.own, r.own) == 0) continue;
            EXPECT_EQ(thrown_code([&] { r.read(other.own); }), error::TypeMismatch)
                << "reader of " << r.own << " on field " << other.own;
        }
    }
    // set_tuple(name) on a field of another type is a mismatch too.
    Tuple w = every_type();
    EXPECT_EQ(thrown_code([&] { w.set_tuple("i"); }), error::TypeMismatch);
    EXPECT_EQ(thrown_code([&] { w.set_list_tuple("u"); }), error::TypeMismatch);
    // The two refused calls must leave the tuple as it was: a mismatch is raised before anything
    // is changed, so "i" is still an int and "u" still a tuple.
    EXPECT_EQ(w, every_type());
}

TEST(Tuple, MovingWritesReplaceInPlaceLikeCopyingOnes) {
    Tuple t("x");
    // "arr" and "sub" first hold ints, so the moving writes further down have to change the type
    // of an existing field as well as its value. "list" and "tuples" do not exist yet and are
    // appended.
    t.set_int("arr", 0);
    t.set_int("after", 1);
    t.set_int("sub", 2);
    Array<int> a{1, 2, 3};
    t.set_array_int("arr", std::move(a));
    List<AString> l{"p", "q"};
    t.set_list_astring("list", std::move(l));
    Tuple inner("test.Inner");
    inner.set_int("n", 4);
    t.set_tuple("sub", std::move(inner));
    t.set_list_tuple("tuples", List<Tuple>{Tuple("test.A"), Tuple("test.B")});
    // The order is now arr, after, sub, list, tuples. Two writes reused existing places and two
    // added fields to the first three, hence five and not seven.
    ASSERT_EQ(t.field_count(), 5u);
    EXPECT_EQ(t.field_name(0), Symbol("arr"));
    EXPECT_EQ(t.field_name(2), Symbol("sub"));
    EXPECT_EQ(t.field_type(2), Type::Tuple);
    Tuple sub;
    t.get_tuple("sub", sub);
    EXPECT_EQ(sub.get_int("n", 0), 4);
    List<Tuple> tuples;
    t.get_list_tuple("tuples", tuples);
    ASSERT_EQ(tuples.size(), 2u);
    EXPECT_STREQ(tuples[1].class_name().c_str(), "test.B");
    Array<int> got;
    t.get_array_int("arr", got);
    EXPECT_EQ(got, (Array<int>{1, 2, 3}));
    List<AString> names;
    t.get_list_astring("list", names);
    EXPECT_EQ(names, (List<AString>{"p", "q"}));
}

TEST(Tuple, WritesKeepFirstPositionAndReplaceTypeInPlace) {
    Tuple t("x");
    t.set_int("a", 1);
    t.set_int("b", 2);
    // "a" turns from an int into a string but stays at index 0, ahead of "b". A remove followed by
    // an append would have put it at index 1.
    t.set_astring("a", "now a string");
    ASSERT_EQ(t.field_count(), 2u);
    EXPECT_EQ(t.field_name(0), Symbol("a"));
    EXPECT_EQ(t.field_type(0), Type::String);
    EXPECT_EQ(t.type_of("b"), Type::Int);
    EXPECT_EQ(t.type_of("c"), Type::None);
    // With two fields the valid indexes are 0 and 1, so 2 is the first one that raises. Looking up
    // an unknown name, as type_of does above, gives Type::None instead.
    EXPECT_EQ(thrown_code([&] { t.field_name(2); }), error::NoSuchField);
    EXPECT_TRUE(t.remove("a"));
    EXPECT_FALSE(t.remove("a"));
    // Removing "a" closes the gap, so "b" moves from index 1 to 0. Indexes held across a remove
    // are therefore no longer valid.
    EXPECT_EQ(t.field_name(0), Symbol("b"));
}

TEST(Tuple, CrefFieldsKeepTheCallersValue) {
    Tuple payload("test.Payload");
    AString text("before");
    Tuple request("test.Request");
    request.set_cref_tuple("payload", payload);
    request.set_cref_astring("text", text);
    request.set_tuple("copied", payload);
    // Both changes to the caller's values come after all three writes into the request. The
    // reference fields must show them, with "late" reading 5, while "copied" was taken earlier and
    // reads the default 0.
    payload.set_int("late", 5);
    text += " and after";

    EXPECT_TRUE(request.field_is_ref(0));
    EXPECT_TRUE(request.field_is_ref(1));
    EXPECT_FALSE(request.field_is_ref(2));
    Tuple seen;
    request.get_tuple("payload", seen);
    EXPECT_EQ(seen.get_int("late", 0), 5);
    // The same output is reused on purpose: it still holds late = 5 from the previous read, so a
    // result of 0 also shows that the read replaced the old fields.
    request.get_tuple("copied", seen);
    EXPECT_EQ(seen.get_int("late", 0), 0);
    AString got;
    request.get_astring("text", got);
    EXPECT_TRUE(got == "before and after");

    // A copy of the request still refers to the caller's values.
    const Tuple copy = request;
    EXPECT_TRUE(copy.field_is_ref(0));
    payload.set_int("later", 6);
    copy.get_tuple("payload", seen);
    EXPECT_EQ(seen.get_int("later", 0), 6);

    // Filling a by-reference field in place detaches it from the caller's value.
    request.set_tuple("payload").set_int("mine", 1);
    EXPECT_FALSE(request.field_is_ref(0));
    EXPECT_FALSE(payload.has("mine"));
}

TEST(Tuple, SetTupleByNameCreatesOrReturnsTheField) {
    Tuple reply("reply");
    Tuple& m = reply.set_tuple("measure");
    // The returned reference is the field itself, so this write needs no second set call to reach
    // the reply.
    m.set_int("id", 42);
    EXPECT_EQ(reply.type_of("measure"), Type::Tuple);
    Tuple again;
    reply.get_tuple("measure", again);
    EXPECT_EQ(again.get_int("id", 0), 42);
    // Asking again for an existing tuple field must return the same object and not a fresh one, or
    // values filled in through an earlier reference would be lost.
    EXPECT_EQ(&reply.set_tuple("measure"), &reply.set_tuple("measure"));

    List<Tuple>& l = reply.set_list_tuple("measures");
    l.push_back(Tuple("m1"));
    List<Tuple> got;
    reply.get_list_tuple("measures", got);
    EXPECT_EQ(got.size(), 1u);
}

TEST(Tuple, SpliceMovesFieldsInOrderReplacingNamesakes) {
    Tuple target("com::sarvel::zel::MeasureDetail");
    target.set_int("keep", 1);
    target.set_int("id", 0);
    Tuple source("anything");
    source.set_int("id", 42);
    source.set_astring("name", "m");
    // The target holds keep = 1 and id = 0, the source id = 42 and name = "m". The result is keep,
    // id, name: id takes the value 42 at its old index 1, and only name is appended.
    target.splice(source);
    EXPECT_STREQ(target.class_name().c_str(), "com::sarvel::zel::MeasureDetail");
    ASSERT_EQ(target.field_count(), 3u);
    EXPECT_EQ(target.field_name(1), Symbol("id"));
    EXPECT_EQ(target.get_int("id", 0), 42);
    EXPECT_EQ(target.field_name(2), Symbol("name"));
    EXPECT_EQ(source.field_count(), 0u);
    EXPECT_STREQ(source.class_name().c_str(), "anything");
    // Source and target are one object here. Moving the fields over and then emptying the source
    // would wipe the tuple, so this case must leave all three fields in place.
    target.splice(target);
    EXPECT_EQ(target.field_count(), 3u);

    // Splicing a field of the tuple's own sub-tuple (the proxy's reply path).
    Tuple reply("r");
    reply.set_tuple("measure").set_int("id", 7);
    Tuple out("o");
    out.splice(reply.set_tuple("measure"));
    EXPECT_EQ(out.get_int("id", 0), 7);
}

TEST(Tuple, EqualityIsDeepAndDoublesCompareByBits) {
    EXPECT_EQ(every_type(), every_type());
    Tuple a = every_type();
    a.set_int("i", -8);
    EXPECT_NE(a, every_type());
    Tuple b = every_type();
    b.set_class_name("test.Else");
    EXPECT_NE(b, every_type());

    Tuple x("x"), y("y");
    x.set_int("a", 1);
    x.set_int("b", 2);
    // y takes the class name of x, which leaves the order of "a" and "b" as the only difference
    // between the two.
    y.set_class_name("x");
    y.set_int("b", 2);
    y.set_int("a", 1);
    EXPECT_NE(x, y);  // field order matters

    Tuple n1("n"), n2("n");
    // NaN is not equal to itself under ==, and 0.0 equals -0.0. Comparing bits reverses both
    // results: the same NaN matches, and the two zeros differ by their sign bit.
    n1.set_double("v", std::numeric_limits<double>::quiet_NaN());
    n2.set_double("v", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(n1, n2);
    n1.set_double("v", 0.0);
    n2.set_double("v", -0.0);
    EXPECT_NE(n1, n2);

    // A field held by reference equals the same value copied.
    Tuple payload("p");
    payload.set_int("v", 3);
    Tuple r1("r"), r2("r");
    r1.set_cref_tuple("p", payload);
    r2.set_tuple("p", payload);
    EXPECT_EQ(r1, r2);
}

TEST(Tuple, CopiesAreIndependentAndMovesLeaveAnEmptyTuple) {
    Tuple a = every_type();
    Tuple b = a;
    // The write goes into a nested tuple, so it would show a copy that shared its inner values: a
    // must still read n as 1.
    b.set_tuple("u").set_int("n", 2);
    Tuple inner;
    a.get_tuple("u", inner);
    EXPECT_EQ(inner.get_int("n", 0), 1);

    Tuple c = std::move(b);
    EXPECT_EQ(b.field_count(), 0u);  // NOLINT: moved-from tuples are empty and usable
    b.set_int("again", 1);
    EXPECT_EQ(b.get_int("again", 0), 1);
    c = c;  // self-assignment keeps the value
    EXPECT_EQ(c.type_of("u"), Type::Tuple);

    // Reading a sub-tuple into itself.
    Tuple self("outer");
    self.set_tuple("u").set_int("n", 5);
    // The output is the very tuple that owns the field being read. Clearing or overwriting it
    // first would destroy the source, so the inner value has to be secured before the outer one
    // goes.
    self.get_tuple("u", self);
    EXPECT_EQ(self.get_int("n", 0), 5);
}

// One tuple assigned, cleared and refilled again and again with values of
// changing shapes (each time over the storage the earlier ones left): it
// always holds exactly the value last given, and the sources stay as they were.
TEST(Tuple, AssignmentsAndRefillsOverKeptStorageGiveExactlyTheNewValue) {
    const Tuple every = every_type();
    Tuple fewer("test.Fewer");
    fewer.set_int("i", 3);
    Tuple retyped("test.Every");  // the names of every_type(), other types
    // All ten names now hold strings. Nine fields change type, while "s" stays a string and
    // changes only its text.
    for (std::size_t k = 0; k < every.field_count(); ++k) retyped.set_astring(every.field_name(k), "other");
    Tuple nested("test.Nested");
    nested.set_tuple("inner", every);
    nested.set_list_tuple("list", List<Tuple>{every, fewer, every});
    // The order matters, since each value lands on the storage of the one before it: equal shapes
    // follow each other, many fields shrink to one, one grows to ten with other types, nested
    // values come and go, and an empty tuple sits in between.
    const Tuple sequence[] = {every, every, fewer, retyped, nested, nested, Tuple(), every, nested, fewer};

    Tuple assigned("start");
    assigned.set_int("old", 1);
    Tuple refilled;
    for (std::size_t i = 0; i < sizeof sequence / sizeof sequence[0]; ++i) {
        SCOPED_TRACE(i);
        const Tuple& v = sequence[i];
        // Taken before the assignment, to show afterwards that v was not altered through anything
        // it might share with the tuple assigned from it.
        const Tuple before(v);
        assigned = v;
        EXPECT_EQ(assigned, v) << assigned.to_string();
        EXPECT_EQ(v, before);

        // Field by field, with the copying writes, after a clear.
        refilled.clear();
        // clear() keeps the old class name, so without this line the name from the previous round
        // would remain and the comparison at the end would fail.
        refilled.set_class_name(v.class_name());
        for (std::size_t k = 0; k < v.field_count(); ++k) {
            const Symbol& name = v.field_name(k);
            switch (v.field_type(k)) {
                case Type::String: {
                    AString text;
                    v.get_astring(name, text);
                    refilled.set_astring(name, text);
                    break;
                }
                case Type::Tuple: {
                    const Tuple* t = nullptr;
                    v.get_tuple(name, t);
                    // t points into v, and the write makes the copy. v is not touched in between,
                    // so the pointer is still valid here.
                    refilled.set_tuple(name, *t);
                    break;
                }
                case Type::TupleList: {
                    const List<Tuple>* l = nullptr;
                    v.get_list_tuple(name, l);
                    refilled.set_list_tuple(name, *l);
                    break;
                }
                case Type::StringList: {
                    List<AString> l;
                    v.get_list_astring(name, l);
                    refilled.set_list_astring(name, l);
                    break;
                }
                case Type::IntArray: {
                    Array<int> a;
                    v.get_array_int(name, a);
                    refilled.set_array_int(name, a);
                    break;
                }
                // The scalar types all become an int of 0, which is enough here. For "test.Fewer",
                // i = 3 is refilled as i = 0, and the expected tuple below does the same.
                default: refilled.set_int(name, 0); break;
            }
        }
        // The same fields, the scalar ones as 0.
        Tuple expected(v.class_name());
        for (std::size_t k = 0; k < v.field_count(); ++k) {
            const Type type = v.field_type(k);
            if (type == Type::String || type == Type::Tuple || type == Type::TupleList || type == Type::StringList ||
                type == Type::IntArray) {
                // The expected field is made without the typed reads and writes used above: copy
                // the whole of v, drop every field but the k-th, and splice the one left over.
                // Going through k in order keeps the field order, which equality checks.
                Tuple one(v);
                // The names come from v and not from the shrinking copy, whose indexes shift with
                // each removal.
                for (std::size_t j = 0; j < v.field_count(); ++j)
                    if (j != k) one.remove(v.field_name(j));
                expected.splice(one);
            } else {
                expected.set_int(v.field_name(k), 0);
            }
        }
        EXPECT_EQ(refilled, expected) << refilled.to_string();
    }
}

// A field the accessors make after a clear is empty, whatever the field of
// that name held before the clear (its storage is kept behind it).
TEST(Tuple, AccessorsAfterAClearMakeEmptyFields) {
    Tuple t("test.Outer");
    t.set_tuple("part").set_int("n", 1);
    t.set_list_tuple("list").push_back(every_type());
    t.clear();
    Tuple& part = t.set_tuple("part");
    // Equality with Tuple() covers the class name as well as the fields, so neither n = 1 nor any
    // earlier name may come back.
    EXPECT_EQ(part, Tuple());
    part.set_int("m", 2);
    List<Tuple>& list = t.set_list_tuple("list");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.append(), Tuple());
    // Built without any clear, so it has no earlier contents. Equality with t shows that what lies
    // behind a cleared tuple is no part of its value.
    Tuple expected("test.Outer");
    expected.set_tuple("part").set_int("m", 2);
    expected.set_list_tuple("list").append();
    EXPECT_EQ(t, expected) << t.to_string();
}

TEST(Tuple, ToStringNamesEveryField) {
    const std::string s = every_type().to_string();
    // Each part is searched for on its own, so the test fixes how a single field is written but
    // not the order or the separators between fields.
    for (const char* part : {"test.Every{", "i:int=-7", "s:string=\"text\"", "test.Inner{n:int=1}", "int[3]{1, 2, 3}"})
        EXPECT_NE(s.find(part), std::string::npos) << part << " in " << s;
}

// Lookups skip what cannot match (the names a tuple has had) and start one
// past the last field found: whatever the order of the reads, the mix of
// names received and interned, and however many fields, each read finds
// its field and only its field.
TEST(Tuple, LookupsFindEveryFieldInAnyOrderAndWithAnyKindOfName) {
    Tuple t("test.Many");
    constexpr int kFields = 200;  // far more than the names' bits
    for (int i = 0; i < kFields; ++i) t.set_int(("many." + std::to_string(i)).c_str(), i);
    // Going down in steps of 3, from 199 to 1, the wanted field is never the one after the last
    // found. These reads must succeed without help from that starting point, while the next loop
    // jumps forward by 7.
    for (int i = kFields - 1; i >= 0; i -= 3) EXPECT_EQ(t.get_int(("many." + std::to_string(i)).c_str(), -1), i);
    for (int i = 0; i < kFields; i += 7) EXPECT_EQ(t.get_int(("many." + std::to_string(i)).c_str(), -1), i);
    for (int i = 0; i < kFields; i += 11) {  // a look at the type, then the value: one field asked twice
        const std::string name = "many." + std::to_string(i);
        EXPECT_EQ(t.type_of(name.c_str()), Type::Int);
        EXPECT_EQ(t.get_int(name.c_str(), -1), i);
        // Writes look fields up as well. Setting the same value again must hit the field just
        // read, which the count of 200 after the loop's end confirms.
        t.set_int(name.c_str(), i);
        EXPECT_EQ(t.get_int(name.c_str(), -1), i);
    }
    EXPECT_EQ(t.get_int("many.absent", -1), -1);
    t.set_int("many.5", 55);  // replaced in place, not added
    EXPECT_EQ(t.field_count(), std::size_t(kFields));
    EXPECT_EQ(t.get_int("many.5", -1), 55);
    t.clear();
    // This field was found a moment ago. After the clear, neither the remembered position nor the
    // storage that was kept may make it appear again.
    EXPECT_EQ(t.get_int("many.5", -1), -1);

    // A received name that no code had interned, then interned by another
    // symbol: the two find each other's fields by their text. (Received
    // names are interned up to a bound: reached first.)
    for (std::size_t i = 0; i <= detail::kMaxNamesFromWire; ++i) {
        const std::string filler = "lookup.filler." + std::to_string(i);
        Symbol::received(filler.data(), filler.size());
    }
    // 11 is the length of "lookup.late". This must come before the Symbol made from the same text
    // two lines below, because a text that is already interned would not give the symbol without
    // interning that this part needs.
    const Symbol received = Symbol::received("lookup.late", 11);
    ASSERT_FALSE(received.interned());
    const Symbol interned("lookup.late");
    Tuple a;
    // Puts another field first, so that the one searched for sits at index 1 and has to be told
    // apart by name.
    a.set_int("lookup.first", 1);
    a.set_int(interned, 2);
    EXPECT_EQ(a.get_int(received, -1), 2);
    Tuple b;
    b.set_int("lookup.first", 1);
    b.set_int(received, 3);
    EXPECT_EQ(b.get_int(interned, -1), 3);
    // Writing through the other kind of symbol must replace the value 3 and not add a namesake:
    // the count stays 2, and the received symbol then reads 4.
    b.set_int(interned, 4);  // the same field
    EXPECT_EQ(b.field_count(), 2u);
    EXPECT_EQ(b.get_int(received, -1), 4);
}
