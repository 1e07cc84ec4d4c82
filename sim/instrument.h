// The simulated instrument over time: its runs (measures, calibrations,
// accuracy checks and spectrum acquisitions), the measures it stores, and
// the notifications it sends while it runs.
//
// A clock thread runs the simulated time, `speed` times faster than real
// time. During a run it counts a spectrum every acquisition period (the
// configuration's "acq.frequency") and notifies it; at the end it stores
// the measure and notifies its detection result. Every simulated second it
// notifies the instrument's status.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <corvane/corvane.h>

#include "detection.h"
#include "spectrum.h"

namespace zelsim {

class State;
class Observers;

enum class RunKind { Measure, Calibration, AccuracyCheck, ByDuration, ByCounts };

struct RunRequest {
    RunKind kind = RunKind::Measure;
    double lead = 0.0;         // mg/cm2 of lead in the sample
    bool auto_stop = false;    // a measure ends once its decision is certain
    int64_t duration_us = 0;   // ByDuration: how long
    int64_t counts = 0;        // ByCounts: total counts to reach
    int32_t sample_type = 0;
};

class Instrument {
public:
    Instrument(State& state, Observers& observers, double speed, uint64_t seed);
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;
    ~Instrument();

    void start();
    void stop();

    // Statuses as in codes.h.
    int32_t start_run(const RunRequest& request);
    int32_t request_stop();
    int32_t abort();
    // A run (measure, calibration, check or acquisition) is going.
    bool running() const;

    int32_t last_measure(corvane::Tuple& summary) const;
    int32_t last_measures(int32_t count, corvane::List<corvane::Tuple>& summaries) const;
    int32_t measure(int32_t id, corvane::Tuple& detail) const;

private:
    struct Run;
    struct Stored {
        int32_t id;
        corvane::Tuple detail;
    };

    int64_t now_us() const;  // simulated time since start
    void loop();
    void tick_to(Run& run, int64_t t);
    bool ended(const Run& run) const;
    void finish(Run& run);
    void calibrate_from(const Run& run);
    void notify_status(int64_t t);

    State& state_;
    Observers& observers_;
    const double speed_;
    std::mt19937_64 rng_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unique_ptr<Run> run_;
    std::deque<Stored> stored_;  // newest first
    int32_t last_id_ = 0;
    std::thread clock_;
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace zelsim
