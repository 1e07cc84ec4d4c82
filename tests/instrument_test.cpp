// The instrument characteristics and the start of a measure, on both server
// paths: what the exports send, what they read back into a host's record,
// and what they do when the server or the middleware fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"
#include "records.h"
#include "thrown_code.h"

using namespace corvane;
using namespace rig;

namespace {

using R = InstrumentCharacteristicsRecord;

// Class names given to the tuples that the tests serve and to those they expect to receive. They
// are written with colons, unlike the dotted class name used in bind addresses.
constexpr const char* kCharacteristicsClass = "com::sarvel::zel::InstrumentCharacteristics";
constexpr const char* kSourceActivityClass = "com::sarvel::zel::SourceActivity";
constexpr const char* kVersionClass = "com::sarvel::zel::Version";
constexpr const char* kCustomDataClass = "com::sarvel::zel::MeasureCustomData";
constexpr const char* kPropertyClass = "com::sarvel::zel::Property";

// The record's text fields are plain char pointers, while the tests fill them from constant texts.
// The cast drops the const for that assignment only: nothing may write through such a pointer or
// free it.
char* text(const char* s) { return const_cast<char*>(s); }

// Parallel to kVersions: entry i of both arrays makes version entry i of a record. Loops up to
// ZEL_VERSION_CAPACITY index them, so a larger capacity needs more entries in both.
const char* const kNames[] = {"detector", "dpp", "firmware", "tube", "server"};
const char* const kVersions[] = {"1.0.13", "2.1.14", "3.2.15", "4.3.16", "5.4.17"};

// A record in which every field has a value of its own.
R distinct_record() {
    R r;
    std::memset(&r, 0x5A, sizeof r);  // what a host leaves in the gaps
    r.dppSerialNumber = text("DPP-0001");
    r.serialNumber = text("SN-0002");
    r.sourceSupplier = text("Supplier 3");
    // The numbers are sums of powers of two, such as 8.0625 = 8 + 1/16, so a double holds them
    // exactly and the tests can compare with plain equality. As they all differ, two swapped
    // fields show up.
    r.sourceNominalDecayRate = 4.25;
    r.sourceInitialActivity.sourceDecayRate = 5.5;
    r.sourceInitialActivity.sourceActivityDate = 1700000006;
    r.resolution = 7.125;
    r.angle = 8.0625;
    r.minDetectorTemperature = -9.5;
    r.maxDetectorTemperature = 10.75;
    r.minAcceleratingVoltage = 11.375;
    r.maxAcceleratingVoltage = 12.875;
    for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
        r.versions[i].componentName = text(kNames[i]);
        r.versions[i].version = text(kVersions[i]);
    }
    return r;
}

Tuple version_tuple(const char* name, const char* version) {
    Tuple t(kVersionClass);
    t.set_astring("componentName", name);
    t.set_astring("version", version);
    return t;
}

Tuple source_activity_tuple(double rate, int64_t date) {
    Tuple t(kSourceActivityClass);
    t.set_double("sourceDecayRate", rate);
    t.set_time_date("sourceActivityDate", TimeDate(date));
    return t;
}

// Takes the first count entries of kNames and kVersions, so count may be 0 to 5. With 0 it gives
// an empty list, which is still set as a field and is not the same as a missing one.
List<Tuple> versions_list(int count) {
    List<Tuple> list;
    for (int i = 0; i < count; ++i) list.push_back(version_tuple(kNames[i], kVersions[i]));
    return list;
}

// What writing distinct_record() sends, field by field in the writing order.
Tuple distinct_tuple() {
    Tuple t(kCharacteristicsClass);
    // The angle is written first. The write-failure test relies on this: when serialNumber, the
    // second field, fails, the angle is all that is left in the tuple.
    t.set_double("angle", 8.0625);
    t.set_astring("serialNumber", "SN-0002");
    t.set_astring("dppSerialNumber", "DPP-0001");
    t.set_double("resolution", 7.125);
    t.set_tuple("sourceInitialActivity", source_activity_tuple(5.5, 1700000006));
    t.set_double("sourceNominalDecayRate", 4.25);
    t.set_astring("sourceSupplier", "Supplier 3");
    t.set_double("minDetectorTemperature", -9.5);
    t.set_double("maxDetectorTemperature", 10.75);
    t.set_double("minAcceleratingVoltage", 11.375);
    t.set_double("maxAcceleratingVoltage", 12.875);
    t.set_list_tuple("versions", versions_list(5));
    return t;
}

// Every field of the record down to the fields of its sub-records.
struct Leaf {
    std::string name;
    Span span;
    // Marks pointer fields. They keep the caller's value when the server sends no text, whereas a
    // missing number is written as zero.
    bool text = false;
};

// Together the leaves cover the whole record except its padding. This serves two checks: bytes
// outside the leaves must keep the pattern, and after a failed read each leaf can be tested by
// name. A new field in the record needs a leaf here, or its bytes count as a gap.
std::vector<Leaf> leaves() {
    std::vector<Leaf> l = {
        {"dppSerialNumber", RIG_SPAN(R, dppSerialNumber), true},
        {"serialNumber", RIG_SPAN(R, serialNumber), true},
        {"sourceSupplier", RIG_SPAN(R, sourceSupplier), true},
        {"sourceNominalDecayRate", RIG_SPAN(R, sourceNominalDecayRate)},
        {"sourceDecayRate", RIG_SPAN(R, sourceInitialActivity.sourceDecayRate)},
        {"sourceActivityDate", RIG_SPAN(R, sourceInitialActivity.sourceActivityDate)},
        {"resolution", RIG_SPAN(R, resolution)},
        {"angle", RIG_SPAN(R, angle)},
        {"minDetectorTemperature", RIG_SPAN(R, minDetectorTemperature)},
        {"maxDetectorTemperature", RIG_SPAN(R, maxDetectorTemperature)},
        {"minAcceleratingVoltage", RIG_SPAN(R, minAcceleratingVoltage)},
        {"maxAcceleratingVoltage", RIG_SPAN(R, maxAcceleratingVoltage)},
    };
    for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
        // In a 32-bit build the array starts at byte 88 and an entry takes 8 bytes, so entry 2
        // starts at 88 + 2 * 8 = 104.
        const std::size_t at = offsetof(R, versions) + i * sizeof(VersionRecord);
        l.push_back({"componentName" + std::to_string(i), {at + offsetof(VersionRecord, componentName), sizeof(char*)}, true});
        l.push_back({"version" + std::to_string(i), {at + offsetof(VersionRecord, version), sizeof(char*)}, true});
    }
    return l;
}

std::vector<Span> spans(const std::vector<Leaf>& l) {
    std::vector<Span> s;
    for (const Leaf& leaf : l) s.push_back(leaf.span);
    return s;
}

std::string str(const char* p) { return p ? std::string(p) : std::string("<null>"); }

// Compares texts by content, since the library hands over texts of its own, and goes field by
// field because a byte comparison would also take in the padding, where the two records may
// differ.
void expect_same(const R& got, const R& want) {
    EXPECT_EQ(str(got.dppSerialNumber), str(want.dppSerialNumber));
    EXPECT_EQ(str(got.serialNumber), str(want.serialNumber));
    EXPECT_EQ(str(got.sourceSupplier), str(want.sourceSupplier));
    EXPECT_EQ(got.sourceNominalDecayRate, want.sourceNominalDecayRate);
    EXPECT_EQ(got.sourceInitialActivity.sourceDecayRate, want.sourceInitialActivity.sourceDecayRate);
    EXPECT_EQ(got.sourceInitialActivity.sourceActivityDate, want.sourceInitialActivity.sourceActivityDate);
    EXPECT_EQ(got.resolution, want.resolution);
    EXPECT_EQ(got.angle, want.angle);
    EXPECT_EQ(got.minDetectorTemperature, want.minDetectorTemperature);
    EXPECT_EQ(got.maxDetectorTemperature, want.maxDetectorTemperature);
    EXPECT_EQ(got.minAcceleratingVoltage, want.minAcceleratingVoltage);
    EXPECT_EQ(got.maxAcceleratingVoltage, want.maxAcceleratingVoltage);
    for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
        SCOPED_TRACE("version " + std::to_string(i));
        EXPECT_EQ(str(got.versions[i].componentName), str(want.versions[i].componentName));
        EXPECT_EQ(str(got.versions[i].version), str(want.versions[i].version));
    }
}

// Frees the texts the library handed over: the text fields that no longer
// hold what `before` held.
void free_handed_texts(R& r, const R& before) {
    // A pointer that differs from the one before the call came from the library and is freed. The
    // field then gets its old value back, so a second pass finds no difference and frees nothing
    // twice.
    auto release = [](char*& field, char* was) {
        if (field != was) free_caller_text(field);
        field = was;
    };
    release(r.dppSerialNumber, before.dppSerialNumber);
    release(r.serialNumber, before.serialNumber);
    release(r.sourceSupplier, before.sourceSupplier);
    for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
        release(r.versions[i].componentName, before.versions[i].componentName);
        release(r.versions[i].version, before.versions[i].version);
    }
}

// A host's record, filled beforehand with the byte pattern.
class HostRecord : public Patterned<R> {
public:
    // Copies the raw bytes once the base class has laid down the pattern. The pointers in this
    // copy lead nowhere and serve for comparison only.
    HostRecord() { std::memcpy(&before_, get(), sizeof before_); }
    // Whatever the export put into the text fields is released here, also when a check has ended
    // the test early.
    ~HostRecord() { free_handed_texts(**this, before_); }
    const R& before() const { return before_; }
    // A record whose texts point at the caller's own texts.
    void set_caller_texts() {
        R& r = **this;
        r.dppSerialNumber = text("caller dpp");
        r.serialNumber = text("caller serial");
        r.sourceSupplier = text("caller supplier");
        for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
            r.versions[i].componentName = text(kCallerNames[i]);
            r.versions[i].version = text(kCallerVersions[i]);
        }
        // The caller's texts become the new starting point. Without this the destructor would take
        // the constant texts for the library's and free them. For the same reason set_caller_texts
        // has to run before the export fills the record, or the library's pointers would be lost.
        before_ = r;
    }
    static constexpr const char* kCallerNames[] = {"caller c0", "caller c1", "caller c2", "caller c3", "caller c4"};
    static constexpr const char* kCallerVersions[] = {"caller v0", "caller v1", "caller v2", "caller v3",
                                                      "caller v4"};

private:
    R before_;
};

using SetCharacteristics = int32_t(ZEL_CALL*)(R);
using GetCharacteristics = int32_t(ZEL_CALL*)(R*);
// The by-value export as a host calls it: the record, then a 32-bit slot.
using StartMeasure = int32_t(ZEL_CALL*)(MeasureCustomDataRecord, int32_t);

// Runs each test once for each server path. Tests start with connect or publish for GetParam(),
// script an answer through serve, call the exports through set_ and get_, and read what arrived
// through sent.
class Characteristics : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // The exports are looked up by name and called through a pointer, the way a host reaches
        // them. If a lookup fails, the fatal check in SetUp keeps the test body from running with
        // a null pointer.
        set_ = reinterpret_cast<SetCharacteristics>(exported("zel_set_characteristics"));
        get_ = reinterpret_cast<GetCharacteristics>(exported("zel_get_characteristics"));
        ASSERT_NE(set_, nullptr);
        ASSERT_NE(get_, nullptr);
    }

    // The characteristics the server received in its only call.
    Tuple sent() const {
        // Expects exactly one call since the servers last forgot theirs, so a test that loops over
        // cases has to forget before each one.
        const auto calls = seen(GetParam());
        EXPECT_EQ(calls.size(), 1u);
        Tuple t;
        // The size check above does not end the function, so an empty list must return here before
        // calls[0] is read.
        if (calls.empty()) return t;
        EXPECT_EQ(calls[0].operation, "setInstrumentCharacteristics");
        calls[0].arguments.get_tuple("characteristics", t);
        return t;
    }

    // Scripts the answer to the next reads. A status other than 0 makes the server refuse while it
    // still sends the characteristics along.
    void serve(const Tuple& characteristics, int32_t status = 0) {
        reply("getInstrumentCharacteristics", "characteristics", characteristics, status);
    }

    SetCharacteristics set_ = nullptr;
    GetCharacteristics get_ = nullptr;
};

// A separate suite for what is scripted on the remote server alone: a refusing status and a broken
// exchange. Being another class, it can be instantiated for one path.
class CharacteristicsRemote : public Characteristics {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Characteristics, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(Remote, CharacteristicsRemote, ::testing::Values(Path::Remote), path_name);

// Writes the record, then serves the very tuple that arrived and reads it into a patterned record.
// A field lost or swapped in either direction shows, as does any write into padding or past the
// end of the record.
TEST_P(Characteristics, EveryFieldCrossesBothWaysAndNoGapIsWritten) {
    connect(GetParam());
    EXPECT_EQ(set_(distinct_record()), 0);
    // The local variable hides the method of the same name, hence the explicit this.
    const Tuple sent = this->sent();
    EXPECT_EQ(sent, distinct_tuple()) << "sent:     " << sent.to_string()
                                      << "\nexpected: " << distinct_tuple().to_string();
    // The list of raw requests belongs to the remote server; on the in-process path it has nothing
    // to show.
    if (GetParam() == Path::Remote) {
        const auto requests = scripted_->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].fields, (std::vector<FieldInfo>{{"characteristics", Type::Tuple, true}}));
    }

    serve(sent);
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 0);
    expect_same(*record, distinct_record());
    EXPECT_EQ(changed_gap_bytes(record.bytes(), sizeof(R), spans(leaves()), kPattern), std::vector<std::size_t>{});
    EXPECT_TRUE(record.guard_untouched());
}

TEST_P(Characteristics, ReadingFillsAtMostFiveVersionsAndLeavesTheRest) {
    connect(GetParam());
    struct Case {
        int served, filled;
    };
    // With 7 served, entries 0 to 4 are filled and the last two are dropped; with 2 served,
    // entries 2 to 4 keep the caller's pointers.
    for (const Case c : {Case{7, 5}, Case{5, 5}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.served) + " versions served");
        Tuple served(kCharacteristicsClass);
        List<Tuple> versions;
        for (int i = 0; i < c.served; ++i) {
            const std::string n = "name" + std::to_string(i), v = "version" + std::to_string(i);
            versions.push_back(version_tuple(n.c_str(), v.c_str()));
        }
        served.set_list_tuple("versions", versions);
        serve(served);
        HostRecord record;
        record.set_caller_texts();
        EXPECT_EQ(get_(record.get()), 0);
        for (int i = 0; i < ZEL_VERSION_CAPACITY; ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            const VersionRecord& e = record->versions[i];
            if (i < c.filled) {
                EXPECT_EQ(str(e.componentName), "name" + std::to_string(i));
                EXPECT_EQ(str(e.version), "version" + std::to_string(i));
            } else {
                // Compares pointers, not texts: an entry that was not served must not even be
                // replaced by an equal copy.
                EXPECT_EQ(e.componentName, record.before().versions[i].componentName);
                EXPECT_EQ(e.version, record.before().versions[i].version);
            }
        }
    }
}

TEST_P(Characteristics, EmptyTextsLeaveTheCallersPointers) {
    connect(GetParam());
    Tuple served(kCharacteristicsClass);
    served.set_astring("dppSerialNumber", "DPP-9");
    served.set_astring("serialNumber", "");
    served.set_astring("sourceSupplier", "");
    List<Tuple> versions;
    // One entry lacks its version and the next its name. Both halves that are present must arrive,
    // so an empty name does not end the list when reading, unlike a null name when writing.
    versions.push_back(version_tuple("tube", ""));
    versions.push_back(version_tuple("", "7.7"));
    served.set_list_tuple("versions", versions);
    serve(served);
    HostRecord record;
    record.set_caller_texts();
    EXPECT_EQ(get_(record.get()), 0);
    EXPECT_EQ(str(record->dppSerialNumber), "DPP-9");
    EXPECT_EQ(record->serialNumber, record.before().serialNumber);
    EXPECT_EQ(record->sourceSupplier, record.before().sourceSupplier);
    EXPECT_EQ(str(record->versions[0].componentName), "tube");
    EXPECT_EQ(record->versions[0].version, record.before().versions[0].version);
    EXPECT_EQ(record->versions[1].componentName, record.before().versions[1].componentName);
    EXPECT_EQ(str(record->versions[1].version), "7.7");
}

// Serves the angle and nothing else. A number has no way to say that it is missing and becomes 0,
// while the text fields, those of the versions included, keep the caller's bytes.
TEST_P(Characteristics, MissingNumbersReadAsZeroAndMissingTextsAsNothing) {
    connect(GetParam());
    Tuple served(kCharacteristicsClass);
    served.set_double("angle", 3.5);
    serve(served);
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 0);
    EXPECT_EQ(record->angle, 3.5);
    for (double v : {record->resolution, record->sourceNominalDecayRate, record->minDetectorTemperature,
                     record->maxDetectorTemperature, record->minAcceleratingVoltage,
                     record->maxAcceleratingVoltage, record->sourceInitialActivity.sourceDecayRate})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(record->sourceInitialActivity.sourceActivityDate, 0);  // the date of 0
    for (const Leaf& leaf : leaves()) {
        if (leaf.text) {
            SCOPED_TRACE(leaf.name);
            EXPECT_TRUE(record.untouched(leaf.span.offset, leaf.span.size));
        }
    }
}

TEST_P(Characteristics, ANullRecordAsksNothingAndFails) {
    connect(GetParam());
    // The null is caught before the server is asked, which the count of calls below confirms.
    EXPECT_EQ(zel_get_characteristics(nullptr), 2);
    EXPECT_EQ(calls_received(), 0u);
}

TEST_P(Characteristics, WithoutAServerNothingIsWrittenAndTheExportsFail) {
    // Without the connect there is no binding to use, even though a server is there to be found.
    publish(GetParam());  // published, never bound
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 2);
    EXPECT_EQ(set_(distinct_record()), 2);
    EXPECT_TRUE(record.untouched(0, sizeof(R)));
    EXPECT_EQ(calls_received(), 0u);
}

// The status comes back as it was sent, and the served values are not used: the angle reads 0, not
// 8.0625. The record ends up as if the server had sent an empty tuple.
TEST_P(CharacteristicsRemote, ARefusedReadFillsNumbersWithZeroAndKeepsTexts) {
    connect(GetParam());
    serve(distinct_tuple(), -3);
    HostRecord record;
    record.set_caller_texts();
    EXPECT_EQ(get_(record.get()), -3);
    EXPECT_EQ(record->angle, 0.0);
    EXPECT_EQ(record->maxAcceleratingVoltage, 0.0);
    EXPECT_EQ(record->sourceInitialActivity.sourceActivityDate, 0);
    EXPECT_EQ(record->serialNumber, record.before().serialNumber);
    EXPECT_EQ(record->versions[0].componentName, record.before().versions[0].componentName);
}

// Unlike a refusal, where a status arrives, an exchange that raises gives no answer to convert.
// The record therefore keeps its bytes, numbers included, and both exports give the general
// failure value 2.
TEST_P(CharacteristicsRemote, AFailedExchangeLeavesTheRecordUntouchedAndGivesTwo) {
    connect(GetParam());
    for (const char* operation : {"getInstrumentCharacteristics", "setInstrumentCharacteristics"}) {
        Answer broken;
        broken.raise = -1010;
        scripted_->script(operation, broken);
    }
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 2);
    EXPECT_TRUE(record.untouched(0, sizeof(R)));
    EXPECT_EQ(set_(distinct_record()), 2);
}

// A failure of the middleware at one field ends the conversion of the record
// (or sub-record) that holds it; the fields before it keep their new values,
// the rest keep the caller's bytes, and the enclosing record goes on.
TEST_P(Characteristics, AFailingFieldEndsOnlyItsOwnRecordWhenReading) {
    connect(GetParam());
    // The fault strikes at the nth read of the named field, counted over the whole record. The
    // second componentName is thus the one in entry 1, and the fifth version is the one in entry
    // 4.
    struct Case {
        const char* field;
        unsigned nth;
        std::vector<std::string> kept;  // leaves that keep the pattern
    };
    // The lists also pin the reading order, which is not the writing order. When
    // maxDetectorTemperature fails, the three leading texts and minDetectorTemperature are already
    // in place, and everything after it stays as it was.
    const Case cases[] = {
        {"maxDetectorTemperature", 1,
         {"maxDetectorTemperature", "minAcceleratingVoltage", "maxAcceleratingVoltage", "sourceNominalDecayRate",
          "sourceDecayRate", "sourceActivityDate", "resolution", "angle", "componentName0", "version0",
          "componentName1", "version1", "componentName2", "version2", "componentName3", "version3",
          "componentName4", "version4"}},
        {"sourceDecayRate", 1, {"sourceDecayRate", "sourceActivityDate"}},
        {"sourceActivityDate", 1, {"sourceActivityDate"}},
        {"componentName", 2, {"componentName1", "version1"}},
        {"version", 5, {"version4"}},
        {"versions", 1,
         {"componentName0", "version0", "componentName1", "version1", "componentName2", "version2",
          "componentName3", "version3", "componentName4", "version4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " #" + std::to_string(c.nth));
        serve(distinct_tuple());
        HostRecord record;
        fault::arm(fault::Op::Read, c.nth, c.field);
        // A field that cannot be converted does not change the result: the server's status of 0
        // still comes back.
        EXPECT_EQ(get_(record.get()), 0);
        // Guards against a misspelt field or too high a count, with which the fault would stay
        // armed and the case would test an ordinary read.
        EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        for (const Leaf& leaf : leaves()) {
            SCOPED_TRACE(leaf.name);
            const bool kept = std::find(c.kept.begin(), c.kept.end(), leaf.name) != c.kept.end();
            // Checks both directions: the listed leaves must hold the pattern, and each of the
            // others must have been overwritten.
            EXPECT_EQ(record.untouched(leaf.span.offset, leaf.span.size), kept);
        }
        fault::reset();
    }
}

TEST_P(Characteristics, AFailingFieldEndsOnlyItsOwnTupleWhenWriting) {
    connect(GetParam());
    struct Case {
        const char* field;
        unsigned nth;
        Tuple expected;
    };
    Tuple only_angle(kCharacteristicsClass);
    only_angle.set_double("angle", 8.0625);
    Tuple no_date = distinct_tuple();
    // With a name alone, set_tuple gives access to the nested tuple in place, so the date can be
    // taken out of the expected value. The rate, written before it, stays.
    no_date.set_tuple("sourceInitialActivity").remove("sourceActivityDate");
    Tuple third_version_cut = distinct_tuple();
    // The third version keeps its name and loses its version, while the fourth and fifth are still
    // complete: the failure ends one entry, not the list.
    third_version_cut.set_list_tuple("versions")[2].remove("version");
    Tuple no_versions = distinct_tuple();
    no_versions.remove("versions");
    const Case cases[] = {
        {"serialNumber", 1, only_angle},
        {"sourceActivityDate", 1, no_date},
        {"version", 3, third_version_cut},
        {"versions", 1, no_versions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " #" + std::to_string(c.nth));
        // Drops the call of the case before, since sent expects to find a single one.
        local_->forget();
        scripted_->forget();
        fault::arm(fault::Op::Write, c.nth, c.field);
        // The shortened tuple is still sent and the export reports success, so a host cannot tell
        // from the result that fields were left out.
        EXPECT_EQ(set_(distinct_record()), 0);
        EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        fault::reset();
        const Tuple sent = this->sent();
        EXPECT_EQ(sent, c.expected) << "sent:     " << sent.to_string() << "\nexpected: " << c.expected.to_string();
    }
}

TEST_P(Characteristics, WritingEndsTheVersionsAtTheFirstNullName) {
    connect(GetParam());
    struct Case {
        std::vector<int> null_names;
        int sent;
    };
    // With null names at 1 and 3 one entry is sent: the first null ends the list, and the valid
    // names at 2 and 4 are not looked at. A null in entry 0 sends an empty list, not a missing
    // field.
    const Case cases[] = {{{}, 5}, {{2}, 2}, {{0}, 0}, {{4}, 4}, {{1, 3}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sent) + " expected");
        local_->forget();
        scripted_->forget();
        R record = distinct_record();
        for (int i : c.null_names) record.versions[i].componentName = nullptr;
        EXPECT_EQ(set_(record), 0);
        Tuple expected = distinct_tuple();
        expected.set_list_tuple("versions", versions_list(c.sent));
        const Tuple sent = this->sent();
        EXPECT_EQ(sent, expected) << sent.to_string();
    }
}

TEST_P(Characteristics, NullTextsAreSentAsEmptyTexts) {
    connect(GetParam());
    R record = distinct_record();
    record.dppSerialNumber = nullptr;
    record.serialNumber = nullptr;
    record.sourceSupplier = nullptr;
    // A null version beside a valid name does not end the list. The entry goes out with an empty
    // version, and the ones after it follow.
    record.versions[1].version = nullptr;
    EXPECT_EQ(set_(record), 0);
    Tuple expected = distinct_tuple();
    expected.set_astring("dppSerialNumber", "");
    expected.set_astring("serialNumber", "");
    expected.set_astring("sourceSupplier", "");
    expected.set_list_tuple("versions")[1].set_astring("version", "");
    const Tuple sent = this->sent();
    EXPECT_EQ(sent, expected) << sent.to_string();
}

// Sends each date and then serves the same one back, because the two directions differ. Writing
// passes the 64-bit value on as it is, while reading gives -1 for a date outside the range it can
// express.
TEST_P(Characteristics, DatesAreSentUnchangedAndReadBackAsEpochSeconds) {
    connect(GetParam());
    struct Case {
        int64_t seconds;
        int64_t read;  // what a read of that date gives
    };
    // Reading keeps dates from 0 up to 32535215999. One second more gives -1, and so does a date
    // before 1970.
    const Case cases[] = {
        {0, 0},
        {86400, 86400},
        {1700000000, 1700000000},
        {INT64_C(2147483648), INT64_C(2147483648)},    // past 2038
        {INT64_C(32535215999), INT64_C(32535215999)},  // 3000-12-31 23:59:59 UTC
        {-86400, -1},                                  // before 1970
        {INT64_C(-31536000), -1},
        {INT64_C(32535216000), -1},  // 3001-01-01 00:00:00 UTC
        {INT64_C(40000000000), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds));
        local_->forget();
        scripted_->forget();
        R record = distinct_record();
        record.sourceInitialActivity.sourceActivityDate = c.seconds;
        EXPECT_EQ(set_(record), 0);
        Tuple activity;
        this->sent().get_tuple("sourceInitialActivity", activity);
        // The default stands in for a missing date and equals neither a sent date nor a pass by
        // accident except where that date is the default itself.
        EXPECT_EQ(activity.get_time_date("sourceActivityDate", TimeDate()), TimeDate(c.seconds));

        Tuple served(kCharacteristicsClass);
        served.set_tuple("sourceInitialActivity", source_activity_tuple(1.0, c.seconds));
        serve(served);
        HostRecord host;
        EXPECT_EQ(get_(host.get()), 0);
        EXPECT_EQ(host->sourceInitialActivity.sourceActivityDate, c.read);
    }
}

// ---- measure start --------------------------------------------------------

namespace {

// Starts a measure on either path with records that custom_data builds, and compares what arrived
// with the tuple that expected builds from the same sample type and number of names.
class MeasureStart : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // The pointer type declares autoStop as a 32-bit integer, not a bool, so that the tests
        // can put any bits into the upper bytes of the slot.
        start_ = reinterpret_cast<StartMeasure>(exported("zel_start_measure"));
        ASSERT_NE(start_, nullptr);
    }

    // A record with `names` property names, then null names; `after` names
    // more after the first null.
    MeasureCustomDataRecord custom_data(int32_t sample_type, int names, int after = 0) {
        MeasureCustomDataRecord r;
        // Zeroing makes each property name null, so the loops below need to set just the names
        // that are wanted.
        std::memset(&r, 0, sizeof r);
        r.sampleType = sample_type;
        // The record merely points at these strings. They belong to the fixture and stay valid
        // until the next custom_data call, so a record must be used before another is built.
        texts_.clear();
        texts_.reserve(ZEL_PROPERTY_CAPACITY);
        for (int i = 0; i < ZEL_PROPERTY_CAPACITY; ++i) texts_.push_back("property " + std::to_string(i));
        for (int i = 0; i < names; ++i) r.properties[i].name = text(texts_[i].c_str());
        // Skips index names, which stays null. With 3 names and 5 after it, entries 0 to 2 and 4
        // to 8 are named and entry 3 ends the list. With all 50 named, the loop starts beyond the
        // capacity and does nothing.
        for (int i = names + 1; i < names + 1 + after && i < ZEL_PROPERTY_CAPACITY; ++i)
            r.properties[i].name = text(texts_[i].c_str());
        return r;
    }

    static Tuple expected(int32_t sample_type, int names) {
        Tuple t(kCustomDataClass);
        t.set_int("sampleType", sample_type);
        List<Tuple> properties;
        for (int i = 0; i < names; ++i) {
            Tuple p(kPropertyClass);
            p.set_astring("name", ("property " + std::to_string(i)).c_str());
            properties.push_back(p);
        }
        // Set even when there are no names, because the library sends an empty list then and does
        // not leave the field out.
        t.set_list_tuple("properties", properties);
        return t;
    }

    struct Sent {
        Tuple custom_data;
        bool auto_stop = false;
        // Tells an autoStop that was sent as false from one that is missing or has another type,
        // as both would read as false.
        bool has_auto_stop = false;
    };
    Sent sent() const {
        const auto calls = seen(GetParam());
        EXPECT_EQ(calls.size(), 1u);
        Sent s;
        if (calls.empty()) return s;
        EXPECT_EQ(calls[0].operation, "startMeasure");
        calls[0].arguments.get_tuple("customData", s.custom_data);
        s.has_auto_stop = calls[0].arguments.type_of("autoStop") == Type::Bool;
        s.auto_stop = calls[0].arguments.get_bool("autoStop", false);
        return s;
    }

    // Clears both servers, so the same loop works for whichever path the test runs on.
    void forget() {
        local_->forget();
        scripted_->forget();
    }

    StartMeasure start_ = nullptr;
    std::vector<std::string> texts_;
};

class MeasureStartRemote : public MeasureStart {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, MeasureStart, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(Remote, MeasureStartRemote, ::testing::Values(Path::Remote), path_name);

TEST_P(MeasureStart, SendsTheSampleTypeAndThePropertiesUpToTheFirstNullName) {
    connect(GetParam());
    struct Case {
        int32_t sample_type;
        int names, after;
    };
    // The counts cover no names, one name, one short of the capacity and the full capacity. The
    // sample types include both ends of the 32-bit range, which must arrive without change.
    const Case cases[] = {
        {7, 0, 3},                                      // first name null: an empty list
        {-1, 3, 5},                                     // names after the null are not sent
        {0, 1, 0},
        {std::numeric_limits<int32_t>::min(), 49, 0},
        {std::numeric_limits<int32_t>::max(), 50, 0},   // every entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.names) + " names");
        forget();
        // A non-zero autoStop slot right after the record: an entry read past
        // the fiftieth would take it for a name.
        EXPECT_EQ(start_(custom_data(c.sample_type, c.names, c.after), 1), 0);
        const Sent s = sent();
        EXPECT_EQ(s.custom_data, expected(c.sample_type, c.names)) << s.custom_data.to_string();
    }
}

TEST_P(MeasureStart, OnlyTheLowestByteOfTheAutoStopSlotCounts) {
    connect(GetParam());
    struct Case {
        uint32_t slot;
        bool sent;
    };
    // A host may leave anything in the upper three bytes. 0xFFFFFF00 has a lowest byte of 0 and
    // counts as false, while 0x80 counts as true although its lowest bit is clear: the whole byte
    // is tested against zero.
    const Case cases[] = {
        {0xFFFFFF00u, false}, {0x00000001u, true}, {0x00000100u, false},
        {0x00000000u, false}, {0x00000080u, true}, {0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.slot);
        forget();
        EXPECT_EQ(start_(custom_data(1, 2), static_cast<int32_t>(c.slot)), 0);
        const Sent s = sent();
        EXPECT_TRUE(s.has_auto_stop);
        EXPECT_EQ(s.auto_stop, c.sent);
    }
}

TEST_P(MeasureStart, AFailingFieldEndsOnlyItsOwnTuple) {
    connect(GetParam());
    // The second property stays in the list as a tuple without a name, and the third is still sent
    // after it.
    Tuple second_cut = expected(5, 3);
    second_cut.set_list_tuple("properties")[1].remove("name");
    Tuple no_properties(kCustomDataClass);
    no_properties.set_int("sampleType", 5);
    struct Case {
        const char* field;
        unsigned nth;
        Tuple expected;
    };
    // The last two cases show the order: sampleType is written first, so it survives a failure of
    // properties, while its own failure leaves the tuple empty.
    const Case cases[] = {
        {"name", 2, second_cut},
        {"properties", 1, no_properties},
        {"sampleType", 1, Tuple(kCustomDataClass)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        forget();
        fault::arm(fault::Op::Write, c.nth, c.field);
        EXPECT_EQ(start_(custom_data(5, 3), 1), 0);
        EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        fault::reset();
        const Sent s = sent();
        EXPECT_EQ(s.custom_data, c.expected) << s.custom_data.to_string();
        // The flag is an argument of its own beside customData, so a failure inside the record
        // must not lose it.
        EXPECT_TRUE(s.auto_stop);
    }
}

TEST_P(MeasureStart, WithoutAServerItFailsAndSendsNothing) {
    publish(GetParam());
    EXPECT_EQ(start_(custom_data(1, 1), 1), 2);
    // The failure has to come from the missing binding alone, before anything reaches the
    // published server.
    EXPECT_EQ(calls_received(), 0u);
}

TEST_P(MeasureStartRemote, AFailedExchangeGivesTwo) {
    connect(GetParam());
    Answer broken;
    broken.raise = -1010;
    // The exchange itself breaks, so no status arrives and the export gives its own failure value
    // of 2.
    scripted_->script("startMeasure", broken);
    EXPECT_EQ(start_(custom_data(1, 1), 1), 2);
}
