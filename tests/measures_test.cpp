// The measure exports on both server paths: the identifiers and measures
// they read into a host's records, what they make of the server's status,
// and how a field that fails to read ends only the conversion it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"
#include "records.h"

using namespace corvane;
using namespace rig;

namespace {

using Detail = MeasureDetailRecord;

// The reply tuples carry their class names with double colons, while the request classes checked
// in RequestsCarryTheirClassAndTypedFields are spelled with dots.
constexpr const char* kDetailClass = "com::sarvel::zel::MeasureDetail";
constexpr const char* kSummaryClass = "com::sarvel::zel::MeasureSummary";
// The 32-bit extremes serve as identifiers, counts, statuses and seconds, so that narrowing,
// clamping or a sign check along the way would change what a test sees.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// ---- replies ---------------------------------------------------------------

Tuple summary(int32_t id) {
    Tuple t(kSummaryClass);
    t.set_int("id", id);
    return t;
}

// Keeps the order of the arguments, which the tests of getLastMeasures rely on when they compare
// entry k with element k.
List<Tuple> summaries(std::initializer_list<int32_t> ids) {
    List<Tuple> list;
    for (int32_t id : ids) list.push_back(summary(id));
    return list;
}


// Expected values of a detection result. The order of the members matters, because the tests
// initialise it by position and expect_detection counts leading fields in this order.
struct Detection {
    double value;
    double sigma;
    int32_t decision;
};

// Expected values of the spectrum information in the record's units, not the tuple's: whole
// seconds for startDate, microseconds for duration and liveTime. The member order is the one in
// which expect_information counts the fields written.
struct Information {
    int64_t startDate;
    int64_t duration;
    int64_t liveTime;
    double evChannel;
    double offset;
};

// The sub-tuples of a whole measure and what they read as.
const Detection kDetection = {12.5, 0.375, -7};
// Has to agree with the default arguments of information_tuple: 2 s and 500000 us read as 2 *
// 1000000 + 500000 = 2500000, and -1 s with -500000 us as -1500000. The two doubles are exact in
// binary, so they can be compared with EXPECT_EQ.
const Information kInformation = {1700000000, 2500000, -1500000, 9.765625, -3.25};

// Gives a fresh tuple at each call, so a test may set one of its fields again with another type
// without touching the other cases.
Tuple detection_tuple() {
    Tuple t;
    t.set_double("value", kDetection.value);
    t.set_double("sigma", kDetection.sigma);
    t.set_int("decision", kDetection.decision);
    return t;
}

// The defaults are the sent form of kInformation; change both together. The dates and periods can
// be replaced by a test, while evChannel and offset always come from kInformation.
Tuple information_tuple(const TimeDate& start = TimeDate(1700000000), const TimePeriod& duration = TimePeriod(2, 500000, false),
                        const TimePeriod& live = TimePeriod(-1, -500000, false)) {
    Tuple t;
    t.set_time_date("startDate", start);
    t.set_time_period("duration", duration);
    t.set_time_period("liveTime", live);
    t.set_double("evChannel", kInformation.evChannel);
    t.set_double("offset", kInformation.offset);
    return t;
}

// With its defaults the measure reads as kDetection and kInformation, so a test passes just the
// part it wants to vary.
Tuple measure_tuple(const Array<int>& spectrum, const Tuple& detection = detection_tuple(),
                    const Tuple& information = information_tuple()) {
    Tuple t(kDetailClass);
    t.set_array_int("spectrum", spectrum);
    t.set_tuple("detectionResult", detection);
    t.set_tuple("spectrumInformation", information);
    return t;
}

// ---- what a record holds ----------------------------------------------------

bool kept(const Patterned<Detail>& r, const Span& s) { return r.untouched(s.offset, s.size); }

// The byte range of a field within the record. Together with kept it tells a field that was
// written as zero from one that was never written.
const Span kValue = RIG_SPAN(Detail, detectionResult.value);
const Span kSigma = RIG_SPAN(Detail, detectionResult.sigma);
const Span kDecision = RIG_SPAN(Detail, detectionResult.decision);
// The bytes after `decision` up to the end of the detection result.
const Span kDetectionGap = {kDecision.offset + kDecision.size,
                            offsetof(Detail, detectionResult) + sizeof(DetectionResultRecord) -
                                (kDecision.offset + kDecision.size)};
const Span kStartDate = RIG_SPAN(Detail, spectrumInformation.startDate);
const Span kDuration = RIG_SPAN(Detail, spectrumInformation.duration);
const Span kLiveTime = RIG_SPAN(Detail, spectrumInformation.liveTime);
const Span kEvChannel = RIG_SPAN(Detail, spectrumInformation.evChannel);
const Span kOffset = RIG_SPAN(Detail, spectrumInformation.offset);

// Channel k holds counts[k] for k below both sizes; the others the pattern.
void expect_channels(const Patterned<Detail>& r, const Array<int>& written) {
    // The bytes are viewed in two ways: as a record for channels that should have been written,
    // and raw against the pattern for the rest.
    const Detail& d = *reinterpret_cast<const Detail*>(r.bytes());
    std::size_t wrong = 0, first = 0;
    for (std::size_t k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) {
        // A list longer than the record does no harm here, as k stops at the last channel. With 4
        // counts, channels 0 to 3 are compared with the list and channel 4 onwards must hold the
        // caller's bytes.
        const bool ok = k < written.size() ? d.spectrum[k] == written[k]
                                           : r.untouched(offsetof(Detail, spectrum) + k * sizeof(int32_t), sizeof(int32_t));
        // The post-increment makes the test true for the first mismatch alone, so one failure
        // message names that channel in place of thousands of separate ones.
        if (!ok && wrong++ == 0) first = k;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong channel " << first << " of " << written.size() << " written";
}

// The first `written` fields of the detection result hold `e`, the others
// (and the gap, always) the caller's bytes.
void expect_detection(const Patterned<Detail>& r, const Detection& e, int written = 3) {
    const DetectionResultRecord& d = reinterpret_cast<const Detail*>(r.bytes())->detectionResult;
    // The thresholds form a prefix: written = 2 demands the expected value and sigma, and an
    // untouched decision. An untouched field must still hold the pattern, so a stray zero written
    // there fails too.
    if (written > 0) EXPECT_EQ(d.value, e.value); else EXPECT_TRUE(kept(r, kValue)) << "value";
    if (written > 1) EXPECT_EQ(d.sigma, e.sigma); else EXPECT_TRUE(kept(r, kSigma)) << "sigma";
    if (written > 2) EXPECT_EQ(d.decision, e.decision); else EXPECT_TRUE(kept(r, kDecision)) << "decision";
    EXPECT_TRUE(kept(r, kDetectionGap)) << "the detection result's gap";
}

// Works as expect_detection does, over five fields in the order startDate, duration, liveTime,
// evChannel, offset. With written = 3 the first three must match e and the last two must keep the
// caller's bytes; 0 means the whole sub-record was left alone.
void expect_information(const Patterned<Detail>& r, const Information& e, int written = 5) {
    const SpectrumInformationRecord& i = reinterpret_cast<const Detail*>(r.bytes())->spectrumInformation;
    if (written > 0) EXPECT_EQ(i.startDate, e.startDate); else EXPECT_TRUE(kept(r, kStartDate)) << "startDate";
    if (written > 1) EXPECT_EQ(i.duration, e.duration); else EXPECT_TRUE(kept(r, kDuration)) << "duration";
    if (written > 2) EXPECT_EQ(i.liveTime, e.liveTime); else EXPECT_TRUE(kept(r, kLiveTime)) << "liveTime";
    if (written > 3) EXPECT_EQ(i.evChannel, e.evChannel); else EXPECT_TRUE(kept(r, kEvChannel)) << "evChannel";
    if (written > 4) EXPECT_EQ(i.offset, e.offset); else EXPECT_TRUE(kept(r, kOffset)) << "offset";
}

// What fields absent from the reply read as. These are zeros that really get written, which is a
// different expectation from passing written = 0, where the pattern must survive.
const Detection kNoDetection = {0.0, 0.0, 0};
const Information kNoInformation = {0, 0, 0, 0.0, 0.0};

// A host's array of identifiers, larger than any count used below.
constexpr int kEntries = 12;
// Wrapping the array in a struct lets Patterned fill and guard it as one record, and ids->entry
// then decays to the pointer the export takes.
struct Ids {
    MeasureSummaryRecord entry[kEntries];
};

// Entries 0 .. written.size() - 1 hold `written`, the others the pattern.
void expect_entries(const Patterned<Ids>& ids, const std::vector<int32_t>& written) {
    // Entries past the written ones are checked as raw bytes, so an export that cleared the unused
    // part of the host's array would fail here.
    const Ids& a = *reinterpret_cast<const Ids*>(ids.bytes());
    for (int k = 0; k < kEntries; ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        if (k < static_cast<int>(written.size()))
            EXPECT_EQ(a.entry[k].id, written[k]);
        else
            EXPECT_TRUE(ids.untouched(k * sizeof(MeasureSummaryRecord), sizeof(MeasureSummaryRecord)));
    }
    // Catches a write past the whole array, which the entry by entry checks cannot see.
    EXPECT_TRUE(ids.guard_untouched());
}

// The expected request of an operation with one integer argument. It is compared as a whole tuple,
// so the argument's name counts as well as its value.
Tuple int_arguments(const char* name, int32_t v) {
    Tuple t;
    t.set_int(name, v);
    return t;
}

// Every byte of the record and of its guard still holds the pattern.
template <class Record>
bool all_kept(const Patterned<Record>& r) {
    // The guard lies outside the record's own bytes, so it needs its own check.
    return r.untouched(0, sizeof(Record)) && r.guard_untouched();
}

class MeasureFixture : public ServerFixture {
protected:
    // Lets a loop use one connection for many cases. It has to come before the case scripts its
    // reply or arms its fault, because it resets the fault state; the call counts checked
    // afterwards then belong to that case alone.
    void forget() {
        // Both servers are cleared whatever the path under test, so callers need not know which
        // one is in use.
        scripted_->forget();
        local_->forget();
        fault::reset();
    }
    // The one call the server of `path` received, checked against
    // `operation` and `arguments`.
    void expect_one_call(Path path, const char* operation, const Tuple& arguments) {
        const auto seen = this->seen(path);
        // A fatal check, because seen[0] below would be out of range on an empty list. It leaves
        // this helper but not the calling test, which carries on with its own checks.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].operation, operation);
        EXPECT_EQ(seen[0].arguments, arguments) << seen[0].arguments.to_string();
    }
};

// One suite per export, each run on both paths by the instantiations below. MeasureExports holds
// the rules the three exports share.
class MeasureDetail : public MeasureFixture, public ::testing::WithParamInterface<Path> {};
class LastMeasure : public MeasureFixture, public ::testing::WithParamInterface<Path> {};
class LastMeasures : public MeasureFixture, public ::testing::WithParamInterface<Path> {};
class MeasureExports : public MeasureFixture, public ::testing::WithParamInterface<Path> {};
// Takes no path parameter: its tests work through the scripted remote server, making it raise,
// making the middleware's call fail, or reading the requests it received.
class MeasureExportsRemote : public MeasureFixture {};

}  // namespace

// Each TEST_P of the suite runs once per path, with path_name supplying the suffix that tells the
// two runs apart in the output.
INSTANTIATE_TEST_SUITE_P(BothPaths, MeasureDetail, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(BothPaths, LastMeasure, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(BothPaths, LastMeasures, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(BothPaths, MeasureExports, ::testing::Values(Path::Remote, Path::InProcess), path_name);

// ---- zel_get_measure ----------------------------------------------------------

TEST_P(MeasureDetail, EveryFieldOfAWholeMeasureIsReadAndTheIdSentUnchanged) {
    connect(GetParam());
    // Different counts in the channels make a shifted or repeated channel visible, which equal
    // counts would hide.
    const Array<int> spectrum = distinct_counts(ZEL_SPECTRUM_CHANNELS);
    // Negative and extreme identifiers must reach the server too: the export leaves it to the
    // server to judge them.
    for (int32_t id : {kMin, -1, 0, 42, kMax}) {
        SCOPED_TRACE("id " + std::to_string(id));
        forget();
        reply("getMeasure", "measure", measure_tuple(spectrum), 1);
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(id, r.get()));
        expect_one_call(GetParam(), "getMeasure", int_arguments("id", id));

        expect_channels(r, spectrum);
        expect_detection(r, kDetection);
        expect_information(r, kInformation);
        // The spans listed here are the bytes the export may change. Any other byte of the record,
        // padding included, must keep the pattern, so filling a local record and copying it over
        // whole could fail this check. A field added to the record needs its span here.
        const std::vector<Span> fields = {RIG_SPAN(Detail, spectrum), kValue,    kSigma,     kDecision, kStartDate,
                                          kDuration,                  kLiveTime, kEvChannel, kOffset};
        EXPECT_TRUE(changed_gap_bytes(r.bytes(), sizeof(Detail), fields, kPattern).empty());
        EXPECT_TRUE(r.guard_untouched());
    }
}

TEST_P(MeasureDetail, CountsFillChannelsFromTheFirstAndNoneBeyondTheLast) {
    connect(GetParam());
    // The lengths run from an empty list to one far too long, with neighbours on either side of
    // 8192 to catch an error of one.
    for (std::size_t length : {0u, 1u, 2048u, 8191u, 8192u, 8193u, 8200u, 20000u}) {
        SCOPED_TRACE(std::to_string(length) + " counts");
        forget();
        reply("getMeasure", "measure", measure_tuple(distinct_counts(length)), 1);
        // Stops the measure's conversion right after the spectrum, so any
        // count written past the last channel would show in the bytes after it.
        fault::arm(fault::Op::Read, 1, "detectionResult");
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(3, r.get()));
        // No fault left pending proves that detectionResult really was read. Without this the
        // untouched bytes checked below could have another cause than the armed fault.
        EXPECT_EQ(fault::pending(), 0u);
        // The expected counts are cut to the channels the record has. This relies on
        // distinct_counts giving the same leading values for a shorter length as for a longer one.
        expect_channels(r, distinct_counts(std::min<std::size_t>(length, ZEL_SPECTRUM_CHANNELS)));
        // Covers the range from the first byte after the spectrum's neighbour begins to the end of
        // the record, padding included.
        EXPECT_TRUE(r.untouched(offsetof(Detail, detectionResult), sizeof(Detail) - offsetof(Detail, detectionResult)));
        EXPECT_TRUE(r.guard_untouched());
    }
}

TEST_P(MeasureDetail, MissingPartsReadAsZero) {
    connect(GetParam());
    Tuple no_detection(kDetailClass);
    no_detection.set_array_int("spectrum", distinct_counts(4));
    no_detection.set_tuple("spectrumInformation", information_tuple());

    Tuple no_information(kDetailClass);
    no_information.set_array_int("spectrum", distinct_counts(4));
    no_information.set_tuple("detectionResult", detection_tuple());

    // Sub-tuples with a single field show that an absent field does not end the conversion:
    // liveTime and sigma are still read although fields before them are missing.
    Tuple only_times;
    only_times.set_time_period("liveTime", TimePeriod(3, 0, false));
    Tuple only_sigma;
    only_sigma.set_double("sigma", 0.5);

    struct Case {
        const char* what;
        Tuple measure;
        std::size_t channels;
        Detection detection;
        Information information;
    };
    // An absent field is no failure: it is written as zero and the reading goes on. In the last
    // case a liveTime of 3 s reads as 3 * 1000000 = 3000000 while its neighbours become zero. The
    // spectrum differs, since channels without a count are not cleared but keep the caller's
    // bytes.
    const Case cases[] = {
        {"no detection result", no_detection, 4, kNoDetection, kInformation},
        {"no spectrum information", no_information, 4, kDetection, kNoInformation},
        {"an empty measure", Tuple(kDetailClass), 0, kNoDetection, kNoInformation},
        {"sub-tuples with one field each", measure_tuple(distinct_counts(2), only_sigma, only_times), 2, {0.0, 0.5, 0},
         {0, 0, 3000000, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        reply("getMeasure", "measure", c.measure, 1);
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(5, r.get()));
        expect_channels(r, distinct_counts(c.channels));
        expect_detection(r, c.detection);
        expect_information(r, c.information);
        EXPECT_TRUE(r.guard_untouched());
    }
}

TEST_P(MeasureDetail, StartDatesOutsideTheRepresentableRangeReadMinusOne) {
    connect(GetParam());
    struct Case {
        int64_t sent;
        int64_t read;
    };
    // The range is closed at both ends: 0 and 32535215999 read as themselves, while one second
    // more, or any of the negative dates, reads as -1. A sent -1 therefore looks the same as an
    // unrepresentable date.
    const Case cases[] = {
        {0, 0},
        {86400, 86400},
        {1700000000, 1700000000},
        {2147483648LL, 2147483648LL},  // past the 32-bit range
        {32503679999LL, 32503679999LL},
        {32503680000LL, 32503680000LL},  // 3000-01-01 00:00:00 UTC
        {32535215999LL, 32535215999LL},  // 3000-12-31 23:59:59 UTC, the last second
        {32535216000LL, -1},
        {40000000000LL, -1},
        {-1, -1},
        {-86400, -1},
        {-31536000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("date " + std::to_string(c.sent));
        forget();
        reply("getMeasure", "measure", measure_tuple(distinct_counts(1), detection_tuple(), information_tuple(TimeDate(c.sent))), 1);
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(1, r.get()));
        // Just startDate differs from the usual expectation; the four fields after it must still
        // be read in full.
        Information expected = kInformation;
        expected.startDate = c.read;
        expect_information(r, expected);  // an unrepresentable date does not end the conversion
    }
}

TEST_P(MeasureDetail, DurationsReadAsSecondsTimesAMillionPlusMicroseconds) {
    connect(GetParam());
    struct Case {
        TimePeriod sent;
        int64_t read;
    };
    // The two parts are added with their own signs, so 3 s and -200000 us give 3000000 - 200000 =
    // 2800000. The last two cases need 64-bit arithmetic from the start: int64_t{kMax} widens
    // before the multiplication, giving 2147483647999999, where a 32-bit product would overflow.
    const Case cases[] = {
        {TimePeriod(0, 0, false), 0},
        {TimePeriod(2, 500000, false), 2500000},
        {TimePeriod(-1, -500000, false), -1500000},
        {TimePeriod(0, -1, false), -1},
        {TimePeriod(3, -200000, false), 2800000},
        {TimePeriod(5, 0, true), 5000000},  // the flag plays no part
        {TimePeriod(0, 0, true), 0},
        {TimePeriod(kMax, 999999, false), int64_t{kMax} * 1000000 + 999999},
        {TimePeriod(kMin, -999999, false), int64_t{kMin} * 1000000 - 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sent.seconds()) + " s " + std::to_string(c.sent.microseconds()) + " us");
        forget();
        // The same period goes into duration and liveTime, so both fields are held to the same
        // rule by one reply.
        reply("getMeasure", "measure", measure_tuple(distinct_counts(1), detection_tuple(), information_tuple(TimeDate(0), c.sent, c.sent)), 1);
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(1, r.get()));
        expect_information(r, {0, c.read, c.read, kInformation.evChannel, kInformation.offset});
    }
}

TEST_P(MeasureDetail, AFailingFieldEndsOnlyTheConversionItBelongsTo) {
    connect(GetParam());
    const Array<int> spectrum = distinct_counts(100);
    // Setting an existing name again puts a value of another type in its place, so the field is
    // present but cannot be read as the type the export asks for.
    Tuple decision_as_double = detection_tuple();
    decision_as_double.set_double("decision", 1.0);
    Tuple live_time_as_double = information_tuple();
    live_time_as_double.set_double("liveTime", 1.0);
    Tuple spectrum_as_int = measure_tuple(spectrum);
    spectrum_as_int.set_int("spectrum", 7);
    Tuple detection_as_int = measure_tuple(spectrum);
    detection_as_int.set_int("detectionResult", 7);

    // The counts detection and information go straight to expect_detection and expect_information
    // as the number of leading fields written.
    struct Case {
        const char* what;
        const char* fault;  // the field whose read fails, or null
        Tuple measure;
        bool spectrum;      // the channels were written
        int detection;      // the leading fields of each sub-record written
        int information;
    };
    // The table follows the reading order: spectrum, detectionResult with its three fields, then
    // spectrumInformation with its five. A failure on sigma ends the detection result after one
    // field, yet the information is still read whole: 1 and 5. A failure on detectionResult itself
    // belongs to the outer measure and ends that, so nothing after the spectrum is written: 0 and
    // 0.
    const Case cases[] = {
        {"fault on spectrum", "spectrum", measure_tuple(spectrum), false, 0, 0},
        {"fault on detectionResult", "detectionResult", measure_tuple(spectrum), true, 0, 0},
        {"fault on value", "value", measure_tuple(spectrum), true, 0, 5},
        {"fault on sigma", "sigma", measure_tuple(spectrum), true, 1, 5},
        {"fault on decision", "decision", measure_tuple(spectrum), true, 2, 5},
        {"fault on spectrumInformation", "spectrumInformation", measure_tuple(spectrum), true, 3, 0},
        {"fault on startDate", "startDate", measure_tuple(spectrum), true, 3, 0},
        {"fault on duration", "duration", measure_tuple(spectrum), true, 3, 1},
        {"fault on liveTime", "liveTime", measure_tuple(spectrum), true, 3, 2},
        {"fault on evChannel", "evChannel", measure_tuple(spectrum), true, 3, 3},
        {"fault on offset", "offset", measure_tuple(spectrum), true, 3, 4},
        // A field of another type fails its read in the same way.
        {"spectrum as an int", nullptr, spectrum_as_int, false, 0, 0},
        {"detectionResult as an int", nullptr, detection_as_int, true, 0, 0},
        {"decision as a double", nullptr, measure_tuple(spectrum, decision_as_double), true, 2, 5},
        {"liveTime as a double", nullptr, measure_tuple(spectrum, detection_tuple(), live_time_as_double), true, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        reply("getMeasure", "measure", c.measure, 1);
        // The cases with a field of the wrong type arm nothing, as the reply itself makes the read
        // fail.
        if (c.fault) fault::arm(fault::Op::Read, 1, c.fault);
        Patterned<Detail> r;
        EXPECT_TRUE(zel_get_measure(9, r.get()));  // the status still decides
        EXPECT_EQ(fault::pending(), 0u);
        // An empty array stands for a spectrum that was never written: every channel must then
        // hold the caller's bytes.
        expect_channels(r, c.spectrum ? spectrum : Array<int>());
        expect_detection(r, kDetection, c.detection);
        expect_information(r, kInformation, c.information);
        EXPECT_TRUE(r.guard_untouched());
    }
}

// ---- zel_get_lastMeasure -------------------------------------------------------

TEST_P(LastMeasure, ReadsTheIdentifierAndSendsNothing) {
    connect(GetParam());
    // Has a field, but not the one asked for, so an export that took whatever field comes first
    // would read 5 instead of 0.
    Tuple no_id(kSummaryClass);
    no_id.set_int("other", 5);
    Tuple id_as_text(kSummaryClass);
    id_as_text.set_astring("id", "12");

    struct Case {
        const char* what;
        Tuple measure;
        const char* fault;
        bool written;
        int32_t id;
    };
    // A missing id and an unreadable one end differently: the first writes 0, the second leaves
    // the record as the caller had it. The result is true in both, because it depends on the
    // status and not on the conversion. Where written is false, the id column is not looked at.
    const Case cases[] = {
        {"id 42", summary(42), nullptr, true, 42},
        {"id -1", summary(-1), nullptr, true, -1},
        {"id min", summary(kMin), nullptr, true, kMin},
        {"id max", summary(kMax), nullptr, true, kMax},
        {"no id", no_id, nullptr, true, 0},
        {"an empty measure", Tuple(kSummaryClass), nullptr, true, 0},
        // The conversion ends at the id: the record keeps what it held.
        {"id as a text", id_as_text, nullptr, false, 0},
        {"fault on id", summary(42), "id", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        reply("getLastMeasure", "measure", c.measure, 1);
        if (c.fault) fault::arm(fault::Op::Read, 1, c.fault);
        Patterned<MeasureSummaryRecord> r;
        EXPECT_TRUE(zel_get_lastMeasure(r.get()));
        EXPECT_EQ(fault::pending(), 0u);
        // An empty tuple is expected, so any argument slipped into this request fails the
        // comparison.
        expect_one_call(GetParam(), "getLastMeasure", Tuple());
        if (c.written)
            EXPECT_EQ(r->id, c.id);
        else
            EXPECT_TRUE(r.untouched(0, sizeof(MeasureSummaryRecord)));
        EXPECT_TRUE(r.guard_untouched());
    }
}

// ---- getLastMeasures -------------------------------------------------------

TEST_P(LastMeasures, WritesAtMostCountEntriesInListOrderAndSendsTheCountUnchanged) {
    connect(GetParam());
    // The faulty element stands between two good ones, so the entry after it shows that the list
    // is read on and that later identifiers do not move up a place.
    List<Tuple> missing_id = summaries({7});
    missing_id.push_back(Tuple(kSummaryClass));
    missing_id.push_back(summary(9));
    List<Tuple> text_id = summaries({7});
    Tuple text(kSummaryClass);
    text.set_astring("id", "8");
    text_id.push_back(text);
    text_id.push_back(summary(9));
    List<Tuple> double_id = summaries({7});
    Tuple real(kSummaryClass);
    real.set_double("id", 8.0);
    double_id.push_back(real);
    double_id.push_back(summary(9));

    struct Case {
        const char* what;
        int32_t count;
        List<Tuple> reply;
        std::vector<int32_t> written;
    };
    // The number of entries written is the smaller of the count and the list's length: 10 against
    // 3 gives three, 2 against 5 gives two. Zero and negative counts write nothing but are still
    // sent as they are and still answer true. A text "8" or a double 8.0 is not converted to 8;
    // its entry becomes 0.
    const Case cases[] = {
        {"3 sent, room for 10", 10, summaries({30, kMin, 10}), {30, kMin, 10}},
        {"5 sent, room for 2", 2, summaries({1, 2, 3, 4, 5}), {1, 2}},
        {"5 sent, room for 5", 5, summaries({5, 4, 3, 2, 1}), {5, 4, 3, 2, 1}},
        {"5 sent, room for 1", 1, summaries({kMax, 2, 3, 4, 5}), {kMax}},
        {"count 0", 0, summaries({1, 2, 3}), {}},
        {"count -1", -1, summaries({1, 2, 3}), {}},
        {"count min", kMin, summaries({1, 2, 3}), {}},
        {"an empty list", 4, List<Tuple>(), {}},
        {"an element without id", 3, missing_id, {7, 0, 9}},
        {"an element whose id is a text", 3, text_id, {7, 0, 9}},
        {"an element whose id is a double", 3, double_id, {7, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        reply_list("getLastMeasures", "measures", c.reply, 1);
        Patterned<Ids> ids;
        EXPECT_TRUE(getLastMeasures(c.count, ids->entry));
        expect_one_call(GetParam(), "getLastMeasures", int_arguments("count", c.count));
        expect_entries(ids, c.written);
    }
}

TEST_P(LastMeasures, AFailingIdentifierGivesZeroInItsEntryOnly) {
    connect(GetParam());
    // The identifiers are read in list order, so the nth read of id belongs to element nth - 1.
    // Failing the second gives {7, 0, 9}.
    for (unsigned nth : {1u, 2u, 3u}) {
        SCOPED_TRACE("fault on the id of element " + std::to_string(nth - 1));
        forget();
        reply_list("getLastMeasures", "measures", summaries({7, 8, 9}), 1);
        fault::arm(fault::Op::Read, nth, "id");
        Patterned<Ids> ids;
        EXPECT_TRUE(getLastMeasures(3, ids->entry));
        EXPECT_EQ(fault::pending(), 0u);
        std::vector<int32_t> expected = {7, 8, 9};
        // Unlike zel_get_lastMeasure, which leaves its record alone when the id fails to read, the
        // list export writes a zero and goes on.
        expected[nth - 1] = 0;
        expect_entries(ids, expected);
    }
}

// ---- all three -------------------------------------------------------------

TEST_P(MeasureExports, EachIsTrueOnlyForStatusOneAndReadsTheReplyWheneverItIsUsed) {
    connect(GetParam());
    const Array<int> spectrum = distinct_counts(10);
    struct Export {
        const char* name;
        // Scripts `status`, calls the export, checks the record (filled from
        // the reply, or as for a measure without fields) and answers the result.
        std::function<bool(int32_t status, bool filled)> run;
    };
    // The closures capture the fixture and the spectrum by reference, which holds because they run
    // within this test body.
    const Export exports[] = {
        {"zel_get_lastMeasure",
         [&](int32_t status, bool filled) {
             reply("getLastMeasure", "measure", summary(42), status);
             Patterned<MeasureSummaryRecord> r;
             const bool result = zel_get_lastMeasure(r.get());
             // Without a usable reply the export still converts an empty measure, so the id
             // becomes 0 and does not keep the pattern.
             EXPECT_EQ(r->id, filled ? 42 : 0);
             return result;
         }},
        {"getLastMeasures",
         [&](int32_t status, bool filled) {
             reply_list("getLastMeasures", "measures", summaries({4, 5, 6}), status);
             Patterned<Ids> ids;
             const bool result = getLastMeasures(5, ids->entry);
             // With no reply used the list is empty, so no entry is written at all, whereas the
             // single records get zeros.
             expect_entries(ids, filled ? std::vector<int32_t>{4, 5, 6} : std::vector<int32_t>{});
             return result;
         }},
        {"zel_get_measure",
         [&](int32_t status, bool filled) {
             reply("getMeasure", "measure", measure_tuple(spectrum), status);
             Patterned<Detail> r;
             const bool result = zel_get_measure(8, r.get());
             expect_channels(r, filled ? spectrum : Array<int>());
             expect_detection(r, filled ? kDetection : kNoDetection);
             expect_information(r, filled ? kInformation : kNoInformation);
             EXPECT_TRUE(r.guard_untouched());
             return result;
         }},
    };
    for (const Export& e : exports) {
        // The statuses 0 and 2 matter most on the remote path: the reply is read into the record
        // and the result is false all the same. A true result thus needs exactly 1, not just a
        // status that is not negative.
        for (int32_t status : {1, 0, 2, -1, -3, kMin, kMax}) {
            SCOPED_TRACE(std::string(e.name) + " with status " + std::to_string(status));
            forget();
            // The remote path uses the reply only for a status of 0 or more;
            // the in-process server fills the output whatever its status.
            const bool filled = GetParam() == Path::InProcess || status >= 0;
            EXPECT_EQ(e.run(status, filled), status == 1);
            // One call per export whatever the status, so a refusal by the server is not tried
            // again.
            EXPECT_EQ(calls_received(), 1u);
        }
    }
}

TEST_P(MeasureExports, NullRecordsAreRefusedWithoutCallingTheServer) {
    connect(GetParam());
    // Good replies with status 1 are ready, so a false result below can come only from the null
    // record and not from the server.
    reply("getLastMeasure", "measure", summary(42), 1);
    reply_list("getLastMeasures", "measures", summaries({4, 5, 6}), 1);
    reply("getMeasure", "measure", measure_tuple(distinct_counts(10)), 1);
    EXPECT_FALSE(zel_get_lastMeasure(nullptr));
    EXPECT_FALSE(getLastMeasures(3, nullptr));
    // A count of 0 would write nothing, yet the null array is refused all the same: the pointer is
    // checked whatever the count.
    EXPECT_FALSE(getLastMeasures(0, nullptr));
    EXPECT_FALSE(zel_get_measure(8, nullptr));
    EXPECT_EQ(calls_received(), 0u);
}

TEST_P(MeasureExports, WithoutABoundServerEachIsFalseAndWritesNothing) {
    publish(GetParam());  // a server exists, but was never bound
    // The server would answer with success if it were asked, which makes the false results and the
    // untouched records the effect of the missing binding.
    reply("getLastMeasure", "measure", summary(42), 1);
    reply_list("getLastMeasures", "measures", summaries({4, 5, 6}), 1);
    reply("getMeasure", "measure", measure_tuple(distinct_counts(10)), 1);
    Patterned<MeasureSummaryRecord> last;
    Patterned<Ids> ids;
    Patterned<Detail> detail;
    EXPECT_FALSE(zel_get_lastMeasure(last.get()));
    EXPECT_FALSE(getLastMeasures(5, ids->entry));
    EXPECT_FALSE(zel_get_measure(8, detail.get()));
    EXPECT_EQ(calls_received(), 0u);
    // The records must keep the pattern here, not turn to zero: without a server no conversion
    // takes place, unlike the case of a negative status on the remote path.
    EXPECT_TRUE(all_kept(last));
    EXPECT_TRUE(all_kept(ids));
    EXPECT_TRUE(all_kept(detail));
}

TEST_F(MeasureExportsRemote, AFailedCallIsFalseAndWritesNothing) {
    connect(Path::Remote);
    // prepare takes the operation's name, so the same failure can be set up for each of the three
    // exports. It has to run after forget, which would otherwise reset the fault it arms.
    struct Failure {
        const char* what;
        std::function<void(const char* operation)> prepare;
    };
    // Both failures come with status 1 and a full reply, so an export that used the answer in
    // spite of the failed call would be found out by its result or its record. The reply holds
    // both measure and measures, which lets one closure serve single and list operations.
    const Failure failures[] = {
        {"the server raises",
         [&](const char* operation) {
             Answer broken;
             broken.status = 1;
             broken.reply.set_tuple("measure", measure_tuple(distinct_counts(10)));
             broken.reply.set_list_tuple("measures", summaries({4, 5, 6}));
             broken.raise = error::ConnectionLost;
             scripted_->script(operation, broken);
         }},
        {"the middleware's call fails",
         [&](const char* operation) {
             Answer good;
             good.status = 1;
             good.reply.set_tuple("measure", measure_tuple(distinct_counts(10)));
             good.reply.set_list_tuple("measures", summaries({4, 5, 6}));
             scripted_->script(operation, good);
             fault::arm(fault::Op::Call, 1);
         }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        forget();
        f.prepare("getLastMeasure");
        Patterned<MeasureSummaryRecord> last;
        EXPECT_FALSE(zel_get_lastMeasure(last.get()));
        EXPECT_TRUE(all_kept(last));

        forget();
        f.prepare("getLastMeasures");
        Patterned<Ids> ids;
        EXPECT_FALSE(getLastMeasures(5, ids->entry));
        EXPECT_TRUE(all_kept(ids));

        forget();
        f.prepare("getMeasure");
        Patterned<Detail> detail;
        EXPECT_FALSE(zel_get_measure(8, detail.get()));
        EXPECT_TRUE(all_kept(detail));
        EXPECT_EQ(fault::pending(), 0u);
    }
}

TEST_F(MeasureExportsRemote, RequestsCarryTheirClassAndTypedFields) {
    connect(Path::Remote);
    // The results and records play no part in this test; the exports are called to make the server
    // receive their requests.
    MeasureSummaryRecord last{};
    MeasureSummaryRecord ids[2] = {};
    Patterned<Detail> detail;
    zel_get_lastMeasure(&last);
    getLastMeasures(2, ids);
    zel_get_measure(-4, detail.get());
    const auto requests = scripted_->requests();
    // Fatal, because the loop below runs over the requests and indexes classes and fields, which
    // have three elements, with the same i.
    ASSERT_EQ(requests.size(), 3u);
    const char* classes[] = {"com.sarvel.zel.ZELServer.getLastMeasure", "com.sarvel.zel.ZELServer.getLastMeasures",
                             "com.sarvel.zel.ZELServer.getMeasure"};
    // In the order of the calls above. The field list is compared whole, so a missing, extra or
    // differently typed field fails, and getLastMeasure must send none.
    const std::vector<std::vector<FieldInfo>> fields = {
        {},
        {{"count", Type::Int, false}},
        {{"id", Type::Int, false}},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(classes[i]);
        EXPECT_EQ(requests[i].class_name, classes[i]);
        EXPECT_EQ(requests[i].fields, fields[i]) << to_string(requests[i].fields);
    }
}
