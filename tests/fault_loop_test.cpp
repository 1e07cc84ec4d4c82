// Every middleware step of every export, failed in turn: for each kind of
// step, a fault is armed at its 1st, 2nd, 3rd... occurrence until the call
// completes without reaching it. Each time the result must be one the
// export documents, nothing outside the record may change, the texts handed
// over are freed (LeakSanitizer, after each export's loop, finds any the
// library lost), the same call unfaulted must give the normal result again,
// and a registration that answered 1 must leave nothing registered. The
// same loop runs over a notification delivered to the registered observer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "fixture.h"
#include "observer_port.h"
#include "record_gaps.h"
#include "records.h"
#include "zel_dotnet.h"

using namespace corvane;
using namespace rig;

namespace {

// The steps a call can fail at (corvane::init runs once per load, before).
const std::vector<std::pair<fault::Op, const char*>> kSteps = {
    {fault::Op::Read, "read"},          {fault::Op::Write, "write"},
    {fault::Op::Bind, "bind"},          {fault::Op::Call, "call"},
    {fault::Op::OpenEndpoint, "open"},  {fault::Op::CloseEndpoint, "close"},
    {fault::Op::Publish, "publish"},
};
// The bound is on n for one kind of step in one case, not on the total.
constexpr unsigned kMaxOccurrences = 100000;  // a loop that never ends is a failure

// Leaks since the last check; without LeakSanitizer, only the process's
// exit check (if any) sees them.
bool leaked() {
#if defined(__SANITIZE_ADDRESS__)
    // The recoverable check reports and lets the process go on, so it can be repeated after every
    // case. Its nonzero result means that leaks were found.
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// A text field that no longer holds the pattern is a caller text: freed.
void take_text(char* text) {
    // A call that failed early leaves the fill pattern in the field; that value is no allocated
    // address, and freeing it would corrupt the heap or crash.
    if (text != Patterned<char*>::pattern_value<char*>()) free_caller_text(text);
}

// Looks at the guard behind the record and at the gaps between its fields. The fields themselves
// are not judged, since a failed call may have filled some of them. An empty gap list leaves the
// guard as the only real check.
template <class Record>
void expect_kept_outside(const Patterned<Record>& r, const std::vector<Span>& gaps) {
    EXPECT_TRUE(r.guard_untouched()) << "bytes after the record were written";
    EXPECT_EQ(changed_bytes(r.bytes(), gaps, r.pattern()), std::vector<std::size_t>{}) << "gap bytes written";
}

// For registrations where no notification is expected; the calling convention must be the one the
// registration takes.
void ZEL_CALL ignore(void*) {}

// ---- the records the server answers with, as the library writes them ---------

char* text(const char* s) { return const_cast<char*>(s); }

// The record starts zeroed, so version slots from the third on hold null texts. The texts set here
// are string literals: they may be read but must not be written or passed to take_text().
InstrumentCharacteristicsRecord characteristics_record() {
    InstrumentCharacteristicsRecord c{};
    c.dppSerialNumber = text("DPP-0042");
    c.serialNumber = text("SN-7");
    c.sourceSupplier = text("supplier");
    c.sourceInitialActivity = {1.25, 1700000000};
    c.resolution = 160.0;
    c.versions[0] = {text("server"), text("2.1")};
    c.versions[1] = {text("dpp"), text("1.0")};
    return c;
}

// Built once and shared by reference. Its first use is in capture_records(), so the building
// happens before any fault is armed.
const InstrumentConfigurationRecord& configuration_record() {
    static const InstrumentConfigurationRecord k = [] {
        InstrumentConfigurationRecord r{};
        r.version = 3;
        r.dpp.amptekConfig[0] = text("RESC=Y");
        r.dpp.amptekConfig[1] = text("TPEA=1.6");
        r.storage.dataSets[0] = {text("A"), 10};
        r.storage.dataSets[1] = {text("B"), 20};
        r.acq.frequency = 1500000;
        r.acq.measure.calibration.lastCalibrationDate = 1700000000;
        r.algorithm.globals.theta_0 = 1600000000;
        r.algorithm.resultChoices.bd_zn = true;
        return r;
    }();
    return k;
}

MeasureCustomDataRecord custom_data() {
    MeasureCustomDataRecord d{};
    d.sampleType = 2;
    d.properties[0].name = text("wall");
    d.properties[1].name = text("door");
    return d;
}

// The id is what tells summaries apart: script_server() uses 9 for the last measure and 7, 6, 5
// for the list.
Tuple summary(int32_t id) {
    Tuple t("com::sarvel::zel::MeasureSummary");
    t.set_int("id", id);
    return t;
}

// The spectrum has 64 channels holding 0, 3, 6 up to 189. The spectrum and detection messages
// further down take their parts from this tuple, so a change here changes those deliveries too.
Tuple measure_tuple() {
    Array<int> spectrum;
    for (int i = 0; i < 64; ++i) spectrum.push_back(i * 3);
    Tuple detection;
    detection.set_double("value", 12.5);
    detection.set_double("sigma", 0.375);
    detection.set_int("decision", 1);
    Tuple information;
    information.set_time_date("startDate", TimeDate(int64_t(1700000000)));
    information.set_time_period("duration", TimePeriod(2, 500000, false));
    information.set_time_period("liveTime", TimePeriod(1, 0, false));
    information.set_double("evChannel", 9.765625);
    information.set_double("offset", -3.25);
    Tuple m("com::sarvel::zel::MeasureDetail");
    m.set_array_int("spectrum", spectrum);
    m.set_tuple("detectionResult", detection);
    m.set_tuple("spectrumInformation", information);
    return m;
}

// ---- the cases -------------------------------------------------------------------

class FaultLoop;

// The rows of cases() fill these members by position, so their order matters, and a row may stop
// early where the defaults fit.
struct Case {
    const char* name;
    // Exports that return bool are listed as ints, so {0, 1} stands for false and true.
    std::set<int> documented;  // the results the export documents
    int normal;                // its result without a fault
    std::function<int(FaultLoop&)> call;
    std::function<void(FaultLoop&)> before = nullptr;  // unfaulted, before each call
    // It also runs after the unfaulted repeat, and is then given `normal`, not the value that call
    // returned.
    std::function<void(FaultLoop&, int)> after = nullptr;  // unfaulted, with the faulted call's result
    bool steps = true;  // false: the export takes no middleware step at all (on the remote path)
};

class FaultLoop : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    // One observer port is kept for the whole test, so that registrations and endpoint checks of
    // different rounds speak of the same address.
    void SetUp() override {
        ServerFixture::SetUp();
        capture_records();
        observer_port_ = free_observer_port();
        ASSERT_NE(observer_port_, 0);
        observer_text_ = port_text_for(observer_port_);
    }
    // The fault goes first, or one left armed by a failed round would strike the clean-up. The
    // observer is unregistered before the base fixture is taken down.
    void TearDown() override {
        fault::reset();
        zel_unregisterObserver();
        ServerFixture::TearDown();
    }

    // The record tuples the library writes, kept as the server's replies.
    void capture_records() {
        // Capturing goes over the remote path whatever the test's parameter, because the requests
        // are read back from the scripted server. The disconnect at the end leaves the test to
        // connect by its own path.
        connect(Path::Remote);
        ASSERT_EQ(zel_set_characteristics(characteristics_record()), 0);
        ASSERT_EQ(zel_set_configuration(configuration_record()), 0);
        for (const Request& r : scripted_->requests()) {
            if (r.operation == "setInstrumentCharacteristics") r.values.get_tuple("characteristics", characteristics_);
            if (r.operation == "setZELConfiguration") r.values.get_tuple("configuration", configuration_);
        }
        // A request that never arrived would leave its tuple empty, and the get exports would
        // later be tested against hollow replies; this catches it at the start.
        ASSERT_GT(characteristics_.field_count(), 0u);
        ASSERT_GT(configuration_.field_count(), 0u);
        zel_disconnect();
    }

    // The server's normal answers, scripted again before each call.
    void script_server() {
        // Both servers are reset whichever path is under test. The numbers given with the answers
        // agree with the normal results in cases(), such as 5 for startAccuracyCheck, so the two
        // must change together.
        scripted_->forget();
        local_->forget();
        answer("startAccuracyCheck", 5);
        reply("getInstrumentCharacteristics", "characteristics", characteristics_, 0);
        reply("getZELConfiguration", "configuration", configuration_, 0);
        reply("getLastMeasure", "measure", summary(9), 1);
        // Three summaries are offered, but get_last_measures() has room for two: writing the third
        // would hit the guard bytes and be noticed.
        List<Tuple> summaries;
        for (int32_t id : {7, 6, 5}) summaries.push_back(summary(id));
        reply_list("getLastMeasures", "measures", summaries, 1);
        reply("getMeasure", "measure", measure_tuple(), 1);
    }

public:
    int32_t register_observer() {
        return zel_registerObserver("127.0.0.1", observer_text_.c_str(), ignore, ignore, ignore);
    }
    bool endpoint_open() const {
        return ServiceManager::auto_create()->is_endpoint_open(
            ("TCPIP:0.0.0.0:" + std::to_string(observer_port_)).c_str());
    }
    // The result is not looked at; if connecting failed, the call that follows shows it. The hooks
    // use this while no fault is armed.
    void connect_again() { zel_connect("127.0.0.1", port_text().c_str()); }

protected:
    // Runs `c` with a fault at occurrence 1, 2, ... of every kind of step.
    void loop(const Case& c) {
        SCOPED_TRACE(c.name);
        unsigned fired = 0;
        for (const auto& [op, step] : kSteps) {
            // There is no end condition because the number of steps is not known beforehand. A
            // call that reads three times is failed at n = 1, 2 and 3; at n = 4 the fault is still
            // pending, so the loop goes on to the next kind with fired raised by 3.
            for (unsigned n = 1;; ++n) {
                SCOPED_TRACE(std::string(step) + " #" + std::to_string(n));
                ASSERT_LT(n, kMaxOccurrences) << "the loop does not end";
                script_server();
                if (c.before) c.before(*this);
                fault::reset();
                // Arming comes last, just before the call: steps taken by the scripting and by
                // `before` must neither use up the fault nor be failed by it.
                fault::arm(op, n);
                const int result = c.call(*this);
                // This has to be read before the reset, which would clear a fault that is still
                // pending.
                const bool reached = fault::pending() == 0;
                fault::reset();
                EXPECT_TRUE(c.documented.count(result)) << "undocumented result " << result;
                if (c.after) c.after(*this, result);
                // The faulted call may have stopped anywhere, so answers and precondition are set
                // up afresh; the repeat then shows whether the library itself recovered.
                script_server();
                if (c.before) c.before(*this);
                EXPECT_EQ(c.call(*this), c.normal) << "the unfaulted call afterwards";
                if (c.after) c.after(*this, c.normal);
                // Stopping at the first failure keeps the traces to one case, step and occurrence;
                // later rounds would start from a state already in doubt.
                if (::testing::Test::HasFailure()) return;
                // The test for the end comes after the checks, so the round that met no fault is
                // checked as well, but is not counted in fired.
                if (!reached) break;
                ++fired;
            }
        }
        // In process, the server's operations are plain calls: some exports
        // then take no middleware step.
        if (GetParam() == Path::Remote) {
            // Guards against a loop that passes because nothing was ever failed: a remote case
            // with steps must have fired at least once, while zel_disconnect, marked false, must
            // not have fired at all.
            EXPECT_EQ(fired > 0, c.steps) << fired << " steps failed";
        }
        EXPECT_FALSE(leaked()) << "memory leaked (see the report above)";
    }

    // This and the configuration below are filled once by capture_records() and afterwards serve
    // as replies.
    Tuple characteristics_;
    Tuple configuration_;
    int observer_port_ = 0;
    std::string observer_text_;
};

// The texts are released whatever the result, because a call may hand over some of them before it
// fails. take_text() decides field by field which were really written.
int get_characteristics(FaultLoop&) {
    Patterned<InstrumentCharacteristicsRecord> r;
    const int result = zel_get_characteristics(r.get());
    expect_kept_outside(r, characteristics_gaps());
    take_text(r->dppSerialNumber);
    take_text(r->serialNumber);
    take_text(r->sourceSupplier);
    for (VersionRecord& v : r->versions) {
        take_text(v.componentName);
        take_text(v.version);
    }
    return result;
}

// Both text arrays are walked to their end, as the number of entries filled is not returned; slots
// that still hold the pattern are skipped.
int get_configuration(FaultLoop&) {
    Patterned<InstrumentConfigurationRecord> r;
    const int result = zel_get_configuration(r.get());
    expect_kept_outside(r, configuration_gaps());
    for (char*& t : r->dpp.amptekConfig) take_text(t);
    for (DataSetConfigurationRecord& d : r->storage.dataSets) take_text(d.name);
    return result;
}

int get_last_measure(FaultLoop&) {
    Patterned<MeasureSummaryRecord> r;
    const bool result = zel_get_lastMeasure(r.get());
    expect_kept_outside(r, {});
    return result;
}

int get_last_measures(FaultLoop&) {
    // The guard lies directly behind the second element, so the capacity passed in the call and
    // this array size must stay equal.
    Patterned<std::array<MeasureSummaryRecord, 2>> r;  // fewer than the server has
    const bool result = getLastMeasures(2, r->data());
    expect_kept_outside(r, {});
    return result;
}

// The scripted reply is chosen by operation, so the id 42 has no bearing on which measure comes
// back.
int get_measure(FaultLoop&) {
    Patterned<MeasureDetailRecord> r;
    const bool result = zel_get_measure(42, r.get());
    expect_kept_outside(r, measure_detail_gaps());
    return result;
}

// After a registration: 1 must leave nothing registered; otherwise the
// observer is unregistered for the next round (connected again if needed).
void after_registration(FaultLoop& t, int result) {
    if (result == 1) {
        EXPECT_FALSE(t.endpoint_open()) << "the endpoint stayed open";
        EXPECT_EQ(zel_unregisterObserver(), 1) << "something stayed registered";
        return;
    }
    // Results 0 and 2 both come here, and both must leave the observer registered, since
    // unregistering has to answer 0. The connection is renewed first because the fault may have
    // cost it.
    t.connect_again();
    EXPECT_EQ(zel_unregisterObserver(), 0);
    EXPECT_FALSE(t.endpoint_open());
}

// Before an unregistration: an observer registered; after it, whatever is
// still registered is unregistered.
void before_unregistration(FaultLoop& t) {
    t.connect_again();
    // A failed assertion leaves this hook alone, not the loop; the round still runs, and the
    // failure is acted on when loop() next asks HasFailure().
    ASSERT_EQ(t.register_observer(), 0);
}
void after_unregistration(FaultLoop& t, int) {
    t.connect_again();
    // Depending on where the fault struck, the observer may still be there (0) or already be gone
    // (1). Either is accepted, but the endpoint must be closed afterwards.
    const int32_t r = zel_unregisterObserver();
    EXPECT_TRUE(r == 0 || r == 1) << r;
    EXPECT_FALSE(t.endpoint_open());
}

// Renews the connection before each call, since the previous call may have ended it, by a fault
// or, for zel_disconnect, by its purpose.
void connected(FaultLoop& t) { t.connect_again(); }

// The rows do not depend on their order, as those that need a connection or an observer set it up
// in `before`. Normal results differ in sense: 0 is the usual answer of exports such as
// zel_connect, while 1 is true for those that return bool.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"zel_connect", {0, -1, 2}, 0, [](FaultLoop&) { return zel_connect("127.0.0.1", port_text().c_str()); }},
        {"zel_disconnect", {0, 2}, 0, [](FaultLoop&) { return zel_disconnect(); }, connected, nullptr, false},
        {"zel_startCalibration", {0, 2}, 0, [](FaultLoop&) { return zel_startCalibration(); }, connected},
        {"zel_abort", {0, 1}, 1, [](FaultLoop&) { return int(zel_abort()); }, connected},
        {"startAccuracyCheck", {5, 2}, 5, [](FaultLoop&) { return startAccuracyCheck(); }, connected},
        {"zel_acquisition_byCount", {0, 1, 2}, 1, [](FaultLoop&) { return zel_acquisition_byCount(100); }, connected},
        {"zel_acquisition_byDuration", {0, 1, 2}, 1,
         [](FaultLoop&) { return zel_acquisition_byDuration(1500000); }, connected},
        {"zel_request_stop_measure", {0, 2}, 0, [](FaultLoop&) { return zel_request_stop_measure(); }, connected},
        {"zel_reset_configuration", {0, 1}, 1, [](FaultLoop&) { return int(zel_reset_configuration()); }, connected},
        {"zel_set_logLevel", {0, 1}, 1, [](FaultLoop&) { return int(zel_set_logLevel(1, 4)); }, connected},
        {"zel_get_characteristics", {0, 2}, 0, get_characteristics, connected},
        {"zel_set_characteristics", {0, 2}, 0,
         [](FaultLoop&) { return zel_set_characteristics(characteristics_record()); }, connected},
        {"zel_start_measure", {0, 2}, 0, [](FaultLoop&) { return zel_start_measure(custom_data(), true); },
         connected},
        {"zel_get_configuration", {0, 2}, 0, get_configuration, connected},
        {"zel_set_configuration", {0, 2}, 0,
         [](FaultLoop&) { return zel_set_configuration(configuration_record()); }, connected},
        {"zel_get_lastMeasure", {0, 1}, 1, get_last_measure, connected},
        {"getLastMeasures", {0, 1}, 1, get_last_measures, connected},
        {"zel_get_measure", {0, 1}, 1, get_measure, connected},
        {"zel_registerObserver", {0, 1, 2}, 0, [](FaultLoop& t) { return t.register_observer(); }, connected,
         after_registration},
        {"zel_unregisterObserver", {0, 1, 2}, 0, [](FaultLoop&) { return zel_unregisterObserver(); },
         before_unregistration, after_unregistration},
    };
    return table;
}

}  // namespace

#if defined(_WIN32)
// The in-process server is this executable's code, called by the library
// directly: once a fault is armed for any field, its own reads and writes
// would throw into the library's module, which Win32 does not allow.
INSTANTIATE_TEST_SUITE_P(BothPaths, FaultLoop, ::testing::Values(Path::Remote), path_name);
#else
INSTANTIATE_TEST_SUITE_P(BothPaths, FaultLoop, ::testing::Values(Path::Remote, Path::InProcess), path_name);
#endif

TEST_P(FaultLoop, EveryStepOfEveryExportFailedInTurn) {
    connect(GetParam());
    for (const Case& c : cases()) {
        loop(c);
        // An assertion inside loop() returns from loop() alone, so the failure has to be asked for
        // here to keep the remaining cases from running.
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// ---- a delivered notification ------------------------------------------------------

namespace {

constexpr const char* kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";

// The records the callbacks were handed, copied during the call.
std::mutex g_lock;
// Guarded by g_lock, since a callback may run on another thread than the test. The copies are
// whole records with any padding, which lets two deliveries be compared byte for byte.
std::vector<std::vector<unsigned char>> g_records;

// The size copied comes from the template argument, so each callback must be registered for its
// own kind of record; a larger type would read past the end of what was handed over.
template <class Record>
void ZEL_CALL keep(void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::lock_guard<std::mutex> g(g_lock);
    g_records.emplace_back(bytes, bytes + sizeof(Record));
}

// Swapping empties the store and returns its content under one lock. Callers also use it just to
// discard what has gathered.
std::vector<std::vector<unsigned char>> take_records() {
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<std::vector<unsigned char>> out;
    out.swap(g_records);
    return out;
}

// The id names the kind of notification, and the payload sits under a field name that differs from
// kind to kind.
Tuple message(const char* id, const char* field, const Tuple& value) {
    Tuple m;
    m.set_astring("id", id);
    m.set_tuple(field, value);
    return m;
}

Tuple status_message() {
    Tuple conditions;
    conditions.set_double("temperature", 35.5);
    conditions.set_double("acceleratingVoltage", 40.0);
    conditions.set_bool("readyForAcquisition", true);
    conditions.set_bool("acceptableTemperature", true);
    conditions.set_bool("acceptableAcceleratingVoltage", true);
    Tuple m = message("ZEL_STATUS", "conditions", conditions);
    m.set_int("status", 3);
    return m;
}

// The parts are the same as in a measure, but under other names: spectrumInformation becomes
// information, and the spectrum array becomes data.
Tuple spectrum_message() {
    Tuple measure = measure_tuple();
    Tuple spectrum;
    Tuple information;
    measure.get_tuple("spectrumInformation", information);
    spectrum.set_tuple("information", information);
    Array<int> data;
    measure.get_array_int("spectrum", data);
    spectrum.set_array_int("data", data);
    return message("ZEL_SPECTRUM", "spectrum", spectrum);
}

Tuple detection_message() {
    Tuple measure = measure_tuple();
    Tuple detection;
    measure.get_tuple("detectionResult", detection);
    return message("ZEL_DETECTION", "detection", detection);
}

// The test takes the server's part here: it binds to the observer the library has put up and calls
// it directly.
class FaultLoopNotification : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        const int port = free_observer_port();
        ASSERT_NE(port, 0);
        connect(Path::Remote);
        // The position of each callback decides its kind: status, spectrum, detection. The record
        // types must follow the same order.
        ASSERT_EQ(zel_registerObserver("127.0.0.1", port_text_for(port).c_str(), keep<StatusNotificationRecord>,
                                       keep<SpectrumNotificationRecord>, keep<DetectionResultRecord>),
                  0);
        const std::string name = "com.sarvel.zel.NotificationObserver:zel_dotnet_observer@TCPIP:127.0.0.1:" +
                                 std::to_string(port);
        AutoRefBase found = Service::bind(name.c_str());
        // The cast gives null if the object found is not a service, which the next check reports
        // before anything calls through it.
        observer_.set(dynamic_cast<Service*>(found.get_()));
        ASSERT_FALSE(observer_.is_empty());
        // Discards anything delivered during the set-up, so that the first delivery is counted
        // from zero.
        take_records();
    }
    void TearDown() override {
        fault::reset();
        // The reference to the observer is let go before the library is asked to unregister it.
        observer_.set(nullptr);
        zel_unregisterObserver();
        ServerFixture::TearDown();
    }

    // Delivers `request` as a server does; false when the call raised.
    bool deliver(const Tuple& request, int32_t& status) {
        Tuple reply;
        try {
            // The status is set only when the call returns. After an exception it keeps its old
            // value, so a caller must look at the returned bool first.
            status = observer_->call(kOnMessage, request, reply);
            return true;
        } catch (int) {
            return false;
        }
    }

    AutoRef<Service> observer_;
};

}  // namespace

TEST_F(FaultLoopNotification, EveryStepOfADeliveryFailedInTurn) {
    const std::vector<std::pair<const char*, Tuple>> messages = {
        {"status", status_message()}, {"spectrum", spectrum_message()}, {"detection", detection_message()}};
    for (const auto& [kind, m] : messages) {
        SCOPED_TRACE(kind);
        Tuple request;
        request.set_tuple("message", m);
        int32_t status = 0;
        ASSERT_TRUE(deliver(request, status));
        ASSERT_EQ(status, 1);
        // The unfaulted delivery sets the standard for this kind of message: one callback, whose
        // bytes every later unfaulted delivery must reproduce.
        const std::vector<std::vector<unsigned char>> normal = take_records();
        ASSERT_EQ(normal.size(), 1u);

        unsigned fired = 0;
        for (const auto& [op, step] : kSteps) {
            for (unsigned n = 1;; ++n) {
                SCOPED_TRACE(std::string(step) + " #" + std::to_string(n));
                ASSERT_LT(n, kMaxOccurrences) << "the loop does not end";
                fault::reset();
                fault::arm(op, n);
                // Cleared so that the 1 of the preceding delivery cannot pass for the answer to
                // this one.
                status = 0;
                // The sending side runs in this process too, so the fault may strike the test's
                // own call. A delivery that raised is therefore accepted, and the status is
                // checked only if an answer came.
                const bool answered = deliver(request, status);
                const bool reached = fault::pending() == 0;
                fault::reset();
                if (answered) {
                    EXPECT_EQ(status, 1) << "the server must always get 1";
                }
                // None is allowed, because the fault may come before the callback is reached.
                // Taking the records also empties the store for the comparison below.
                EXPECT_LE(take_records().size(), 1u) << "a callback ran more than once";
                // Shows that the observer is still registered and reachable after the fault, since
                // nothing is registered anew between rounds.
                ASSERT_TRUE(deliver(request, status));
                EXPECT_EQ(status, 1);
                EXPECT_EQ(take_records(), normal) << "the unfaulted delivery afterwards";
                if (HasFailure()) return;
                if (!reached) break;
                ++fired;
            }
        }
        // Each kind of message must have had at least one step failed, or its rounds would have
        // proved nothing.
        EXPECT_GT(fired, 0u);
        EXPECT_FALSE(leaked()) << "memory leaked (see the report above)";
    }
}
