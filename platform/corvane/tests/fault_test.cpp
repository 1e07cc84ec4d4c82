// Fault control: the n-th read or write of a named field raises, once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "thrown_code.h"

using namespace corvane;

namespace {

// The counters and armed faults live outside the fixture, in state the tests share. Resetting on
// both sides keeps a fault left armed by one test from raising in the next, and lets the exact
// counts below start from zero.
class FaultControl : public ::testing::Test {
protected:
    void SetUp() override { fault::reset(); }
    void TearDown() override { fault::reset(); }
};

}  // namespace

TEST_F(FaultControl, NthReadOfANamedFieldRaisesOnceWithItsCode) {
    Tuple t("x");
    t.set_int("a", 1);
    t.set_int("b", 2);
    // Arms the second read after this call. Writes of "a" are a different operation and do not
    // move it along.
    fault::arm(fault::Op::Read, 2, "a", -77);
    EXPECT_EQ(fault::pending(), 1u);
    EXPECT_EQ(t.get_int("a", 0), 1);             // first read of "a"
    EXPECT_EQ(t.get_int("b", 0), 2);             // other fields do not count
    EXPECT_EQ(thrown_code([&] { t.get_int("a", 0); }), -77);
    EXPECT_EQ(fault::pending(), 0u);
    EXPECT_EQ(t.get_int("a", 0), 1);             // fired once
    // The read that raised is counted as well: two that returned and one that raised make 3 for
    // "a", and the one read of "b" brings the unnamed total to 4.
    EXPECT_EQ(fault::count(fault::Op::Read, "a"), 3u);
    EXPECT_EQ(fault::count(fault::Op::Read, "b"), 1u);
    EXPECT_EQ(fault::count(fault::Op::Read), 4u);
}

// More distinct fields than the counters kept without a lock hold: every
// one is still counted, and still fires.
TEST_F(FaultControl, EveryFieldIsCountedHoweverManyThereAre) {
    const Tuple t("x");
    constexpr int kFields = 6000;
    // Two rounds, so that each name is counted once when it is new and once when it is already
    // known. The tuple holds none of them, as a read of an absent field counts too.
    for (int round = 1; round <= 2; ++round)
        for (int i = 0; i < kFields; ++i) t.get_int(("f" + std::to_string(i)).c_str(), 0);
    // Samples 13 names, f0, f499 and so on up to f5988. The stride misses the last name, so f5999
    // is checked by itself below.
    for (int i = 0; i < kFields; i += 499)
        EXPECT_EQ(fault::count(fault::Op::Read, ("f" + std::to_string(i)).c_str()), 2u) << i;
    EXPECT_EQ(fault::count(fault::Op::Read, "f5999"), 2u);
    EXPECT_EQ(fault::count(fault::Op::Read), 2u * kFields);
    // Armed after two reads of f5999 were already counted: the 1 means the next read, not the
    // first since the reset.
    fault::arm(fault::Op::Read, 1, "f5999", -9);
    EXPECT_EQ(thrown_code([&] { t.get_int("f5999", 0); }), -9);
    fault::reset();
    // Checks the first and the last name counted, so that a reset that clears just part of the
    // counters shows.
    EXPECT_EQ(fault::count(fault::Op::Read, "f0"), 0u);
    EXPECT_EQ(fault::count(fault::Op::Read, "f5999"), 0u);
}

TEST_F(FaultControl, ReadsOfAbsentFieldsAndEveryReaderCount) {
    const Tuple t("x");
    AString s;
    Tuple u;
    // With no code given, the fault raises error::InjectedFault.
    fault::arm(fault::Op::Read, 1, "missing");
    EXPECT_EQ(thrown_code([&] { t.get_astring("missing", s); }), error::InjectedFault);
    // Getters of three types share one count, kept by field name. Counting starts at the arming:
    // if the get_astring above were included, get_double would be the third read and raise outside
    // thrown_code.
    fault::arm(fault::Op::Read, 3, "missing");
    t.get_tuple("missing", u);
    t.get_double("missing", 0.0);
    EXPECT_EQ(thrown_code([&] { t.get_bool("missing", false); }), error::InjectedFault);
}

TEST_F(FaultControl, FailingWriteLeavesTheTupleUnchanged) {
    Tuple t("x");
    t.set_int("a", 1);
    // Serves as the expected value after each failed write, and also as the argument of the
    // set_cref_tuple case.
    const Tuple before = t;
    const struct {
        const char* what;
        std::function<void()> write;
    } writes[] = {
        {"set_int", [&] { t.set_int("a", 2); }},
        {"set_astring", [&] { t.set_astring("a", "s"); }},
        {"set_cref_tuple", [&] { t.set_cref_tuple("a", before); }},
        {"set_tuple(name)", [&] { t.set_tuple("a"); }},
        {"set_list_tuple(name)", [&] { t.set_list_tuple("a"); }},
        {"type change", [&] { t.set_double("a", 1.0); }},
        {"set_array_int(moved)", [&] { t.set_array_int("a", Array<int>{1, 2}); }},
        {"set_list_astring(moved)", [&] { t.set_list_astring("a", List<AString>{"x"}); }},
    };
    // Each fault fires once, so it is armed again for each writer. A setter that cleared the old
    // value or changed the type before raising would no longer compare equal to the int 1 in
    // `before`.
    for (const auto& w : writes) {
        fault::arm(fault::Op::Write, 1, "a");
        EXPECT_EQ(thrown_code(w.write), error::InjectedFault) << w.what;
        EXPECT_EQ(t, before) << w.what;
    }
    t.set_int("other", 5);  // other fields are not armed
    EXPECT_EQ(t.get_int("other", 0), 5);
}

TEST_F(FaultControl, SeveralFaultsFireIndependentlyAndResetDisarms) {
    Tuple t("x");
    fault::arm(fault::Op::Write, 1, "a", -1);
    fault::arm(fault::Op::Write, 2, "b", -2);
    EXPECT_EQ(fault::pending(), 2u);
    // First of the two writes that the fault on "b" waits for. The write of "a" in between does
    // not advance it.
    t.set_int("b", 1);
    EXPECT_EQ(thrown_code([&] { t.set_int("a", 1); }), -1);
    EXPECT_EQ(thrown_code([&] { t.set_int("b", 2); }), -2);
    // Left armed on purpose: init() returning 0 at the end shows that the reset disarmed it.
    fault::arm(fault::Op::Init, 1);
    fault::reset();
    EXPECT_EQ(fault::pending(), 0u);
    EXPECT_EQ(fault::count(fault::Op::Write), 0u);
    EXPECT_EQ(init(), 0);
}

TEST_F(FaultControl, InitCountsAndCanBeMadeToRaise) {
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(fault::count(fault::Op::Init), 2u);
    // Init has no field, hence the null name. The two calls above are not included, so the next
    // one raises.
    fault::arm(fault::Op::Init, 1, nullptr, -5);
    EXPECT_EQ(thrown_code([] { init(); }), -5);
}

TEST_F(FaultControl, RemembersTheNameOfTheLatestBind) {
    char name[64] = "untouched";
    // Before a bind is recorded the answer is -1 and the buffer is not written.
    EXPECT_EQ(fault::last_bind_name(name, sizeof name), -1);
    EXPECT_STREQ(name, "untouched");

    Service::bind("a.B:svc@malformed");
    Service::bind("a.B:other@TCPIP:");
    // The return value is the length of the whole name: 4 for "a.B:", 5 for "other", 1 for "@" and
    // 6 for "TCPIP:" make 16. Names that cannot be resolved are recorded too.
    EXPECT_EQ(fault::last_bind_name(name, sizeof name), 16);
    EXPECT_STREQ(name, "a.B:other@TCPIP:");

    char small[5];
    // Five bytes take four characters and the terminator. The full length is still returned, so a
    // caller can tell that the text was cut.
    EXPECT_EQ(fault::last_bind_name(small, sizeof small), 16);
    EXPECT_STREQ(small, "a.B:");

    Service::bind(nullptr);
    // A null name is recorded as an empty text of length 0, which stays distinct from the -1 for
    // no bind.
    EXPECT_EQ(fault::last_bind_name(name, sizeof name), 0);
    EXPECT_STREQ(name, "");

    fault::arm(fault::Op::Bind, 1);
    EXPECT_NE(thrown_code([] { Service::bind("a.B:failing@TCPIP:h:1"); }), 0);
    EXPECT_EQ(fault::last_bind_name(name, sizeof name), 21);  // recorded even when the bind fails

    fault::reset();
    EXPECT_EQ(fault::last_bind_name(name, sizeof name), -1);
}

TEST_F(FaultControl, TheEncodersFieldAccessNeitherCountsNorFires) {
    Tuple t("x");
    t.set_array_int("a", Array<int>{4, 5});
    fault::reset();
    fault::arm(fault::Op::Read, 1, "a");
    // Reaches the field by position instead of through a getter, so the fault armed on "a" stays
    // pending and the read count stays 0. A position past the last field gives null, also for an
    // empty tuple.
    const auto* f = t.detail_field(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, Symbol("a"));
    EXPECT_EQ(f->type, Type::IntArray);
    EXPECT_EQ(t.detail_field(1), nullptr);
    EXPECT_EQ(Tuple().detail_field(0), nullptr);
    EXPECT_EQ(fault::count(fault::Op::Read), 0u);
    EXPECT_EQ(fault::pending(), 1u);
}
