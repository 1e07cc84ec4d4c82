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
#include "physics.h"
#include "spectrum.h"

namespace zelsim {

class State;
class Observers;

enum class RunKind { Measure, Calibration, AccuracyCheck, ByDuration, ByCounts };

struct RunRequest {
    RunKind kind = RunKind::Measure;
    Sample sample;             // what is measured (a calibration and a check count their own)
    bool auto_stop = false;    // a measure ends once its decision is certain
    int64_t duration_us = 0;   // ByDuration: how long
    int64_t counts = 0;        // ByCounts: total counts to reach
    int32_t sample_type = 0;
};

// What the command line sets of the instrument.
struct InstrumentSettings {
    double speed = 1.0;       // simulated seconds per real second
    uint64_t seed = 0;        // of every run's counting and of the status noise
    double rate_scale = 1.0;  // the source's activity over a field instrument's
    int64_t date = 0;         // the calendar at start, epoch seconds; 0: the system's
    double gain_drift_ppm_per_k = 0.0;  // the gain's change with detector temperature
};

// The instrument's own energy scale, which the configured one approximates
// and a calibration measures, at the middle of the temperature limits.
constexpr double kPhysicalEvPerChannel = 20.0;
constexpr double kPhysicalOffsetEv = 0.0;

class Instrument {
public:
    Instrument(State& state, Observers& observers, const InstrumentSettings& settings);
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
    int64_t calendar_now() const;  // epoch seconds
    double temperature_at(int64_t t_us, double tmin, double tmax) const;  // without its noise
    void loop();
    void tick_to(Run& run, int64_t t);
    int64_t next_tick(const Run& run) const;
    bool ended(Run& run) const;
    void finish(Run& run, bool stopped);
    void calibrate_from(const Run& run);
    void notify_status(int64_t t);

    State& state_;
    Observers& observers_;
    const InstrumentSettings settings_;
    std::mt19937_64 status_rng_;  // the status noise, apart from every run's counting

    // The expected rates of the last sample counted, kept for the next run
    // of the same sample (a host's repeated readings) under its own lock.
    std::shared_ptr<const Counter> counter_for(const Scale& physical, const Geometry& g, const Source& s,
                                               const Sample& sample);
    std::mutex cache_lock_;
    std::vector<double> cache_key_;
    std::shared_ptr<const Counter> cache_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unique_ptr<Run> run_;
    std::deque<Stored> stored_;  // newest first
    int32_t last_id_ = 0;
    std::thread clock_;
    std::chrono::steady_clock::time_point origin_;
    int64_t calendar_origin_ = 0;
};

}  // namespace zelsim
