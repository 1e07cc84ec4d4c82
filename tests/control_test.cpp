// The eight control exports on both server paths: what they send and their
// failures (what they make of the server's status: results_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"

using namespace corvane;
using namespace rig;

namespace {

// A row pairs an export with the server operation it triggers. The tests use operation to script
// the server's answer, and boolean to pick the expected failure value in failure_value().
struct Export {
    const char* name;
    const char* operation;
    bool boolean;
    std::function<int32_t()> call;  // a boolean result as 0 or 1
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Both failure tests loop over it, so an export added here is covered by them without
// further changes.
const std::vector<Export>& control_exports() {
    static const std::vector<Export> exports = {
        {"zel_startCalibration", "startCalibration", false, [] { return zel_startCalibration(); }},
        {"zel_abort", "abort", true, [] { return int32_t(zel_abort()); }},
        {"startAccuracyCheck", "startAccuracyCheck", false, [] { return startAccuracyCheck(); }},
        {"zel_acquisition_byCount", "startSpectrumAcquisitionByCounts", false,
         [] { return zel_acquisition_byCount(100); }},
        {"zel_acquisition_byDuration", "startSpectrumAcquisitionByDuration", false,
         [] { return zel_acquisition_byDuration(2500000); }},
        {"zel_request_stop_measure", "requestStopMeasure", false, [] { return zel_request_stop_measure(); }},
        {"zel_reset_configuration", "resetZELConfiguration", true, [] { return int32_t(zel_reset_configuration()); }},
        {"zel_set_logLevel", "setLogLevel", true, [] { return int32_t(zel_set_logLevel(3, 4)); }},
    };
    return exports;
}

// A failing boolean export returns false, which the table's int32_t cast turns into 0. The others
// report failure as 2, so a status of 1 from the server can't be mistaken for failure in either
// group.
int32_t failure_value(const Export& e) { return e.boolean ? 0 : 2; }

// Each TEST_P on this fixture runs once per path, and the body learns which one from GetParam().
class Control : public ServerFixture, public ::testing::WithParamInterface<Path> {};

// For tests that need scripted_ itself, to raise exceptions or to inspect typed request fields.
// They run once, on the remote path.
class ControlRemote : public ServerFixture {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Control, ::testing::Values(Path::Remote, Path::InProcess), path_name);

TEST_P(Control, EachExportCallsItsOperationWithItsArguments) {
    connect(GetParam());
    // Fields are added in the order listed, so a case spells out its expected tuple in one line.
    auto ints = [](std::initializer_list<std::pair<const char*, int32_t>> fields) {
        Tuple t;
        for (const auto& f : fields) t.set_int(f.first, f.second);
        return t;
    };
    auto period = [](int64_t s, int64_t us) {
        Tuple t;
        t.set_time_period("duration", TimePeriod(s, us, false));
        return t;
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* operation;
        Tuple arguments;
    };
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"zel_startCalibration", [] { zel_startCalibration(); }, "startCalibration", Tuple()},
        {"zel_abort", [] { zel_abort(); }, "abort", Tuple()},
        {"startAccuracyCheck", [] { startAccuracyCheck(); }, "startAccuracyCheck", Tuple()},
        {"zel_request_stop_measure", [] { zel_request_stop_measure(); }, "requestStopMeasure", Tuple()},
        {"zel_reset_configuration", [] { zel_reset_configuration(); }, "resetZELConfiguration", Tuple()},
        {"zel_acquisition_byCount(0)", [] { zel_acquisition_byCount(0); }, "startSpectrumAcquisitionByCounts",
         ints({{"counts", 0}})},
        {"zel_acquisition_byCount(-7)", [] { zel_acquisition_byCount(-7); }, "startSpectrumAcquisitionByCounts",
         ints({{"counts", -7}})},
        {"zel_acquisition_byCount(min)", [=] { zel_acquisition_byCount(kMin); },
         "startSpectrumAcquisitionByCounts", ints({{"counts", kMin}})},
        {"zel_set_logLevel(-1, max)", [=] { zel_set_logLevel(-1, kMax); }, "setLogLevel",
         ints({{"component", -1}, {"level", kMax}})},
        {"zel_set_logLevel(9, 0)", [] { zel_set_logLevel(9, 0); }, "setLogLevel",
         ints({{"component", 9}, {"level", 0}})},
        {"zel_acquisition_byDuration(1500000)", [] { zel_acquisition_byDuration(1500000); },
         "startSpectrumAcquisitionByDuration", period(1, 500000)},
    };
    // Both servers forget their earlier calls before each case, so a size of exactly 1 shows that
    // this export made one call and no extra one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        local_->forget();
        scripted_->forget();
        c.call();
        // The this-> is required: the new variable is already in scope in its own initializer and
        // would hide the fixture's method.
        const auto seen = this->seen(GetParam());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].operation, c.operation);
        EXPECT_EQ(seen[0].arguments, c.arguments) << seen[0].arguments.to_string();
    }
}

// The split truncates toward zero, so both parts carry the sign of the input: -1500000 gives -1
// and -500000, where rounding down would give -2 and 500000.
TEST_P(Control, DurationsTravelAsWholeSecondsAndSignedMicroseconds) {
    connect(GetParam());
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t microseconds;
        int64_t seconds, remainder;
    };
    // Only the seconds saturate; the remainder is still that of the full value. kMax is
    // 9223372036854775807, so its seconds, 9223372036854, are cut to 2147483647 while 775807 is
    // kept.
    const Case cases[] = {
        {1500000, 1, 500000},
        {999999, 0, 999999},
        {-1500000, -1, -500000},
        {-999999, 0, -999999},
        {0, 0, 0},
        {1000000, 1, 0},
        {-1, 0, -1},
        {2147483647LL * 1000000 + 999999, 2147483647, 999999},  // the largest whole seconds
        {-2147483648LL * 1000000 - 999999, -2147483648LL, -999999},
        // Whole seconds past the 32-bit range saturate instead of changing sign.
        {2147483648LL * 1000000, 2147483647, 0},
        {kMax, 2147483647, 775807},
        {kMin, -2147483648LL, -775808},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.microseconds));
        local_->forget();
        scripted_->forget();
        answer("startSpectrumAcquisitionByDuration", 0);
        EXPECT_EQ(zel_acquisition_byDuration(c.microseconds), 1);  // a status of exactly 0 is accepted
        const auto seen = this->seen(GetParam());
        ASSERT_EQ(seen.size(), 1u);
        // The second argument is a value that no row expects: no row pairs -1 with -1, and its
        // flag of true would fail the last check. It can't pass for a duration that was really
        // sent.
        const TimePeriod sent = seen[0].arguments.get_time_period("duration", TimePeriod(-1, -1, true));
        EXPECT_EQ(sent.seconds(), c.seconds);
        EXPECT_EQ(sent.microseconds(), c.remainder);
        EXPECT_FALSE(sent.flag());
    }
}

// The first round runs with no bind so far. It ends with a connect and a disconnect, which puts
// the second round in the state after zel_disconnect.
TEST_P(Control, WithoutABoundServerNothingIsCalledAndEachExportFails) {
    publish(GetParam());  // there is a server, but it was never bound
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before any zel_connect" : "after zel_disconnect");
        for (const Export& e : control_exports()) {
            SCOPED_TRACE(e.name);
            // The scripted 1 differs from both failure values, 0 and 2, so an export that did
            // reach the server would show up in its result as well as in the counts.
            answer(e.operation, 1);
            EXPECT_EQ(e.call(), failure_value(e));
        }
        // The counts aren't reset between rounds, so in the second round they also cover the
        // connect and disconnect in between.
        EXPECT_EQ(calls_received(), 0u);
        EXPECT_EQ(fault::count(fault::Op::Call), 0u);
        ASSERT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 0);
        EXPECT_EQ(zel_disconnect(), 0);
    }
}

// Each export fails in two ways: first the server's operation raises, then the call fails in the
// middleware.
TEST_F(ControlRemote, IntegerExceptionsInTheCallGiveTheFailureValue) {
    connect(Path::Remote);
    for (const Export& e : control_exports()) {
        SCOPED_TRACE(e.name);
        Answer broken;
        broken.raise = error::ConnectionLost;
        scripted_->script(e.operation, broken);
        EXPECT_EQ(e.call(), failure_value(e));

        // The plain answer replaces the raising one, so the armed fault is the only cause of
        // failure left. Nothing pending afterwards shows that this export used up the fault and
        // the next one starts without it.
        fault::arm(fault::Op::Call, 1);  // the middleware's own call fails
        answer(e.operation, 1);
        EXPECT_EQ(e.call(), failure_value(e));
        EXPECT_EQ(fault::pending(), 0u);
    }
}

TEST_F(ControlRemote, RequestsCarryTheirClassAndTypedFieldsInOrder) {
    connect(Path::Remote);
    zel_abort();
    zel_acquisition_byCount(5);
    zel_acquisition_byDuration(-2000001);
    zel_set_logLevel(1, 2);
    const auto requests = scripted_->requests();
    // The request, its expected fields and its class name share one index, so the order of the
    // four calls above must match both tables. Stopping on a wrong count keeps the loop within
    // them.
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::vector<FieldInfo>> fields = {
        {},
        {{"counts", Type::Int, false}},
        {{"duration", Type::TimePeriod, false}},  // copied, not by reference
        {{"component", Type::Int, false}, {"level", Type::Int, false}},
    };
    const char* classes[] = {"com.sarvel.zel.ZELServer.abort", "com.sarvel.zel.ZELServer.startSpectrumAcquisitionByCounts",
                             "com.sarvel.zel.ZELServer.startSpectrumAcquisitionByDuration",
                             "com.sarvel.zel.ZELServer.setLogLevel"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(classes[i]);
        EXPECT_EQ(requests[i].class_name, classes[i]);
        EXPECT_EQ(requests[i].fields, fields[i]) << to_string(requests[i].fields);
    }
}

// ---- the in-process path's session context ---------------------------------

class SessionContext : public ServerFixture {
protected:
    // Contexts built here differ only in who, and their class name sets them apart from the
    // corvane.SessionContext that the server supplies itself.
    static Tuple context_named(const char* who) {
        Tuple t("test.Context");
        t.set_astring("who", who);
        return t;
    }
};

// With no earlier context there is nothing to restore, so the server's own context is seen during
// the call and is still set after it.
TEST_F(SessionContext, WithoutAContextTheServersOwnIsSetAndLeftInPlace) {
    connect(Path::InProcess);
    Service::clear_session_context();
    EXPECT_TRUE(zel_abort());
    const auto calls = local_->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].had_context);
    Tuple self;
    local_->get_self_session_context(self);
    EXPECT_EQ(calls[0].context, self) << calls[0].context.to_string();
    EXPECT_EQ(self.class_name(), Symbol("corvane.SessionContext"));

    Tuple after;
    ASSERT_TRUE(local_->get_session_context(after));  // not cleared after the call
    EXPECT_EQ(after, self);
}

// An export called from within the server's operation saves and restores
// the context of that moment, and the outer call still restores its own.
TEST_F(SessionContext, ACallFromWithinTheServersOperationLeavesTheOuterCallsContext) {
    // The context goes from "caller" to "server" inside the outer operation, then to "nested"
    // inside the inner one. The inner zel_abort puts "server" back on return, and the outer export
    // puts "caller" back.
    connect(Path::InProcess);
    const Tuple mine = context_named("caller");
    const Tuple inner = context_named("server");
    local_->set_session_context(mine);
    LocalAnswer nested;
    nested.status = 3;
    nested.during = [&](Service& s) {
        s.set_session_context(inner);
        EXPECT_TRUE(zel_abort());
    };
    local_->script("startAccuracyCheck", nested);
    LocalAnswer plain;
    // This runs inside the nested zel_abort. It checks that the inner call sees the context set a
    // moment before, then changes it so that there is something to restore.
    plain.during = [&](Service& s) {
        Tuple now;
        ASSERT_TRUE(s.get_session_context(now));
        EXPECT_EQ(now, inner) << now.to_string();
        s.set_session_context(context_named("nested"));
    };
    local_->script("abort", plain);
    EXPECT_EQ(startAccuracyCheck(), 3);

    const auto calls = local_->calls();
    // The outer call is recorded first although it finishes last, so index 0 is startAccuracyCheck
    // and index 1 is abort.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].context, mine);
    EXPECT_EQ(calls[1].context, inner);
    Tuple after;
    ASSERT_TRUE(local_->get_session_context(after));
    EXPECT_EQ(after, mine) << after.to_string();
    // The next call, outside, saves and restores again.
    local_->script("abort", LocalAnswer());
    // The default answer has replaced the one that expects "server"; that check would fail here,
    // where the context is "caller" again.
    EXPECT_TRUE(zel_abort());
    ASSERT_TRUE(local_->get_session_context(after));
    EXPECT_EQ(after, mine) << after.to_string();
}

// The operation replaces the context while it runs, so finding "caller" afterwards proves that the
// export restored it and didn't merely leave it alone.
TEST_F(SessionContext, AnExistingContextIsKeptForTheCallAndSetAgainAfterIt) {
    connect(Path::InProcess);
    const Tuple mine = context_named("caller");
    local_->set_session_context(mine);
    LocalAnswer changes;
    changes.status = 3;
    changes.during = [](Service& s) {
        Tuple other("test.Context");
        other.set_astring("who", "server");
        s.set_session_context(other);
    };
    local_->script("startAccuracyCheck", changes);
    EXPECT_EQ(startAccuracyCheck(), 3);

    const auto calls = local_->calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].had_context);
    // The record holds the context as the operation found it, not the "server" one it set later.
    EXPECT_EQ(calls[0].context, mine);
    Tuple after;
    ASSERT_TRUE(local_->get_session_context(after));
    EXPECT_EQ(after, mine) << after.to_string();
}
