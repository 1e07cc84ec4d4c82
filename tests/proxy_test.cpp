// The server proxy, operation by operation, on both paths: the request
// fields it sends (in order, copied or by reference), where replies go, and
// that a negative status leaves the caller's output as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "core/client_state.h"
#include "core/server_proxy.h"
#include "fixture.h"
#include "thrown_code.h"

using namespace corvane;
using namespace rig;
namespace proxy = zel_dotnet::core::proxy;

namespace {

// Reads the client state at each call, so a closure built earlier still uses the reference that is
// current when it runs.
const AutoRefBase& server() { return zel_dotnet::core::client_state().server; }

// Sets "marker" before "text"; tests that depend on field order build on this. The marker tells
// one sample from another.
Tuple sample(const char* cls, int32_t marker) {
    Tuple t(cls);
    t.set_int("marker", marker);
    t.set_astring("text", "sample");
    return t;
}

// An operation with its arguments, the request the remote path must send and
// the arguments the in-process server must receive.
struct Sending {
    const char* operation;
    // Runs the proxy call and returns its status. Outputs are dropped here; they have tests of
    // their own.
    std::function<int32_t()> call;
    std::vector<FieldInfo> fields;  // the remote request's, in order
    Tuple arguments;                 // their values
};

// Runs each test once on each path. The arguments are members so that they live as long as the
// closures that refer to them.
class Proxy : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    const Tuple config_ = sample("com::sarvel::zel::InstrumentConfiguration", 1);
    const Tuple characteristics_ = sample("com::sarvel::zel::InstrumentCharacteristics", 2);
    const Tuple custom_ = sample("com::sarvel::zel::MeasureCustomData", 3);
    const AString description_ = "zel_dotnet_observer@TCPIP:host:5001";

    // Builds one row per operation. In the expected fields the flag is true for tuples and
    // strings, which travel by reference, and false for integers, booleans and time periods, which
    // are copied.
    std::vector<Sending> sendings() const {
        // Builds an expected tuple inside an expression by running f on an empty one. f runs at
        // once, so its captures need not outlive the row.
        auto with = [](std::function<void(Tuple&)> f) {
            Tuple t;
            f(t);
            return t;
        };
        // The closures in the table outlive this function. Capturing these references by reference
        // binds to the members they name, so the closures stay valid as long as the fixture; local
        // copies in their place would be left dangling.
        const Tuple& config = config_;
        const Tuple& characteristics = characteristics_;
        const Tuple& custom = custom_;
        const AString& description = description_;
        return {
            {"getZELConfiguration", [] { Tuple out; return proxy::getZELConfiguration(server(), out); }, {}, Tuple()},
            {"setZELConfiguration", [&] { return proxy::setZELConfiguration(server(), config); },
             {{"configuration", Type::Tuple, true}}, with([&](Tuple& t) { t.set_tuple("configuration", config); })},
            {"resetZELConfiguration", [] { return proxy::resetZELConfiguration(server()); }, {}, Tuple()},
            {"setLogLevel", [] { return proxy::setLogLevel(server(), -2, 40); },
             {{"component", Type::Int, false}, {"level", Type::Int, false}}, with([](Tuple& t) {
                 // The order of the setters matches the order of the fields listed for the
                 // request.
                 t.set_int("component", -2);
                 t.set_int("level", 40);
             })},
            {"getInstrumentCharacteristics",
             [] { Tuple out; return proxy::getInstrumentCharacteristics(server(), out); }, {}, Tuple()},
            {"setInstrumentCharacteristics",
             [&] { return proxy::setInstrumentCharacteristics(server(), characteristics); },
             {{"characteristics", Type::Tuple, true}},
             with([&](Tuple& t) { t.set_tuple("characteristics", characteristics); })},
            {"startMeasure", [&] { return proxy::startMeasure(server(), custom, true); },
             {{"customData", Type::Tuple, true}, {"autoStop", Type::Bool, false}}, with([&](Tuple& t) {
                 t.set_tuple("customData", custom);
                 t.set_bool("autoStop", true);
             })},
            {"requestStopMeasure", [] { return proxy::requestStopMeasure(server()); }, {}, Tuple()},
            {"startCalibration", [] { return proxy::startCalibration(server()); }, {}, Tuple()},
            {"abort", [] { return proxy::abort(server()); }, {}, Tuple()},
            {"startSpectrumAcquisitionByDuration",
             [] { return proxy::startSpectrumAcquisitionByDuration(server(), TimePeriod(-3, -4, false)); },
             {{"duration", Type::TimePeriod, false}},
             with([](Tuple& t) { t.set_time_period("duration", TimePeriod(-3, -4, false)); })},
            {"startSpectrumAcquisitionByCounts", [] { return proxy::startSpectrumAcquisitionByCounts(server(), 0); },
             {{"counts", Type::Int, false}}, with([](Tuple& t) { t.set_int("counts", 0); })},
            {"startAccuracyCheck", [] { return proxy::startAccuracyCheck(server()); }, {}, Tuple()},
            {"getLastMeasure", [] { Tuple out; return proxy::getLastMeasure(server(), out); }, {}, Tuple()},
            {"getLastMeasures", [] { List<Tuple> out; return proxy::getLastMeasures(server(), -4, out); },
             {{"count", Type::Int, false}}, with([](Tuple& t) { t.set_int("count", -4); })},
            {"getMeasure", [] { Tuple out; return proxy::getMeasure(server(), 42, out); },
             {{"id", Type::Int, false}}, with([](Tuple& t) { t.set_int("id", 42); })},
            {"registerObserver", [&] { return proxy::registerObserver(server(), description); },
             {{"serviceDescription", Type::String, true}},
             with([&](Tuple& t) { t.set_astring("serviceDescription", description); })},
            {"unregisterObserver", [&] { return proxy::unregisterObserver(server(), description); },
             {{"serviceDescription", Type::String, true}},
             with([&](Tuple& t) { t.set_astring("serviceDescription", description); })},
        };
    }
};

// Output operations: how to call each into a given tuple.
struct Reading {
    const char* operation;
    // The field of the remote reply whose contents are merged into the caller's tuple. Two
    // operations share "measure", so it cannot be derived from the operation's name.
    const char* reply_field;
    std::function<int32_t(Tuple&)> call;
};

// Covers the operations that fill a single tuple. getLastMeasures fills a list and is tested
// separately.
const Reading kReadings[] = {
    {"getZELConfiguration", "configuration", [](Tuple& t) { return proxy::getZELConfiguration(server(), t); }},
    {"getInstrumentCharacteristics", "characteristics",
     [](Tuple& t) { return proxy::getInstrumentCharacteristics(server(), t); }},
    {"getLastMeasure", "measure", [](Tuple& t) { return proxy::getLastMeasure(server(), t); }},
    {"getMeasure", "measure", [](Tuple& t) { return proxy::getMeasure(server(), 42, t); }},
};

// These two add nothing to the fixture; they give tests tied to one path a suite that is not
// parameterized. Each test still has to connect by itself.
class ProxyRemote : public ServerFixture {};
class ProxyLocal : public ServerFixture {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Proxy, ::testing::Values(Path::Remote, Path::InProcess), path_name);

TEST_P(Proxy, EveryOperationSendsItsArgumentsAndAnswersTheStatus) {
    connect(GetParam());
    int32_t status = -3;
    for (const Sending& s : sendings()) {
        SCOPED_TRACE(s.operation);
        // Both records are emptied for each row, so that the count of one below refers to this
        // call alone.
        scripted_->forget();
        local_->forget();
        answer(s.operation, status);
        EXPECT_EQ(s.call(), status);
        // The this-> is required: the new variable already hides the member function of the same
        // name within its own initializer.
        const auto seen = this->seen(GetParam());
        // Fatal, because the lines below index the first entry.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].operation, s.operation);
        EXPECT_EQ(seen[0].arguments, s.arguments) << seen[0].arguments.to_string();
        // Field order and the by-reference flag exist only in a remote request; the in-process
        // path is checked by its arguments alone.
        if (GetParam() == Path::Remote) {
            const auto requests = scripted_->requests();
            EXPECT_EQ(requests[0].class_name, std::string("com.sarvel.zel.ZELServer.") + s.operation);
            EXPECT_EQ(requests[0].fields, s.fields) << to_string(requests[0].fields);
        }
        // Steps through -3, 0, 3, 6, 9, -9, -6 and back to -3. Consecutive operations thus expect
        // different statuses, and a value left over from the previous row fails the test.
        status = status == 9 ? -9 : status + 3;
    }
}

TEST_F(ProxyRemote, ReplyFieldsAreSplicedOnlyForAStatusOfZeroOrMore) {
    connect(Path::Remote);
    const Tuple filled = sample("server.Side", 77);
    for (const Reading& r : kReadings) {
        // The values on both sides of the boundary: 0 already counts as accepted.
        for (int32_t status : {-1, 0, 1}) {
            SCOPED_TRACE(std::string(r.operation) + " with status " + std::to_string(status));
            Answer a;
            a.status = status;
            a.reply.set_tuple(r.reply_field, filled);
            a.reply.set_int("other", 5);  // other reply fields stay out
            scripted_->script(r.operation, a);

            // The caller's tuple shares "marker" with the reply and has "kept" for itself, so one
            // call shows both a replaced field and a preserved one.
            Tuple mine("caller.Class");
            mine.set_int("marker", 1);
            mine.set_double("kept", 0.5);
            EXPECT_EQ(r.call(mine), status);

            // On success the fields read marker 77, kept 0.5, text "sample", with the new field at
            // the end and the caller's class name kept. With -1 the tuple stays exactly as it was
            // built.
            Tuple expected("caller.Class");
            expected.set_int("marker", 1);
            expected.set_double("kept", 0.5);
            if (status >= 0) {
                expected.set_int("marker", 77);  // replaced in place
                expected.set_astring("text", "sample");
            }
            EXPECT_EQ(mine, expected) << mine.to_string();
        }
    }
}

TEST_F(ProxyRemote, AMissingReplyFieldAddsNothingAndAWrongTypeIsAFailure) {
    connect(Path::Remote);
    Answer empty;
    empty.status = 1;
    scripted_->script("getMeasure", empty);
    Tuple mine("caller.Class");
    mine.set_int("marker", 1);
    // The status is positive although the reply has no "measure": the call still succeeds, and the
    // caller's one field remains.
    EXPECT_EQ(proxy::getMeasure(server(), 1, mine), 1);
    EXPECT_EQ(mine.field_count(), 1u);

    Answer wrong;
    wrong.status = 1;
    // An integer stands where a tuple is expected. The mismatch is thrown as an error and not
    // passed over like an absent field, and the output must be unchanged afterwards.
    wrong.reply.set_int("measure", 3);
    scripted_->script("getMeasure", wrong);
    EXPECT_EQ(thrown_code([&] { proxy::getMeasure(server(), 1, mine); }), error::TypeMismatch);
    EXPECT_EQ(mine.field_count(), 1u);
}

TEST_F(ProxyRemote, TheMeasuresListIsAppendedOnlyForAStatusOfZeroOrMore) {
    connect(Path::Remote);
    for (int32_t status : {-2, 0, 3}) {
        SCOPED_TRACE(status);
        Answer a;
        a.status = status;
        a.reply.set_list_tuple("measures", List<Tuple>{sample("m", 10), sample("m", 11)});
        scripted_->script("getLastMeasures", a);
        List<Tuple> mine{sample("mine", 1)};
        EXPECT_EQ(proxy::getLastMeasures(server(), 2, mine), status);
        // One entry of the caller's plus two from the reply makes 3; a refused call leaves 1. The
        // check is fatal because the entries are indexed next.
        ASSERT_EQ(mine.size(), status >= 0 ? 3u : 1u);
        if (status >= 0) {
            EXPECT_EQ(mine[1], sample("m", 10));
            EXPECT_EQ(mine[2], sample("m", 11));
        }
    }
}

// One output emptied and used again for call after call, as the exports use
// theirs, while the answers change shape: each reads as the server's answer
// alone, whatever the storage kept from the calls before held.
TEST_F(ProxyRemote, AnOutputReusedFromCallToCallReadsEachAnswerWhole) {
    connect(Path::Remote);
    Tuple long_one = sample("server.Side", 1);
    long_one.set_array_int("spectrum", Array<int>(std::vector<int>(4096, 7)));
    // Replaces the text set by sample(), making this the largest answer in both its string and its
    // array.
    long_one.set_astring("text", std::string(200, 'x'));
    Tuple nested("server.Nested");
    nested.set_double("value", 2.5);
    long_one.set_tuple("part", nested);
    // Has the same fields as a sample but with "text" first, so storage reused by position would
    // give the wrong order.
    Tuple reordered("server.Side");
    reordered.set_astring("text", "first");
    reordered.set_int("marker", 3);
    // Keeps the field names but changes their types: "marker" from integer to double, "spectrum"
    // from array to tuple.
    Tuple retyped("server.Side");
    retyped.set_double("marker", 4.5);
    retyped.set_tuple("spectrum", nested);
    Tuple short_one = sample("server.Side", 5);
    short_one.set_array_int("spectrum", Array<int>{1, 2, 3});
    // The order matters. It repeats a shape, shrinks it, empties it, reorders it, grows it again
    // and changes types, so that each answer meets storage shaped by a different one.
    const Tuple sequence[] = {long_one, long_one, short_one, Tuple("server.Side"), reordered, long_one,
                              retyped, short_one, long_one};
    Tuple mine("caller.Class");
    for (std::size_t i = 0; i < sizeof sequence / sizeof sequence[0]; ++i) {
        SCOPED_TRACE(i);
        Answer a;
        a.status = 1;
        a.reply.set_tuple("measure", sequence[i]);
        scripted_->script("getMeasure", a);
        mine.clear();  // as the exports empty theirs
        // The class name is set again so that the comparison does not depend on what clear() does
        // to it.
        mine.set_class_name(Symbol("caller.Class"));
        ASSERT_EQ(proxy::getMeasure(server(), 1, mine), 1);
        // The expected value is the answer as sent, with only the class name changed, since the
        // merge keeps the caller's.
        Tuple expected(sequence[i]);
        expected.set_class_name(Symbol("caller.Class"));
        EXPECT_EQ(mine, expected) << mine.to_string();
    }
}

TEST_F(ProxyRemote, AnEmptyServerReferenceIsNeverUsed) {
    // Publishes the server without connecting, so a request could be received, but the client
    // state holds no reference to it.
    publish(Path::Remote);
    Tuple out("caller.Class");
    EXPECT_EQ(thrown_code([&] { proxy::getMeasure(server(), 1, out); }), error::EmptyReference);
    EXPECT_EQ(out.field_count(), 0u);
    // No request arrived, so the error was raised before anything was sent.
    EXPECT_EQ(scripted_->requests().size(), 0u);
}

TEST_F(ProxyLocal, OutputsAreFilledInPlace) {
    // The in-process server fills the caller's tuple and list itself.
    connect(Path::InProcess);
    LocalAnswer fill;
    fill.status = 1;
    fill.fill = sample("server.Side", 5);
    local_->script("getMeasure", fill);
    Tuple mine("caller.Class");
    EXPECT_EQ(proxy::getMeasure(server(), 9, mine), 1);
    // The default of 0 differs from the scripted 5, so a field that was not filled cannot pass.
    EXPECT_EQ(mine.get_int("marker", 0), 5);
    EXPECT_EQ(mine.class_name(), Symbol("caller.Class"));

    LocalAnswer list;
    list.status = 2;
    // The list starts empty on the caller's side, so a size of 1 means that the server's entry
    // reached the caller's own list.
    list.fill_list = List<Tuple>{sample("m", 1)};
    local_->script("getLastMeasures", list);
    List<Tuple> measures;
    EXPECT_EQ(proxy::getLastMeasures(server(), 1, measures), 2);
    EXPECT_EQ(measures.size(), 1u);
}
