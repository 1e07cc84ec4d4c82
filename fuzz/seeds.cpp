// Writes the committed seed inputs of the fuzz targets, made with the
// project's own encoder: the record tuples as the library itself writes
// them (captured from zel_set_characteristics and zel_set_configuration by
// an in-process server), the measure and notification tuples as a server
// sends them, each framed by the codec.
//
//   zel_fuzz_seeds <corpus folder>   (writes <folder>/<target>/seed-*)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <corvane/corvane.h>

#include "codec.h"
#include "harness.h"
#include "zel_dotnet.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Keeps the record tuple of each request it gets.
class CapturingServer : public Service {
public:
    CapturingServer() : Service("com.sarvel.zel.ZELServer") { set_name("zel_server"); }
    // Each setter's request carries one of the two records, so the field is looked for first and
    // the other captured tuple stays as it was. Status 0 reports success to the setter.
    int32_t do_call(const Tuple& request, Tuple&, const Tuple&) override {
        if (request.has("characteristics")) request.get_tuple("characteristics", characteristics);
        if (request.has("configuration")) request.get_tuple("configuration", configuration);
        return 0;
    }
    Tuple characteristics;
    Tuple configuration;
};

// The records' text fields are plain char*, so literals need their const cast away. Nothing may
// write through the result.
char* text(const char* s) { return const_cast<char*>(s); }

// Needs a connection to the capturing server: the two setters turn these records into requests,
// and the server keeps the tuples that main later frames. Fields not set here stay zero or null,
// so the seeds mix filled, empty and absent values.
void capture() {
    InstrumentCharacteristicsRecord c{};
    c.dppSerialNumber = text("DPP-0042");
    c.serialNumber = text("SN-7");
    c.sourceSupplier = text("supplier");
    c.sourceNominalDecayRate = 0.5;
    c.sourceInitialActivity = {1.25, 1700000000};
    c.resolution = 160.0;
    c.maxAcceleratingVoltage = 40.0;
    c.versions[0] = {text("server"), text("2.1")};
    c.versions[1] = {text("dpp"), text("")};
    zel_set_characteristics(c);

    static InstrumentConfigurationRecord k{};
    k.version = 3;
    k.dpp.amptekConfig[0] = text("RESC=Y");
    k.dpp.amptekConfig[1] = text("");
    k.dpp.amptekConfig[2] = text("TPEA=1.6");
    k.storage.dataSets[0] = {text("A"), 10};
    k.storage.dataSets[1] = {text(""), 20};
    k.storage.dataSets[2] = {text("C"), -1};
    k.acq.frequency = 1500000;
    k.acq.calibration.minDuration = -2500000;
    k.acq.measure.calibration.lastCalibrationDate = 1700000000;
    // Minus one is what the library stores for a date it cannot represent, so this seed carries
    // that case beside a valid date.
    k.acq.measure.calibration.sourceActivity.sourceActivityDate = -1;
    k.algorithm.globals.theta_0 = 1600000000;
    k.algorithm.resultChoices.bd_zn = true;
    zel_set_configuration(k);
}

// Values run from -3 to 996 and start over: index 0 gives -3, 1 gives 4, 142 gives 991 and 143
// gives -2. The cast comes before the subtraction, since in size_t the -3 would wrap to a huge
// number.
Array<int> channels(std::size_t n) {
    Array<int> a;
    for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<int>(i * 7 % 1000) - 3);
    return a;
}

// Shared by measure and spectrum_message, which store it under different field names. The second
// period is negative in both of its parts, and the doubles are exact binary fractions, so no
// rounding blurs a comparison.
Tuple information() {
    Tuple t;
    t.set_time_date("startDate", TimeDate(int64_t(1700000000)));
    t.set_time_period("duration", TimePeriod(2, 500000, false));
    t.set_time_period("liveTime", TimePeriod(-1, -500000, false));
    t.set_double("evChannel", 9.765625);
    t.set_double("offset", -3.25);
    return t;
}

Tuple detection() {
    Tuple t;
    t.set_double("value", 12.5);
    t.set_double("sigma", 0.375);
    t.set_int("decision", -7);
    return t;
}

// n sets the spectrum's length; main asks for a short one of 16 and a long one of 8200.
Tuple measure(std::size_t n) {
    Tuple t("com::sarvel::zel::MeasureDetail");
    t.set_array_int("spectrum", channels(n));
    t.set_tuple("detectionResult", detection());
    t.set_tuple("spectrumInformation", information());
    return t;
}

Tuple summary(int32_t id) {
    Tuple t("com::sarvel::zel::MeasureSummary");
    t.set_int("id", id);
    return t;
}

// Wraps a record under its field name, the shape in which the replies below carry one.
Tuple with(const char* field, const Tuple& value) {
    Tuple t;
    t.set_tuple(field, value);
    return t;
}

// As in the other two message builders, the "id" text names the kind of message and the content
// sits in a nested tuple beside it.
Tuple status_message() {
    Tuple conditions;
    conditions.set_double("temperature", 35.5);
    conditions.set_double("acceleratingVoltage", 40.0);
    conditions.set_bool("readyForAcquisition", true);
    conditions.set_bool("acceptableTemperature", false);
    conditions.set_bool("acceptableAcceleratingVoltage", true);
    Tuple m;
    m.set_astring("id", "ZEL_STATUS");
    m.set_int("status", 3);
    m.set_tuple("conditions", conditions);
    return m;
}

// Unlike measure, the channels and their information sit together inside one "spectrum" tuple,
// under the names "data" and "information".
Tuple spectrum_message(std::size_t n) {
    Tuple spectrum;
    spectrum.set_tuple("information", information());
    spectrum.set_array_int("data", channels(n));
    Tuple m;
    m.set_astring("id", "ZEL_SPECTRUM");
    m.set_tuple("spectrum", spectrum);
    return m;
}

Tuple detection_message() {
    Tuple m;
    m.set_astring("id", "ZEL_DETECTION");
    m.set_tuple("detection", detection());
    return m;
}

// Every value type once, nested.
Tuple all_values() {
    Tuple t("seed.AllValues");
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    t.set_int("int", -2147483647 - 1);
    // Equal to 0.0 in a comparison but different in its sign bit, so only a byte comparison
    // notices when the sign is lost.
    t.set_double("double", -0.0);
    t.set_bool("bool", true);
    // The explicit length 3 keeps the NUL in the middle; built from the bare literal, the string
    // would end after "a".
    t.set_astring("string", AString(std::string("a\0b", 3)));
    t.set_time_period("period", TimePeriod(-5, -999999, true));
    t.set_time_date("date", TimeDate(int64_t(-86400)));
    t.set_time_date("no date", TimeDate());
    t.set_tuple("tuple", with("inner", summary(1)));
    List<Tuple> list;
    list.push_back(summary(2));
    // An empty tuple without a name follows a named one, so the list's elements differ in shape.
    list.push_back(Tuple());
    t.set_list_tuple("tuples", list);
    List<AString> texts;
    texts.push_back(AString("x"));
    texts.push_back(AString(""));
    t.set_list_astring("strings", texts);
    t.set_array_int("ints", channels(5));
    return t;
}

// The frame_decoder and reply_records targets take a payload without its length prefix. The frame
// must hold at least kHeaderBytes bytes, as the encoder's frames do, or the range would run
// backwards.
std::vector<std::uint8_t> payload_of(const std::vector<std::uint8_t>& frame) {
    return std::vector<std::uint8_t>(frame.begin() + net::kHeaderBytes, frame.end());
}

// Returns a whole frame, prefix included. The id 7 is arbitrary for reply_records, which uses only
// the decoded status and reply tuple.
std::vector<std::uint8_t> reply(int32_t status, const Tuple& t) {
    std::vector<std::uint8_t> f;
    fuzz::require(net::encode_reply(f, 7, status, t) == 0, "encode_reply");
    return f;
}

// Returns the frame with its prefix, since the observer target sends its input to the socket as it
// is. The context and reply tuples stay empty.
std::vector<std::uint8_t> observer_call(std::uint32_t id, const Tuple& message) {
    Tuple request("com.sarvel.zel.NotificationObserver.onMessage");
    request.set_tuple("message", message);
    std::vector<std::uint8_t> f;
    fuzz::require(net::encode_call(f, id, "com.sarvel.zel.NotificationObserver", "zel_dotnet_observer", request,
                                   Tuple(), Tuple()) == 0,
                  "encode_call");
    return f;
}

// An existing seed of the same name is overwritten. A file that did not open also fails the write,
// so the one check after it covers both.
void write(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fuzz::require(static_cast<bool>(out), "cannot write a seed");
}

// Puts the byte that picks the reader in front of a payload.
std::vector<std::uint8_t> prefixed(std::uint8_t first, const std::vector<std::uint8_t>& rest) {
    std::vector<std::uint8_t> v{first};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);

    zel_disconnect();  // starts the middleware
    // The order matters: the server is published and its endpoint open before zel_connect looks
    // for it, and capture needs that connection. The captured tuples live in the server object, so
    // they outlast the disconnect.
    AutoRef<CapturingServer> server(new CapturingServer());
    fuzz::require(server->publish(ServiceManager::auto_create()) == 0, "publish");
    const std::string port = std::to_string(fuzz::open_loopback_endpoint());
    fuzz::require(zel_connect("127.0.0.1", port.c_str()) == 0, "zel_connect");
    capture();
    zel_disconnect();

    List<Tuple> summaries;
    for (int32_t id : {5, 4, 3}) summaries.push_back(summary(id));
    Tuple summaries_reply;
    summaries_reply.set_list_tuple("measures", summaries);

    // The reading exports, in the order of the target's table; the first
    // byte also carries getLastMeasures' count.
    const fs::path records = root / "reply_records";
    // The target takes the first byte modulo 5 as the reader and the quotient as its argument, so
    // 0 to 3 pick the first four readers with argument 0.
    write(records, "characteristics", prefixed(0, payload_of(reply(0, with("characteristics", server->characteristics)))));
    write(records, "configuration", prefixed(1, payload_of(reply(0, with("configuration", server->configuration)))));
    write(records, "measure", prefixed(2, payload_of(reply(1, with("measure", measure(16))))));
    write(records, "measure-full", prefixed(2, payload_of(reply(1, with("measure", measure(8200))))));
    write(records, "last-measure", prefixed(3, payload_of(reply(1, with("measure", summary(9))))));
    // The byte is 19: 19 % 5 = 4 picks last_measures, and 19 / 5 = 3 becomes a count of 3 - 1 = 2.
    // The reply holds three summaries, one more than asked for.
    write(records, "last-measures-2", prefixed(4 + 5 * 3, payload_of(reply(1, summaries_reply))));
    // The byte is 9, giving reader 4 and argument 1, so a count of 0: the record block is empty
    // while the reply still holds three summaries.
    write(records, "last-measures-0", prefixed(4 + 5 * 1, payload_of(reply(1, summaries_reply))));

    const fs::path frames = root / "frame_decoder";
    std::vector<std::uint8_t> f;
    fuzz::require(net::encode_call(f, 1, "com.sarvel.zel.ZELServer", "zel_server", all_values(), all_values(),
                                   Tuple()) == 0,
                  "encode_call");
    write(frames, "call", payload_of(f));
    f.clear();
    fuzz::require(net::encode_probe(f, 0, "com.sarvel.zel.ZELServer", "zel_server") == 0, "encode_probe");
    write(frames, "probe", payload_of(f));
    f.clear();
    fuzz::require(net::encode_raised(f, 3, -1015) == 0, "encode_raised");
    write(frames, "raised", payload_of(f));
    // The same captured tuple as in reply_records, but without a leading byte, as this target
    // decodes its input from the first byte on.
    write(frames, "reply-configuration", payload_of(reply(0, with("configuration", server->configuration))));
    write(frames, "reply-measures", payload_of(reply(1, summaries_reply)));

    const fs::path observer = root / "observer_endpoint";
    write(observer, "status", observer_call(1, status_message()));
    write(observer, "spectrum", observer_call(2, spectrum_message(12)));
    write(observer, "spectrum-full", observer_call(3, spectrum_message(8200)));
    write(observer, "detection", observer_call(4, detection_message()));
    // Two frames back to back travel over one connection, so the endpoint has to find the second
    // through the first one's length prefix. Ids 5 and 6 keep the calls distinct.
    std::vector<std::uint8_t> two = observer_call(5, detection_message());
    const std::vector<std::uint8_t> second = observer_call(6, status_message());
    two.insert(two.end(), second.begin(), second.end());
    write(observer, "two-calls", two);
    f.clear();
    fuzz::require(net::encode_probe(f, 0, "com.sarvel.zel.NotificationObserver", "zel_dotnet_observer") == 0,
                  "encode_probe");
    // Written whole, unlike the probe for frame_decoder, because the endpoint reads the length
    // prefix itself.
    write(observer, "probe", f);
    std::printf("seeds written under %s\n", root.c_str());
    return 0;
}
