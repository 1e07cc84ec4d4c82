// A test with a simulator of its own, bound through the library's
// zel_connect, and what its observer received.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_process.h"
#include "zel_dotnet.h"

namespace simtest {

// What the three callbacks received, since the last clear.
struct Notified {
    std::vector<StatusNotificationRecord> statuses;
    std::vector<SpectrumInformationRecord> spectrum_information;
    std::vector<long long> spectrum_totals;
    std::vector<int32_t> last_spectrum;  // channels of the latest spectrum
    std::vector<DetectionResultRecord> detections;
};

class Notifications {
public:
    static Notifications& get();
    void clear();
    Notified snapshot();
    // Waits up to `ms` until `done` holds for what was received.
    bool wait_for(const std::function<bool(const Notified&)>& done, int ms);

    static void ZEL_CALL on_status(void* record);
    static void ZEL_CALL on_spectrum(void* record);
    static void ZEL_CALL on_detection(void* record);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Notified seen_;
};

class SimTest : public ::testing::Test {
protected:
    void TearDown() override;
    // Ends the simulator as TearDown does (status 0 on SIGTERM, no
    // sanitizer's report), so that a test may start another.
    void stop();

    // Starts a simulator with `args` (a high --speed and --rate-scale 20
    // are added unless given) and connects the library to it.
    void start(std::vector<std::string> args = {});
    // Registers the observer with the three recording callbacks, for the
    // server to call back at `host`: 0 when registered. `observer_port_` is
    // the port the library listens on.
    int32_t observe(const char* host = "127.0.0.1");

    // Polls `done` every 10 ms for up to `ms`.
    static bool eventually(const std::function<bool()>& done, int ms);
    // The newest stored measure's id once there is one after `after`.
    int32_t wait_for_measure_after(int32_t after, int ms);

    std::unique_ptr<SimProcess> sim_;
    bool observing_ = false;
    int observer_port_ = 0;
};

// A measure start record with the given property texts (kept alive by the
// caller).
MeasureCustomDataRecord custom_data(const std::vector<std::string>& properties, int32_t sampleType = 0);

}  // namespace simtest
