// The library against a server in another process, over TCP: the remote
// path as a host meets it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <corvane/corvane.h>
#include <zel_winrt.h>

#include "core/client_state.h"
#include "core/server_proxy.h"
#include "observer_port.h"
#include "scripted_server.h"
#include "support.h"  // processes and ports
#include "zel_dotnet.h"

using namespace corvane;
namespace proxy = zel_dotnet::core::proxy;

namespace {

// Each test gets its own server process, which is reached by two bindings: the library's own,
// opened by zel_connect in the test body, and control_, through which the fixture scripts replies
// and reads back the requests that arrived. A test therefore scripts first, calls an export, then
// compares both the returned value and what the server recorded.
class Network : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, so TearDown has
    // to cope with an empty control_.
    void SetUp() override {
        // A port that was free a moment ago may be taken by the time the
        // server opens it: then the server ends at once, and another is tried.
        for (int attempt = 0; attempt < 3 && control_.is_empty(); ++attempt) {
            port_ = std::to_string(nettest::free_port());
            server_ = nettest::Child::spawn(nettest::program_path("zel_test_server"), {port_});
            ASSERT_TRUE(server_) << "zel_test_server did not start";
            // The same server, bound by the test to script it and read what it got.
            const std::string name = std::string("com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:") + port_;
            // The limit holds per attempt, so three attempts that each run out take about a minute
            // before the final assertion fails.
            const long long give_up = nettest::now_ms() + 20000;
            while (control_.is_empty() && nettest::now_ms() < give_up) {
                control_ = Service::bind(name.c_str());
                if (!control_.is_empty()) break;
                // wait_for(0) only polls. Leaving the inner loop with control_ still empty is what
                // sends the outer loop on to a new port.
                if (server_->waitable() && server_->wait_for(0)) break;  // it ended: port taken
                nettest::sleep_ms(50);
            }
        }
        ASSERT_FALSE(control_.is_empty()) << "zel_test_server never answered on port " << port_;
    }

    // The library's binding is dropped while the server still runs, and the control binding goes
    // last because the shutdown request travels over it. An empty control_ means SetUp failed, and
    // stopped_ means the test already ended the server itself.
    void TearDown() override {
        zel_disconnect();
        if (!control_.is_empty() && !stopped_) stop_server();
        control_ = AutoRefBase();
    }

    // Sends one operation to the server's test side. The operation is named by the request's class
    // name, so "script" goes out as "rig.Control.script" with the given fields. The copy is needed
    // because fields is const and must be renamed. The cast is unchecked and control_ must be
    // bound.
    int32_t control(const char* what, const Tuple& fields, Tuple& reply) {
        Tuple request(fields);
        request.set_class_name(Symbol(std::string("rig.Control.") + what));
        return static_cast<Service*>(control_.get_())->call(request, reply);
    }

    // Sets the status and reply fields the server gives for the named operation. The ASSERT leaves
    // only this helper, so after a failure here the calling test still runs on.
    void script(const char* operation, int32_t status, const Tuple& reply_fields = Tuple()) {
        Tuple fields, reply;
        fields.set_astring("operation", operation);
        fields.set_int("status", status);
        fields.set_tuple("reply", reply_fields);
        ASSERT_EQ(control("script", fields, reply), 0);
    }

    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. If
    // the call fails the list may be empty, so tests assert its size before indexing.
    List<Tuple> requests() {
        Tuple reply;
        EXPECT_EQ(control("requests", Tuple(), reply), 0);
        List<Tuple> out;
        reply.get_list_tuple("requests", out);
        return out;
    }

    // Registers the observer with the server and answers the description
    // the server received.
    AString register_observer(zel_notification_callback status, zel_notification_callback spectrum,
                              zel_notification_callback detection) {
        const int observer_port = rig::free_observer_port();
        EXPECT_NE(observer_port, 0);
        EXPECT_EQ(zel_registerObserver("127.0.0.1", rig::port_text_for(observer_port).c_str(), status, spectrum,
                                       detection),
                  0);
        AString description;
        // The loop does not stop at a match, so with several registrations the latest one recorded
        // wins. Without any match the description stays empty, which the callers assert against.
        for (const Tuple& r : requests())
            if (r.class_name() == Symbol("com.sarvel.zel.ZELServer.registerObserver"))
                r.get_astring("serviceDescription", description);
        return description;
    }

    // Has the server deliver `message` to the observer of `description`.
    void notify(const AString& description, const Tuple& message) {
        Tuple fields, reply;
        fields.set_astring("description", description);
        fields.set_tuple("message", message);
        ASSERT_EQ(control("notify", fields, reply), 0);
    }

    // Unregisters, and drops the observer, which stays published after its
    // unregistration: this process's other tests start without it.
    void drop_observer() {
        // The order matters: unpublish needs the pointer held in the client state, so that
        // reference is cleared last.
        EXPECT_EQ(zel_unregisterObserver(), 0);
        auto& state = zel_dotnet::core::client_state();
        ServiceManager::auto_create()->unpublish(dynamic_cast<Service*>(state.observer.get_()));
        state.observer.set_(nullptr);
    }

    // The status of the shutdown call is not checked; what counts is that the process ends within
    // ten seconds, or that it cannot be waited for at all. Setting stopped_ keeps TearDown from
    // sending a second shutdown.
    void stop_server() {
        Tuple reply;
        control("shutdown", Tuple(), reply);
        int code = -1;
        EXPECT_TRUE(server_->wait_for(10000, &code) || !server_->waitable());
        stopped_ = true;
    }

    std::string port_;
    std::unique_ptr<nettest::Child> server_;
    // The test's own binding, separate from the one the library keeps, so zel_connect and
    // zel_disconnect do not affect it.
    AutoRefBase control_;
    bool stopped_ = false;
};

}  // namespace

// The scripted statuses are chosen to show the mapping: startAccuracyCheck passes -5 through
// unchanged, while the acquisition exports reduce 7 to 1 and -1 to 0, and abort turns -1 into
// false. setLogLevel is not scripted and must succeed.
TEST_F(Network, ControlExportsReachTheServerAndMapItsStatus) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    script("startAccuracyCheck", -5);
    script("startSpectrumAcquisitionByCounts", 7);
    script("startSpectrumAcquisitionByDuration", -1);
    script("abort", -1);

    EXPECT_EQ(startAccuracyCheck(), -5);
    EXPECT_EQ(zel_acquisition_byCount(-12), 1);
    EXPECT_EQ(zel_acquisition_byDuration(-1500000), 0);
    EXPECT_FALSE(zel_abort());  // refused
    EXPECT_TRUE(zel_set_logLevel(2, 3));

    const List<Tuple> got = requests();
    // Five exports were called and five requests are expected, so neither the connect nor the
    // script calls may show up in this list.
    ASSERT_EQ(got.size(), 5u);
    Tuple counts("com.sarvel.zel.ZELServer.startSpectrumAcquisitionByCounts");
    counts.set_int("counts", -12);
    Tuple duration("com.sarvel.zel.ZELServer.startSpectrumAcquisitionByDuration");
    // The duration -1500000 splits into -1 whole unit of 1000000 and a remainder of -500000, so
    // both parts carry the sign.
    duration.set_time_period("duration", TimePeriod(-1, -500000, false));
    Tuple log_level("com.sarvel.zel.ZELServer.setLogLevel");
    log_level.set_int("component", 2);
    log_level.set_int("level", 3);
    EXPECT_EQ(got[0], Tuple("com.sarvel.zel.ZELServer.startAccuracyCheck"));
    EXPECT_EQ(got[1], counts) << got[1].to_string();
    EXPECT_EQ(got[2], duration) << got[2].to_string();
    EXPECT_EQ(got[3], Tuple("com.sarvel.zel.ZELServer.abort"));
    EXPECT_EQ(got[4], log_level) << got[4].to_string();
}

// Calls the proxy functions directly, below the exports, to check tuples passed by reference in
// both directions.
TEST_F(Network, TuplesByReferenceTravelAndRepliesAreSpliced) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    const auto& server = zel_dotnet::core::client_state().server;

    Tuple configuration("com::sarvel::zel::InstrumentConfiguration");
    configuration.set_double("gain", 1.25);
    configuration.set_astring("name", "dpp");
    EXPECT_EQ(proxy::setZELConfiguration(server, configuration), 0);
    const List<Tuple> got = requests();
    ASSERT_EQ(got.size(), 1u);
    Tuple sent;
    EXPECT_TRUE(got[0].get_tuple("configuration", sent));
    EXPECT_EQ(sent, configuration) << sent.to_string();

    Tuple reply;
    Tuple measure("com::sarvel::zel::MeasureDetail");
    measure.set_int("id", 42);
    reply.set_tuple("measure", measure);
    script("getMeasure", 1, reply);
    Tuple mine("com::sarvel::zel::MeasureDetail");
    // The caller's tuple starts without an id, so the 42 can only have come from the reply.
    EXPECT_EQ(proxy::getMeasure(server, 42, mine), 1);
    EXPECT_EQ(mine.get_int("id", 0), 42);

    // The reply still carries a measure, but the negative status must keep it out of the caller's
    // tuple, which stays without fields.
    script("getMeasure", -3, reply);
    Tuple untouched("com::sarvel::zel::MeasureDetail");
    EXPECT_EQ(proxy::getMeasure(server, 42, untouched), -3);
    EXPECT_EQ(untouched.field_count(), 0u);
}

TEST_F(Network, RecordsCrossTheWireWhole) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    char dpp[] = "DPP-1", serial[] = "SN-2", supplier[] = "Supplier", tube[] = "tube", version[] = "4.2";
    InstrumentCharacteristicsRecord out{};
    out.dppSerialNumber = dpp;
    out.serialNumber = serial;
    out.sourceSupplier = supplier;
    out.sourceInitialActivity.sourceDecayRate = 0.5;
    out.sourceInitialActivity.sourceActivityDate = 1700000000;
    out.angle = 45.25;
    out.maxAcceleratingVoltage = 50.0;
    out.versions[0].componentName = tube;
    out.versions[0].version = version;
    EXPECT_EQ(zel_set_characteristics(out), 0);
    const List<Tuple> got = requests();
    ASSERT_EQ(got.size(), 1u);
    Tuple sent;
    EXPECT_TRUE(got[0].get_tuple("characteristics", sent));
    EXPECT_EQ(sent.class_name(), Symbol("com::sarvel::zel::InstrumentCharacteristics"));
    // Pins the number of fields sent, so a field dropped or added in the conversion shows up even
    // if no check below reads it.
    EXPECT_EQ(sent.field_count(), 12u) << sent.to_string();

    // Served back as it arrived, it reads into the same record.
    Tuple reply;
    reply.set_tuple("characteristics", sent);
    script("getInstrumentCharacteristics", 0, reply);
    InstrumentCharacteristicsRecord in{};
    EXPECT_EQ(zel_get_characteristics(&in), 0);
    // A fatal check, because comparing or reading through a null string afterwards would be
    // meaningless.
    ASSERT_NE(in.serialNumber, nullptr);
    EXPECT_STREQ(in.serialNumber, "SN-2");
    ASSERT_NE(in.versions[0].version, nullptr);
    EXPECT_STREQ(in.versions[0].version, "4.2");
    // The second version entry was left null on the way out and must come back null, not as an
    // empty string.
    EXPECT_EQ(in.versions[1].componentName, nullptr);
    EXPECT_EQ(in.sourceInitialActivity.sourceActivityDate, 1700000000);
    EXPECT_EQ(in.angle, 45.25);
    EXPECT_EQ(in.maxAcceleratingVoltage, 50.0);
    // The strings in a record filled by the library belong to the caller, who releases each with
    // CoTaskMemFree. The outgoing record is not freed, as its strings are local arrays.
    for (char* text : {in.dppSerialNumber, in.serialNumber, in.sourceSupplier, in.versions[0].componentName,
                       in.versions[0].version})
        CoTaskMemFree(text);

    // A whole spectrum in one reply.
    Tuple measure("com::sarvel::zel::MeasureDetail");
    Array<int> counts;
    // Every channel gets a different value, starting at -5000, -4997, -4994, so a shifted, swapped
    // or missing channel is noticed, and negative counts are covered too.
    for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) counts.push_back(k * 3 - 5000);
    measure.set_array_int("spectrum", counts);
    Tuple information;
    information.set_time_period("liveTime", TimePeriod(3, 250000, false));
    measure.set_tuple("spectrumInformation", information);
    Tuple measure_reply;
    measure_reply.set_tuple("measure", measure);
    script("getMeasure", 1, measure_reply);
    std::unique_ptr<MeasureDetailRecord> detail(new MeasureDetailRecord());
    EXPECT_TRUE(zel_get_measure(7, detail.get()));
    int wrong = 0;
    // Adds one for each channel that differs, giving a single assertion on the total instead of
    // one per channel.
    for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) wrong += detail->spectrum[k] != k * 3 - 5000;
    EXPECT_EQ(wrong, 0);
    // 3 whole units of 1000000 plus 250000 give 3250000.
    EXPECT_EQ(detail->spectrumInformation.liveTime, 3250000);
}

// Fills one or two members in each part of the record, covering text, integers, a negative
// duration, a date, a flag and a fraction, then feeds the sent tuple back to check that reading
// reverses writing.
TEST_F(Network, TheConfigurationCrossesTheWireWhole) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    char text[] = "MCAC=8192;", name[] = "field";
    std::unique_ptr<InstrumentConfigurationRecord> out(new InstrumentConfigurationRecord());
    out->version = 12;
    out->dpp.amptekConfig[0] = text;
    out->storage.dataSets[0].name = name;
    out->storage.dataSets[0].sequenceMaxValue = 999;
    out->acq.frequency = -1500000;
    out->acq.measure.calibration.sourceActivity.sourceActivityDate = 1700000000;
    out->algorithm.xRaylinesL.P_K = true;
    out->algorithm.livetimeChecks.amort_2 = 0.125;
    EXPECT_EQ(zel_set_configuration(*out), 0);
    const List<Tuple> got = requests();
    ASSERT_EQ(got.size(), 2u);  // the fetch, then the write
    Tuple sent;
    EXPECT_TRUE(got[1].get_tuple("configuration", sent));
    EXPECT_EQ(sent.class_name(), Symbol("com::sarvel::zel::InstrumentConfiguration"));
    // Five is also the number of top-level members filled above: version, dpp, storage, acq and
    // algorithm.
    EXPECT_EQ(sent.field_count(), 5u) << sent.to_string();

    Tuple reply;
    reply.set_tuple("configuration", sent);
    script("getZELConfiguration", 0, reply);
    std::unique_ptr<InstrumentConfigurationRecord> in(new InstrumentConfigurationRecord());
    EXPECT_EQ(zel_get_configuration(in.get()), 0);
    EXPECT_EQ(in->version, 12);
    ASSERT_NE(in->dpp.amptekConfig[0], nullptr);
    EXPECT_STREQ(in->dpp.amptekConfig[0], "MCAC=8192;");
    EXPECT_EQ(in->dpp.amptekConfig[1], nullptr);
    ASSERT_NE(in->storage.dataSets[0].name, nullptr);
    EXPECT_STREQ(in->storage.dataSets[0].name, "field");
    EXPECT_EQ(in->storage.dataSets[0].sequenceMaxValue, 999);
    EXPECT_EQ(in->acq.frequency, -1500000);
    EXPECT_EQ(in->acq.measure.calibration.sourceActivity.sourceActivityDate, 1700000000);
    EXPECT_TRUE(in->algorithm.xRaylinesL.P_K);
    EXPECT_EQ(in->algorithm.livetimeChecks.amort_2, 0.125);
    CoTaskMemFree(in->dpp.amptekConfig[0]);
    CoTaskMemFree(in->storage.dataSets[0].name);
}

TEST_F(Network, AServerThatIsGoneGivesTheFailureValue) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    // Shows that the connection worked before the server stopped, so the failures below come from
    // the stop.
    EXPECT_TRUE(zel_abort());
    stop_server();
    EXPECT_FALSE(zel_abort());
    // With no server to answer, these two exports return 2, which differs from the 1 and 0 that
    // the acquisition exports give for accepted and refused requests.
    EXPECT_EQ(startAccuracyCheck(), 2);
    EXPECT_EQ(zel_acquisition_byCount(1), 2);
    EXPECT_FALSE(zel_set_logLevel(1, 1));
    // And a new bind finds nothing: the old (broken) binding stays.
    EXPECT_EQ(zel_connect("127.0.0.1", port_.c_str()), -1);
}

namespace {

// What the host's callbacks received from the network.
struct Received {
    std::mutex lock;
    std::vector<std::thread::id> threads;
    StatusNotificationRecord status{};
    std::unique_ptr<SpectrumNotificationRecord> spectrum{new SpectrumNotificationRecord()};
    DetectionResultRecord detection{};
    int calls = 0;
};
// One instance for the whole process, which nothing resets. The exact call count checked below
// relies on a single test using these callbacks.
Received& received() {
    static Received r;
    return r;
}
// Copies the record byte by byte, so Record must be trivially copyable, and any pointer inside it
// is copied without its target. The target must be a part of received(), since that is what the
// lock protects.
template <class Record>
void keep(Record& into, void* record) {
    Received& r = received();
    std::lock_guard<std::mutex> g(r.lock);
    std::memcpy(&into, record, sizeof into);
    r.threads.push_back(std::this_thread::get_id());
    ++r.calls;
}
// The callbacks take an untyped pointer, so the type of the target decides how many bytes are
// read. Each must be registered in its matching position: status, spectrum, detection.
void ZEL_CALL on_status(void* record) { keep(received().status, record); }
void ZEL_CALL on_spectrum(void* record) { keep(*received().spectrum, record); }
void ZEL_CALL on_detection(void* record) { keep(received().detection, record); }

}  // namespace

// The server calls back with the description it was given: the
// notifications cross TCP from its process and reach the callbacks on this
// process's delivering thread.
TEST_F(Network, NotificationsFromTheServerReachTheCallbacks) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    const AString description = register_observer(&on_status, &on_spectrum, &on_detection);
    ASSERT_FALSE(description.is_empty());

    Tuple status;
    status.set_astring("id", "ZEL_STATUS");
    status.set_int("status", 3);
    Tuple conditions;
    conditions.set_double("temperature", 35.5);
    conditions.set_bool("acceptableTemperature", true);
    status.set_tuple("conditions", conditions);
    Tuple spectrum_message, spectrum, information;
    spectrum_message.set_astring("id", "ZEL_SPECTRUM");
    information.set_double("evChannel", 2.5);
    spectrum.set_tuple("information", information);
    Array<int> counts;
    for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) counts.push_back(k * 7 - 3);
    spectrum.set_array_int("data", counts);
    spectrum_message.set_tuple("spectrum", spectrum);
    Tuple detection_message, detection;
    detection_message.set_astring("id", "ZEL_DETECTION");
    detection.set_double("value", 1.25);
    detection.set_int("decision", 2);
    detection_message.set_tuple("detection", detection);
    // The list holds pointers so that the tuples, one with a whole spectrum, are not copied into
    // it.
    for (const Tuple* m : {&status, &spectrum_message, &detection_message}) notify(description, *m);

    Array<int> statuses;
    const long long give_up = nettest::now_ms() + 20000;
    // A successful notify does not yet tell how the delivery went, so the server is asked
    // repeatedly until it reports three outcomes or the time runs out.
    while (statuses.size() < 3 && nettest::now_ms() < give_up) {
        nettest::sleep_ms(20);
        Tuple reply;
        ASSERT_EQ(control("notified", Tuple(), reply), 0);
        reply.get_array_int("statuses", statuses);
    }
    ASSERT_EQ(statuses.size(), 3u);
    for (int s : statuses) EXPECT_EQ(s, 1);

    Received& r = received();
    // Needed even though three deliveries were reported, because the records were written by
    // another thread.
    std::lock_guard<std::mutex> g(r.lock);
    EXPECT_EQ(r.calls, 3);
    for (const std::thread::id& t : r.threads) EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_EQ(r.status.status, 3);
    EXPECT_EQ(r.status.conditions.temperature, 35.5);
    EXPECT_TRUE(r.status.conditions.acceptableTemperature);
    // This condition was left out of the message, so it must read as false.
    EXPECT_FALSE(r.status.conditions.readyForAcquisition);
    EXPECT_EQ(r.spectrum->information.evChannel, 2.5);
    int wrong = 0;
    for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) wrong += r.spectrum->data[k] != k * 7 - 3;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r.detection.value, 1.25);
    EXPECT_EQ(r.detection.decision, 2);

    drop_observer();
}

// A notification arrives on the middleware's thread while the host's
// thread is inside an export (a measure read whole, over TCP): both run at
// once, as a host meets them (the ThreadSanitizer build watches the pair).
namespace {
// Raised by the host's thread just around the export and read by the callback on another thread,
// hence atomic.
std::atomic<bool> g_inside_export{false};
std::atomic<int> g_arrived{0};
std::atomic<int> g_arrived_inside{0};
// Copying the record reads all of it while the export may be running. The inside count is raised
// before the total, so once the total reaches the number sent, the inside count is final as well.
void ZEL_CALL on_status_during_export(void* record) {
    StatusNotificationRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    if (g_inside_export.load()) ++g_arrived_inside;
    ++g_arrived;
}
}  // namespace

TEST_F(Network, ANotificationArrivesWhileTheHostIsInsideAnExport) {
    ASSERT_EQ(zel_connect("127.0.0.1", port_.c_str()), 0);
    const AString description = register_observer(&on_status_during_export, nullptr, nullptr);
    ASSERT_FALSE(description.is_empty());
    Tuple measure("com::sarvel::zel::MeasureDetail"), reply;
    Array<int> counts;
    for (int k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) counts.push_back(k);
    measure.set_array_int("spectrum", counts);
    reply.set_tuple("measure", measure);
    script("getMeasure", 1, reply);
    Tuple status;
    status.set_astring("id", "ZEL_STATUS");
    status.set_int("status", 7);

    auto record = std::make_unique<MeasureDetailRecord>();
    int sent = 0;
    const long long give_up = nettest::now_ms() + 20000;
    // Overlap depends on timing, so each round sends five notifications and then reads measures
    // for about 200 ms, until one callback has landed inside an export or 20 seconds have passed.
    // After three rounds sent is 15.
    while (g_arrived_inside.load() == 0 && nettest::now_ms() < give_up) {
        for (int i = 0; i < 5; ++i, ++sent) notify(description, status);
        const long long until = nettest::now_ms() + 200;
        while (nettest::now_ms() < until) {
            g_inside_export = true;
            const bool read = zel_get_measure(42, record.get());
            // Lowered before the assertions, so that only the time within the call counts as
            // inside.
            g_inside_export = false;
            ASSERT_TRUE(read);
            // The last channel holds its own index, which shows that the reply was read through to
            // its end.
            ASSERT_EQ(record->spectrum[ZEL_SPECTRUM_CHANNELS - 1], ZEL_SPECTRUM_CHANNELS - 1);
        }
    }
    EXPECT_GT(g_arrived_inside.load(), 0) << "no notification arrived during an export";
    while (g_arrived.load() < sent && nettest::now_ms() < give_up) nettest::sleep_ms(20);
    // Every notification must arrive, not only the overlapping one. Waiting for them also means
    // none is still outstanding when the observer is dropped.
    EXPECT_EQ(g_arrived.load(), sent);
    drop_observer();
}
