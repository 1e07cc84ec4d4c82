// White-box tests of the notifications, with the library linked into this
// executable: the observer port read from the port text, the conversions
// into a host-held record, and the client state that registration leaves.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "core/client_state.h"
#include "fixture.h"
#include "notifications/dispatch.h"
#include "notifications/registration.h"
#include "observer_port.h"
#include "records.h"

using namespace corvane;
using namespace rig;
namespace notifications = zel_dotnet::notifications;
using zel_dotnet::core::client_state;

// Pins the reading rules that observer_port() shares with atoi. Leading whitespace and one sign
// are accepted, the number ends at the first character that is not a digit, and a text without
// digits reads as 0. One is then added, so "12ab" gives 12 + 1 = 13.
TEST(ObserverPort, IsThePortTextReadAsAtoiReadsItPlusOneAndSaturatesAtThe32BitLimits) {
    struct Case {
        const char* text;
        // 64-bit because the largest result, 2147483647 + 1, does not fit in int32_t.
        int64_t port;
    };
    // The clamp comes before the addition. "2147483648" is held at 2147483647 and gives
    // 2147483648, while "-2147483649" is held at -2147483648 and gives -2147483647, the same as
    // the text exactly on that limit. "+-5" and "0x10" stop early: the second sign and the x end
    // the number, which leaves 0 and so port 1.
    const Case cases[] = {
        {"5000", 5001},
        {"0", 1},
        {"", 1},
        {"abc", 1},
        {"-", 1},
        {"+-5", 1},
        {"- 5", 1},
        {"0x10", 1},
        {"  +42", 43},
        {" \t\n\v\f\r7", 8},
        {"-7", -6},
        {"12ab", 13},
        {"65534.9", 65535},
        {"0005000", 5001},
        {"2147483646", 2147483647},
        {"2147483647", 2147483648LL},  // the 1 is added past the 32-bit range
        {"2147483648", 2147483648LL},
        {"99999999999999999999999999", 2147483648LL},
        {"-2147483648", -2147483647},
        {"-2147483649", -2147483647},
        {"-99999999999999999999999999", -2147483647},
    };
    for (const Case& c : cases) {
        // The quotes make the empty text and the leading whitespace visible in a failure message.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(notifications::observer_port(c.text), c.port);
    }
}

TEST(ObserverPort, TheTextsCarryTheHostUnchangedAndThePortInPlainDecimal) {
    struct Case {
        const char* host;
        const char* port;
        const char* listening;
        const char* description;
    };
    const Case cases[] = {
        {"10.0.0.7", "5000", "TCPIP:0.0.0.0:5001", "zel_dotnet_observer@TCPIP:10.0.0.7:5001"},
        {"", "5000", "TCPIP:0.0.0.0:5001", "zel_dotnet_observer@TCPIP::5001"},
        {" a:b@c ", "x", "TCPIP:0.0.0.0:1", "zel_dotnet_observer@TCPIP: a:b@c :1"},
        {"h", "-8", "TCPIP:0.0.0.0:-7", "zel_dotnet_observer@TCPIP:h:-7"},
        {"h", "4294967296", "TCPIP:0.0.0.0:2147483648", "zel_dotnet_observer@TCPIP:h:2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        const notifications::ObserverTexts texts = notifications::observer_texts(c.host, c.port);
        EXPECT_EQ(texts.listening_address, c.listening);
        EXPECT_EQ(texts.description, c.description);
    }
}

namespace {

// Builds the nesting that the conversion reads: "spectrum" holds both "information" and the "data"
// array. The array is set even when it is empty, so the case of 0 counts tests an empty array and
// not an absent field.
Tuple spectrum_message(const Array<int>& data) {
    Tuple information;
    information.set_double("evChannel", 9.5);
    Tuple spectrum;
    spectrum.set_tuple("information", information);
    spectrum.set_array_int("data", data);
    Tuple m;
    m.set_tuple("spectrum", spectrum);
    return m;
}

}  // namespace

// Runs the conversion with arrays of 0 to 20000 counts. The smaller of the array's length and
// ZEL_SPECTRUM_CHANNELS says how many channels must be filled; what lies beyond must keep the
// record's initial pattern.
TEST(SpectrumNotificationIn, FillsChannelsFromTheFirstAndWritesNothingPastTheLast) {
    for (std::size_t n : {std::size_t(0), std::size_t(2048), std::size_t(8192), std::size_t(8193),
                          std::size_t(20000)}) {
        SCOPED_TRACE(n);
        Array<int> data;
        // Counting from 1 gives each channel its own nonzero value, so a shifted copy or a zeroed
        // channel is detected.
        for (std::size_t k = 0; k < n; ++k) data.push_back(static_cast<int>(k + 1));
        Patterned<SpectrumNotificationRecord> record;
        notifications::spectrum_notification_in(spectrum_message(data), *record);
        EXPECT_EQ(record->information.evChannel, 9.5);
        const std::size_t channels = ZEL_SPECTRUM_CHANNELS;
        const std::size_t filled = n < channels ? n : channels;
        // Mismatches are summed and checked once, which keeps a broken conversion from printing a
        // failure for each channel.
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < filled; ++k) wrong += record->data[k] != static_cast<int32_t>(k + 1);
        EXPECT_EQ(wrong, 0u);
        const std::size_t data_at = offsetof(SpectrumNotificationRecord, data);
        // Offsets and lengths are in bytes, 4 for each int32_t channel. With 2048 counts the
        // untouched range starts 2048 * 4 = 8192 bytes into data. Once the counts reach the
        // channel limit this range is empty, and the guard check below is what catches an overrun.
        EXPECT_TRUE(record.untouched(data_at + 4 * filled, 4 * (channels - filled)))
            << "a channel past the counts was written";
        EXPECT_TRUE(record.guard_untouched()) << "written past the last channel";
    }
}

TEST(StatusNotificationIn, WritesEveryFieldAndNoGap) {
    Tuple conditions;
    conditions.set_double("temperature", 35.5);
    conditions.set_double("acceleratingVoltage", 40.0);
    conditions.set_bool("readyForAcquisition", true);
    conditions.set_bool("acceptableTemperature", false);
    conditions.set_bool("acceptableAcceleratingVoltage", true);
    Tuple message;
    message.set_int("status", -9);
    message.set_tuple("conditions", conditions);

    using R = StatusNotificationRecord;
    Patterned<R> record;
    notifications::status_notification_in(message, *record);
    EXPECT_EQ(record->status, -9);
    EXPECT_EQ(record->conditions.temperature, 35.5);
    EXPECT_EQ(record->conditions.acceleratingVoltage, 40.0);
    // The flags are compared as raw bytes because the host reads the record's memory: true has to
    // be stored as exactly 1, where a comparison as bool could hide another nonzero value.
    const unsigned char* bytes = record.bytes();
    EXPECT_EQ(bytes[offsetof(R, conditions.readyForAcquisition)], 1);
    EXPECT_EQ(bytes[offsetof(R, conditions.acceptableTemperature)], 0);
    EXPECT_EQ(bytes[offsetof(R, conditions.acceptableAcceleratingVoltage)], 1);
    // Lists the bytes the conversion may write; everything outside these spans counts as a gap
    // that must still hold kPattern. A field added to the record needs a span here, or writing it
    // is reported as a changed gap.
    const std::vector<Span> fields = {
        RIG_SPAN(R, status),
        RIG_SPAN(R, conditions.temperature),
        RIG_SPAN(R, conditions.acceleratingVoltage),
        RIG_SPAN(R, conditions.readyForAcquisition),
        RIG_SPAN(R, conditions.acceptableTemperature),
        RIG_SPAN(R, conditions.acceptableAcceleratingVoltage),
    };
    EXPECT_EQ(changed_gap_bytes(bytes, sizeof(R), fields, kPattern), std::vector<std::size_t>{});
    EXPECT_TRUE(record.guard_untouched());
}

namespace {

// Gives each test a remote connection and a port for the observer, then puts the process-wide
// client state back, since the library's state is shared by the tests of this executable.
class RegistrationState : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        port_ = free_observer_port();
        // A port of 0 means that none was found. The assertion then leaves SetUp before
        // connecting, and gtest skips the test body but still runs TearDown.
        ASSERT_NE(port_, 0);
        fault::reset();
        connect(Path::Remote);
    }
    void TearDown() override {
        // Faults are cleared first, so that one left armed by a failed test cannot disturb the
        // cleanup calls below.
        fault::reset();
        zel_unregisterObserver();
        // The observer outlives its unregistration by design; the tests that
        // follow in this process expect the state as the library loaded it.
        auto& state = client_state();
        // The pointer is taken from the client state, so unpublishing has to come before the
        // reference is cleared.
        ServiceManager::auto_create()->unpublish(dynamic_cast<Service*>(state.observer.get_()));
        state.observer.set_(nullptr);
        ServerFixture::TearDown();
    }

    // Takes the port text as a host would give it, which is one lower than the port that is
    // opened.
    int32_t register_observer(const std::string& port) {
        return zel_registerObserver("127.0.0.1", port.c_str(), nullptr, nullptr, nullptr);
    }
    void expect_unregistered() const {
        const auto& state = client_state();
        EXPECT_EQ(state.listening_address.str(), "");
        EXPECT_TRUE(state.observer_description.is_empty());
    }

    // The port on which the endpoint opens, after the one is added; port_text_for() turns it into
    // the text to register with.
    int port_ = 0;
};

}  // namespace

TEST_F(RegistrationState, AFailedRegistrationLeavesBothTextsEmpty) {
    const auto& state = client_state();
    const std::string good = port_text_for(port_);
    const std::string listening = "TCPIP:0.0.0.0:" + std::to_string(port_);

    // "65535" becomes port 65536, one past the highest TCP port.
    EXPECT_EQ(register_observer("65535"), 1);  // the endpoint does not open
    expect_unregistered();

    fault::arm(fault::Op::Publish, 1);
    EXPECT_EQ(register_observer(good), 1);
    // Nothing pending means that the registration used up the armed fault, so the result of 1 came
    // from the publish step.
    EXPECT_EQ(fault::pending(), 0u);
    expect_unregistered();
    // The endpoint must not stay open when publishing fails, or the next attempt would find its
    // own port taken.
    EXPECT_FALSE(ServiceManager::auto_create()->is_endpoint_open(listening.c_str()));

    // The same text now succeeds, which shows that neither failure left anything behind that
    // blocks a later registration.
    EXPECT_EQ(register_observer(good), 0);
    EXPECT_EQ(state.listening_address.str(), listening);
    EXPECT_EQ(state.observer_description, ("zel_dotnet_observer@TCPIP:127.0.0.1:" + std::to_string(port_)).c_str());
}

TEST_F(RegistrationState, TheObserverIsPublishedUnderItsNameAndOutlivesTheUnregistration) {
    const auto& state = client_state();
    ASSERT_EQ(register_observer(port_text_for(port_)), 0);
    auto* observer = dynamic_cast<notifications::ZELObserver*>(state.observer.get_());
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->class_name(), "com.sarvel.zel.NotificationObserver");
    EXPECT_EQ(observer->name(), "zel_dotnet_observer");
    ServiceManager* manager = ServiceManager::auto_create();
    // Comparing addresses shows that the manager and the client state refer to one object, not to
    // two of the same name.
    EXPECT_EQ(manager->find("com.sarvel.zel.NotificationObserver", "zel_dotnet_observer").get(), observer);

    ASSERT_EQ(zel_unregisterObserver(), 0);
    expect_unregistered();
    // Unregistration clears the texts but keeps this very object, both in the client state and
    // with the manager.
    EXPECT_EQ(state.observer.get_(), observer);
    EXPECT_EQ(manager->find("com.sarvel.zel.NotificationObserver", "zel_dotnet_observer").get(), observer);
}
