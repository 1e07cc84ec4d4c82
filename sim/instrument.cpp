// Runs that bound themselves (measures, calibrations, accuracy checks)
// last the acquisition settings' maxDuration ("acq.calibration"); autoStop
// may end a measure from minDuration on. The configuration has no
// measure duration of its own.
#include "instrument.h"

#include <chrono>
#include <cmath>

#include "codes.h"
#include "log.h"
#include "messages.h"
#include "observers.h"
#include "state.h"

using corvane::List;
using corvane::TimePeriod;
using corvane::Tuple;

namespace zelsim {

namespace {

constexpr std::size_t kKeptMeasures = 100;
constexpr int64_t kStatusPeriodUs = 1000000;
constexpr int64_t kDefaultPeriodUs = 250000;
constexpr int64_t kMaxRunUs = 3600LL * 1000000LL;  // an acquisition by counts gives up after an hour

int64_t period_us(const TimePeriod& p) { return p.seconds() * 1000000 + p.microseconds(); }

Tuple sub(const Tuple& t, const char* path) {
    // "a.b.c": the sub-tuple at that path (empty when absent).
    Tuple cur(t);
    std::string rest(path);
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        Tuple next;
        cur.get_tuple(rest.substr(0, dot).c_str(), next);
        cur = next;
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    }
    return cur;
}

const char* kind_name(RunKind k) {
    switch (k) {
        case RunKind::Measure: return "measure";
        case RunKind::Calibration: return "calibration";
        case RunKind::AccuracyCheck: return "accuracy check";
        case RunKind::ByDuration: return "acquisition by duration";
        case RunKind::ByCounts: return "acquisition by counts";
    }
    return "run";
}

}  // namespace

struct Instrument::Run {
    RunRequest request;
    Calibration calibration;
    std::vector<double> rates;
    double total_rate = 0.0;
    std::vector<int32_t> counts = std::vector<int32_t>(kChannels, 0);
    long long total = 0;
    int64_t started_us = 0, last_us = 0;
    int64_t limit_us = 0, min_us = 0, period_us = kDefaultPeriodUs;
    double live_s = 0.0;
    int64_t start_date = 0;
};

Instrument::Instrument(State& state, Observers& observers, double speed, uint64_t seed)
    : state_(state), observers_(observers), speed_(speed), rng_(seed), origin_(std::chrono::steady_clock::now()) {}

Instrument::~Instrument() { stop(); }

void Instrument::start() { clock_ = std::thread([this] { loop(); }); }

void Instrument::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (clock_.joinable()) clock_.join();
}

int64_t Instrument::now_us() const {
    const auto real = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - origin_).count();
    return static_cast<int64_t>(real * speed_);
}

int32_t Instrument::start_run(const RunRequest& request) {
    const Tuple characteristics = state_.characteristics();
    const Tuple configuration = state_.configuration();
    const Tuple acq = sub(configuration, "acq");
    const Tuple settings = sub(acq, "calibration");
    const Tuple measure = sub(acq, "measure");
    const Tuple result = sub(measure, "calibration");
    const Tuple reference = sub(measure, "referenceInformation");

    auto run = std::make_unique<Run>();
    run->request = request;
    Calibration& c = run->calibration;
    c.scale.ev_per_channel = result.get_double("evChannel", 10.0);
    c.scale.offset_ev = result.get_double("offset", 0.0);
    if (!(std::fabs(c.scale.ev_per_channel) > 1e-6)) return kBadRequest;  // no energy scale to count on
    c.resolution_ev = characteristics.get_double("resolution", 180.0);
    if (!(c.resolution_ev > 0.0)) c.resolution_ev = 180.0;
    c.reference_concentration = reference.get_double("leadConcentration", 1.0);
    c.reference_lb_rate = reference.get_double("leadLbIntensity", 320.0);
    c.threshold = measure.get_double("leadDetectionThreshold", 1.0);
    c.confidence = sub(configuration, "algorithm.globals").get_double("conf", 0.95);

    if (request.kind == RunKind::Calibration || request.kind == RunKind::AccuracyCheck)
        run->request.lead = c.reference_concentration;  // the reference sample
    run->rates = expected_rates(c.scale, c.resolution_ev, run->request.lead);
    for (double r : run->rates) run->total_rate += r;

    const int64_t max_us = period_us(settings.get_time_period("maxDuration", TimePeriod(3, 0, false)));
    run->min_us = period_us(settings.get_time_period("minDuration", TimePeriod(0, 500000, false)));
    run->limit_us = max_us > 0 ? max_us : 3000000;
    if (request.kind == RunKind::ByDuration) run->limit_us = request.duration_us;
    if (request.kind == RunKind::ByCounts) run->limit_us = kMaxRunUs;
    const int64_t p = period_us(acq.get_time_period("frequency", TimePeriod(0, kDefaultPeriodUs, false)));
    run->period_us = p > 0 ? p : kDefaultPeriodUs;
    run->start_date = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();

    std::lock_guard<std::mutex> g(lock_);
    if (run_) return kRefused;
    run->started_us = run->last_us = now_us();
    log(Level::Info, std::string(kind_name(request.kind)) + " started (lead " + std::to_string(run->request.lead) +
                         " mg/cm2" + (request.auto_stop ? ", autoStop" : "") + ")");
    run_ = std::move(run);
    wake_.notify_all();
    return kDone;
}

int32_t Instrument::request_stop() {
    std::lock_guard<std::mutex> g(lock_);
    if (!run_) return kRefused;
    // Done here rather than by the clock, so that a run started right after
    // the answer is not refused.
    tick_to(*run_, now_us());
    finish(*run_);
    run_.reset();
    wake_.notify_all();
    return kDone;
}

bool Instrument::running() const {
    std::lock_guard<std::mutex> g(lock_);
    return run_ != nullptr;
}

int32_t Instrument::abort() {
    std::lock_guard<std::mutex> g(lock_);
    if (run_) log(Level::Info, std::string(kind_name(run_->request.kind)) + " aborted");
    run_.reset();
    return kDone;
}

int32_t Instrument::last_measure(Tuple& summary) const {
    std::lock_guard<std::mutex> g(lock_);
    if (stored_.empty()) return kUnknownId;
    summary = summary_message(stored_.front().id);
    return kDone;
}

int32_t Instrument::last_measures(int32_t count, List<Tuple>& summaries) const {
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; count > 0 && i < stored_.size() && i < static_cast<std::size_t>(count); ++i)
        summaries.push_back(summary_message(stored_[i].id));
    return kDone;
}

int32_t Instrument::measure(int32_t id, Tuple& detail) const {
    std::lock_guard<std::mutex> g(lock_);
    for (const Stored& s : stored_)
        if (s.id == id) {
            detail = s.detail;
            return kDone;
        }
    return kUnknownId;
}

void Instrument::tick_to(Run& run, int64_t t) {
    const int64_t dt = t - run.last_us;
    if (dt <= 0) return;
    const double live = live_seconds(static_cast<double>(dt) / 1e6, run.total_rate);
    count(run.rates, live, rng_, run.counts);
    run.total = 0;
    for (int32_t c : run.counts) run.total += c;
    run.live_s += live;
    run.last_us = t;
    observers_.notify(spectrum_message(information(run.start_date, run.last_us - run.started_us, run.live_s,
                                                   run.calibration.scale),
                                       run.counts));
}

bool Instrument::ended(const Run& run) const {
    const int64_t elapsed = run.last_us - run.started_us;
    if (elapsed >= run.limit_us) return true;
    if (run.request.kind == RunKind::ByCounts && run.total >= run.request.counts) return true;
    if (run.request.kind == RunKind::Measure && run.request.auto_stop && elapsed >= run.min_us)
        return detect(run.counts, run.live_s, run.calibration).decision != kInconclusive;
    return false;
}

void Instrument::finish(Run& run) {
    const Detection d = detect(run.counts, run.live_s, run.calibration);
    const int32_t id = ++last_id_;
    stored_.push_front({id, detail_message(id, run.counts, d,
                                           information(run.start_date, run.last_us - run.started_us, run.live_s,
                                                       run.calibration.scale))});
    if (stored_.size() > kKeptMeasures) stored_.pop_back();
    log(Level::Info, std::string(kind_name(run.request.kind)) + " " + std::to_string(id) + " stored: " +
                         std::to_string(d.value) + " +- " + std::to_string(d.sigma) + " mg/cm2, decision " +
                         std::to_string(d.decision));
    if (run.request.kind == RunKind::Calibration) calibrate_from(run);
    observers_.notify(detection_message(d));
}

void Instrument::calibrate_from(const Run& run) {
    // The centroids of the lead L-beta and tungsten K-alpha peaks give the
    // energy scale; the calibration result takes it with today's date.
    const Calibration& c = run.calibration;
    double centroid[2] = {0.0, 0.0};
    const char* const names[2] = {"Pb-Lb", "W-Ka"};
    for (int i = 0; i < 2; ++i) {
        const double e = line(names[i]).energy_ev;
        const double half = 1.2 * fwhm(c.resolution_ev, e) / std::fabs(c.scale.ev_per_channel);
        const double centre = c.scale.channel(e);
        const NetPeak p = net_peak(run.counts, c.scale, c.resolution_ev, e);
        const double level = p.background;
        double sum = 0.0, weighted = 0.0;
        for (long long k = std::llround(centre - half); k <= std::llround(centre + half); ++k) {
            if (k < 0 || k >= kChannels) continue;
            const double w = run.counts[k] - level;
            sum += w;
            weighted += w * static_cast<double>(k);
        }
        if (p.net <= 0.0 || sum <= 0.0) {
            log(Level::Warning, std::string("calibration: no ") + names[i] + " peak; the calibration is unchanged");
            return;
        }
        centroid[i] = weighted / sum;
    }
    const double e0 = line(names[0]).energy_ev, e1 = line(names[1]).energy_ev;
    if (!(std::fabs(centroid[1] - centroid[0]) > 1.0)) return;
    const double ev = (e1 - e0) / (centroid[1] - centroid[0]);
    const auto write = [&](Tuple& configuration) {
        Tuple& result = configuration.set_tuple("acq").set_tuple("measure").set_tuple("calibration");
        result.set_int("channelPbLb", static_cast<int32_t>(std::llround(centroid[0])));
        result.set_double("energyPbLb", e0);
        result.set_int("channelWKa", static_cast<int32_t>(std::llround(centroid[1])));
        result.set_double("energyWKa", e1);
        result.set_double("evChannel", ev);
        result.set_double("offset", e0 - ev * centroid[0]);
        result.set_time_date("lastCalibrationDate", corvane::TimeDate(run.start_date));
    };
    if (!state_.update_configuration(write)) log(Level::Error, "calibration result not stored");
}

void Instrument::notify_status(int64_t t) {
    const Tuple characteristics = state_.characteristics();
    const double tmin = characteristics.get_double("minDetectorTemperature", -30.0);
    const double tmax = characteristics.get_double("maxDetectorTemperature", -20.0);
    const double vmin = characteristics.get_double("minAcceleratingVoltage", 38.0);
    const double vmax = characteristics.get_double("maxAcceleratingVoltage", 42.0);
    // A slow drift around the middle of the range, well inside it.
    const double seconds = static_cast<double>(t) / 1e6;
    std::normal_distribution<double> noise(0.0, 1.0);
    const double temperature =
        0.5 * (tmin + tmax) + 0.3 * 0.5 * (tmax - tmin) * std::sin(2.0 * 3.141592653589793 * seconds / 600.0) +
        0.005 * (tmax - tmin) * noise(rng_);
    const double voltage = 0.5 * (vmin + vmax) + 0.002 * (vmax - vmin) * noise(rng_);
    Conditions c;
    c.temperature = temperature;
    c.voltage = voltage;
    c.temperature_ok = temperature >= tmin && temperature <= tmax;
    c.voltage_ok = voltage >= vmin && voltage <= vmax;
    c.ready = !run_ && c.temperature_ok && c.voltage_ok;
    observers_.notify(status_message(run_ ? kAcquiring : kIdle, c));
}

void Instrument::loop() {
    std::unique_lock<std::mutex> g(lock_);
    int64_t next_status = now_us() + kStatusPeriodUs;
    while (!stopping_) {
        const int64_t now = now_us();
        if (run_) {
            Run& run = *run_;
            bool done = false;
            while (!done) {
                const int64_t next = std::min(run.last_us + run.period_us, run.started_us + run.limit_us);
                if (next > now) break;
                tick_to(run, next);
                done = ended(run);
            }
            if (done) {
                finish(run);
                run_.reset();
            }
        }
        if (now >= next_status) {
            notify_status(now);
            next_status += kStatusPeriodUs;
            if (next_status <= now) next_status = now + kStatusPeriodUs;
        }
        int64_t wake_at = next_status;
        if (run_) wake_at = std::min(wake_at, std::min(run_->last_us + run_->period_us,
                                                       run_->started_us + run_->limit_us));
        const double real_us = static_cast<double>(wake_at - now_us()) / speed_;
        if (real_us > 0)
            wake_.wait_for(g, std::chrono::microseconds(static_cast<int64_t>(real_us) + 1));
    }
}

}  // namespace zelsim
