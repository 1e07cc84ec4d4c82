// White-box: texts handed to the caller when the allocator fails or
// succeeds (in a record and in a list of texts), a list entry's key text,
// and the guard on a record's second field order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <zel_winrt.h>

#include "zel_dotnet.h"
#include "core/caller_text.h"
#include "core/record_fields.h"
#include "fixture.h"
#include "instrument/characteristics.h"

using namespace corvane;
using namespace rig;
namespace core = zel_dotnet::core;

namespace {

// One list shared by the recording allocators and the tests. It is a function-local static, so
// sizes left by an earlier test stay in it until cleared; a test that compares the list or counts
// requests has to clear it before its call.
std::vector<std::size_t>& requested_sizes() {
    static std::vector<std::size_t> sizes;
    return sizes;
}
void* failing_allocator(std::size_t) { return nullptr; }
// Fails the second request only.
void* second_fails_allocator(std::size_t size) {
    // The size is recorded before the decision, so the refused request is counted and listed too.
    // After a clear, requests of 2, 3 and 4 bytes leave {2, 3, 4} in the list, and the one of 3
    // bytes gets null.
    requested_sizes().push_back(size);
    return requested_sizes().size() == 2 ? nullptr : CoTaskMemAlloc(size);
}
void* recording_allocator(std::size_t size) {
    requested_sizes().push_back(size);
    return CoTaskMemAlloc(size);
}

// Replaces the text allocator for one test.
class CallerText : public ServerFixture {
protected:
    void use(core::TextAllocator allocator) { previous_ = core::replace_text_allocator(allocator); }
    void TearDown() override {
        core::replace_text_allocator(previous_);
        ServerFixture::TearDown();
    }

    // The three non-empty texts differ in length, so their requests can be told apart by size
    // alone: 2, 3 and 5 bytes with the NUL. The empty version is there to show a text without a
    // request, and the angle to show that reading goes on past the texts.
    static Tuple served() {
        Tuple t("com::sarvel::zel::InstrumentCharacteristics");
        t.set_astring("dppSerialNumber", "A");
        t.set_astring("serialNumber", "BC");
        t.set_double("angle", 2.0);
        Tuple v("com::sarvel::zel::Version");
        v.set_astring("componentName", "tube");
        v.set_astring("version", "");
        List<Tuple> versions;
        versions.push_back(v);
        t.set_list_tuple("versions", versions);
        return t;
    }

    core::TextAllocator previous_ = nullptr;
};

char kCallerDpp[] = "caller dpp";
char kCallerSerial[] = "caller serial";
char kCallerName[] = "caller name";

}  // namespace

// The call still answers 0 when no block can be had. The EXPECT_EQ checks on char pointers compare
// addresses, not characters, so they prove that the three fields still point at the caller's own
// arrays.
TEST_F(CallerText, AFailedAllocationKeepsTheFieldAndTheRestIsStillRead) {
    connect(Path::InProcess);
    reply("getInstrumentCharacteristics", "characteristics", served(), 0);
    use(&failing_allocator);
    InstrumentCharacteristicsRecord r{};
    r.dppSerialNumber = kCallerDpp;
    r.serialNumber = kCallerSerial;
    r.versions[0].componentName = kCallerName;
    EXPECT_EQ(zel_get_characteristics(&r), 0);
    EXPECT_EQ(r.dppSerialNumber, kCallerDpp);
    EXPECT_EQ(r.serialNumber, kCallerSerial);
    EXPECT_EQ(r.versions[0].componentName, kCallerName);
    EXPECT_EQ(r.angle, 2.0);
}

// The sizes are compared in order, which also fixes the order of the requests: the DPP serial
// number, the serial number, then the component name of the first version.
TEST_F(CallerText, EachTextGetsABlockOfItsLengthPlusTheNul) {
    connect(Path::InProcess);
    reply("getInstrumentCharacteristics", "characteristics", served(), 0);
    requested_sizes().clear();
    use(&recording_allocator);
    InstrumentCharacteristicsRecord r{};
    EXPECT_EQ(zel_get_characteristics(&r), 0);
    // "A", "BC" and "tube"; the empty version asks for nothing.
    EXPECT_EQ(requested_sizes(), (std::vector<std::size_t>{2, 3, 5}));
    ASSERT_NE(r.serialNumber, nullptr);
    // Three bytes are compared so that the closing NUL is checked along with the two letters.
    EXPECT_EQ(std::memcmp(r.serialNumber, "BC", 3), 0);
    EXPECT_EQ(r.versions[0].version, nullptr);
    CoTaskMemFree(r.dppSerialNumber);
    CoTaskMemFree(r.serialNumber);
    CoTaskMemFree(r.versions[0].componentName);
}

TEST(FieldOrder, ASecondOrderNamesEveryFieldExactlyOnce) {
    using zel_dotnet::instrument::SourceActivity;
    const auto& fields = SourceActivity::fields();
    const auto reversed = core::records::reorder(fields, {"sourceActivityDate", "sourceDecayRate"});
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_EQ(reversed[0].name, Symbol("sourceActivityDate"));
    EXPECT_EQ(reversed[1].name, Symbol("sourceDecayRate"));

    // The three lists have 1, 2 and 3 names, so the size given to SCOPED_TRACE identifies the
    // failing one. The third names both real fields, so it is the extra name that must be refused,
    // not a missing one.
    const std::vector<std::vector<const char*>> wrong = {
        {"sourceDecayRate"},                                     // one missing
        {"sourceDecayRate", "sourceDecayRate"},                  // one twice
        {"sourceDecayRate", "sourceActivityDate", "elsewhere"},  // not a field
    };
    for (const auto& names : wrong) {
        SCOPED_TRACE(names.size());
        EXPECT_THROW(core::records::reorder(fields, names), std::logic_error);
    }
}

// A DPP text whose block cannot be had keeps its slot as the caller left it;
// the texts after it still go to the slots after it, so each text keeps the
// position it has in the server's list.
TEST_F(CallerText, AFailedAllocationInTheDppTextsKeepsItsSlot) {
    connect(Path::InProcess);
    Tuple dpp("com::sarvel::zel::DPPConfiguration");
    List<AString> texts;
    for (const char* t : {"a", "bb", "ccc"}) texts.push_back(AString(t));
    dpp.set_list_astring("amptekConfig", texts);
    Tuple configuration("com::sarvel::zel::InstrumentConfiguration");
    configuration.set_tuple("dpp", dpp);
    reply("getZELConfiguration", "configuration", configuration, 0);
    requested_sizes().clear();
    use(&second_fails_allocator);
    std::unique_ptr<InstrumentConfigurationRecord> r(new InstrumentConfigurationRecord());
    // Each slot starts with the same known pointer, so a slot that was skipped or lies past the
    // three texts can be recognised by address.
    for (char*& slot : r->dpp.amptekConfig) slot = kCallerName;
    EXPECT_EQ(zel_get_configuration(r.get()), 0);
    EXPECT_EQ(requested_sizes(), (std::vector<std::size_t>{2, 3, 4}));
    ASSERT_NE(r->dpp.amptekConfig[0], kCallerName);
    EXPECT_STREQ(r->dpp.amptekConfig[0], "a");
    EXPECT_EQ(r->dpp.amptekConfig[1], kCallerName);
    ASSERT_NE(r->dpp.amptekConfig[2], kCallerName);
    EXPECT_STREQ(r->dpp.amptekConfig[2], "ccc");
    EXPECT_EQ(r->dpp.amptekConfig[3], kCallerName);
    CoTaskMemFree(r->dpp.amptekConfig[0]);
    CoTaskMemFree(r->dpp.amptekConfig[2]);
}

// An empty key is given a block of one byte, just the NUL, when the field is null, and leaves a
// non-null field alone. A non-empty key replaces the pointer in both cases: "ab" asks for 3 bytes.
// Without memory the field stays null.
TEST_F(CallerText, AnEmptyKeyIntoANullFieldGetsAnEmptyBlockOfItsOwn) {
    char caller[] = "caller's";
    struct Case {
        const char* what;
        const char* text;
        char* field;
        bool allocation_fails;
        std::vector<std::size_t> requested;
        const char* stored;  // null: the field keeps what it held
    };
    const Case cases[] = {
        {"empty into null", "", nullptr, false, {1}, ""},
        {"empty into null, no memory", "", nullptr, true, {}, nullptr},
        {"empty into the caller's", "", caller, false, {}, nullptr},
        {"text into null", "ab", nullptr, false, {3}, "ab"},
        {"text into the caller's", "ab", caller, false, {3}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requested_sizes().clear();
        use(c.allocation_fails ? &failing_allocator : &recording_allocator);
        char* field = c.field;
        core::give_caller_key(AString(c.text), field);
        EXPECT_EQ(requested_sizes(), c.requested);  // the failing allocator records nothing
        if (!c.stored) {
            EXPECT_EQ(field, c.field);
            continue;
        }
        ASSERT_NE(field, nullptr);
        // For the caller's field this shows that the pointer was replaced, so the CoTaskMemFree
        // below gets an allocated block and not the local array.
        EXPECT_NE(field, c.field);
        EXPECT_STREQ(field, c.stored);
        CoTaskMemFree(field);
    }
}
