// Measures and calibrations last the acquisition settings' maxDuration
// ("acq.calibration"), accuracy checks their own Trefvj_0; autoStop may end
// a measure from minDuration on, by a sequential test (detection.h). Every
// spectrum is counted on the instrument's own scale from the physical model
// (physics.h), with a generator of the run's own. The configuration has no
// measure duration of its own.
#include "instrument.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <optional>

#include "codes.h"
#include "log.h"
#include "messages.h"
#include "observers.h"
#include "state.h"

using corvane::AString;
using corvane::List;
using corvane::TimePeriod;
using corvane::Tuple;

namespace zelsim {

namespace {

constexpr std::size_t kKeptMeasures = 100;
constexpr int64_t kStatusPeriodUs = 1000000;
constexpr int64_t kDefaultPeriodUs = 250000;
constexpr int64_t kMaxRunUs = 3600LL * 1000000LL;  // an acquisition by counts gives up after an hour
// Status notifications come at most every 5 ms of real time, however fast
// the simulated clock runs.
constexpr double kMinTickRealUs = 5000.0;
// Periods counted at most between two releases of the instrument's lock.
constexpr int kPeriodsPerHold = 16;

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

// The seed of a run: the simulator's seed and the identifier the run is
// stored under, mixed (splitmix64), so that the same seed gives the same
// spectra whatever ran before and whenever the run starts.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
constexpr uint64_t kStatusStream = 0x5354415455534e4fULL;

double seconds_of(const TimePeriod& p) { return static_cast<double>(period_us(p)) / 1e6; }

Response response(const Tuple& reference, const Tuple& lines, const char* low_c, const char* high_c,
                  const std::vector<const char*>& low_names, const std::vector<const char*>& high_names) {
    Response r;
    r.low_c = lines.get_double(low_c, r.low_c);
    r.high_c = lines.get_double(high_c, r.high_c);
    r.low_rate = r.high_rate = 0.0;
    for (const char* n : low_names) r.low_rate += reference.get_double(n, 0.0);
    for (const char* n : high_names) r.high_rate += reference.get_double(n, 0.0);
    return r;
}

}  // namespace

struct Instrument::Run {
    RunRequest request;
    DetectionSettings detection;
    double z_fixed = 1.645;
    int64_t looked_us = 0;  // a sequential measure's previous look; 0 before the first
    Scale physical;
    std::shared_ptr<const Counter> counter;
    std::mt19937_64 rng;
    std::vector<int32_t> counts = std::vector<int32_t>(kChannels, 0);
    long long total = 0;
    int64_t started_us = 0, last_us = 0;
    int64_t limit_us = 0, min_us = 0, period_us = kDefaultPeriodUs;
    double live_s = 0.0;
    int64_t start_date = 0;
    // Calibration: the peaks' least channel count, the largest scale.
    int32_t peak_min_count = 0;
    double max_ev_per_channel = 0.0;
    // Accuracy check: the expected value and its tolerance (relative).
    double check_value = 0.0, check_tolerance = 0.0;
    // A sequential measure's certain decision, when a look made one.
    std::optional<Detection> decided;
    double look_z(int64_t elapsed);
};

Instrument::Instrument(State& state, Observers& observers, const InstrumentSettings& settings)
    : state_(state),
      observers_(observers),
      settings_(settings),
      status_rng_(mix(settings.seed ^ kStatusStream)),
      origin_(std::chrono::steady_clock::now()) {
    calendar_origin_ = settings.date != 0 ? settings.date
                                          : std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch()).count();
}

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
    return static_cast<int64_t>(real * settings_.speed);
}

int64_t Instrument::calendar_now() const {
    return calendar_origin_ +
           std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - origin_).count();
}

double Instrument::temperature_at(int64_t t_us, double tmin, double tmax) const {
    // A slow drift around the middle of the range, well inside it.
    const double seconds = static_cast<double>(t_us) / 1e6;
    return 0.5 * (tmin + tmax) + 0.3 * 0.5 * (tmax - tmin) * std::sin(2.0 * 3.141592653589793 * seconds / 600.0);
}

int32_t Instrument::start_run(const RunRequest& request) {
    const Tuple characteristics = state_.characteristics();
    const Tuple configuration = state_.configuration();
    const Tuple simulator = state_.simulator();
    const Tuple acq = sub(configuration, "acq");
    const Tuple settings = sub(acq, "calibration");
    const Tuple measure = sub(acq, "measure");
    const Tuple result = sub(measure, "calibration");
    const Tuple reference = sub(measure, "referenceInformation");
    const Tuple globals = sub(configuration, "algorithm.globals");
    const Tuple calibrated = sub(configuration, "algorithm.calibratedReference0");
    const Tuple checks = sub(configuration, "algorithm.accuracyChecks");

    auto run = std::make_unique<Run>();
    run->request = request;
    DetectionSettings& d = run->detection;
    d.scale.ev_per_channel = result.get_double("evChannel", kPhysicalEvPerChannel);
    d.scale.offset_ev = result.get_double("offset", kPhysicalOffsetEv);
    if (!(std::fabs(d.scale.ev_per_channel) > 1e-6)) return kBadRequest;  // no energy scale to count on
    d.resolution_ev = characteristics.get_double("resolution", 300.0);
    d.l = response(calibrated, sub(configuration, "algorithm.xRaylinesL"), "CrefB_L", "CrefH_L",
                   {"Lalpha_refB_p_0", "Lbeta_refB_p_0"}, {"Lalpha_refH_p_0", "Lbeta_refH_p_0"});
    d.k = response(calibrated, sub(configuration, "algorithm.xRaylinesK"), "CrefB_K", "CrefH_K",
                   {"Kalpha_refB_p_0"}, {"Kalpha_refH_p_0"});
    d.threshold = measure.get_double("leadDetectionThreshold", 1.0);
    d.confidence = globals.get_double("conf", 0.95);
    AString rule;
    simulator.get_astring("decisionRule", rule);
    if (!parse_rule(rule.str(), d.rule)) d.rule = DecisionRule::Interval;
    d.band = simulator.get_double("inconclusiveBand", 0.2);

    // The calendar: the source decays by the characteristics' rate from its
    // date; the detection corrects by the configuration's half-life from
    // theta_0. Both by whole days, so that a run's spectra do not depend on
    // the second it starts.
    const int64_t today = calendar_now();
    run->start_date = today;
    const double day = std::floor(static_cast<double>(today) / 86400.0) * 86400.0;
    const Tuple activity = sub(characteristics, "sourceInitialActivity");
    const double decay_per_day = activity.get_double("sourceDecayRate", 0.0025512);
    const double source_date =
        static_cast<double>(activity.get_time_date("sourceActivityDate", corvane::TimeDate(0)).epoch_seconds());
    Source source;
    source.activity_bq =
        activity_after(kNominalActivityBq * settings_.rate_scale, decay_per_day, (day - source_date) / 86400.0);
    const double half_life = seconds_of(globals.get_time_period("T_demivie", TimePeriod(23474880, 0, false)));
    const double theta_0 =
        static_cast<double>(globals.get_time_date("theta_0", corvane::TimeDate(0)).epoch_seconds());
    d.decay = half_life > 0.0 ? std::exp(-std::log(2.0) * (day - theta_0) / half_life) : 1.0;

    Geometry geometry;
    geometry.resolution_ev = d.resolution_ev;
    geometry.angle_deg = characteristics.get_double("angle", geometry.angle_deg);
    const double tmin = characteristics.get_double("minDetectorTemperature", -30.0);
    const double tmax = characteristics.get_double("maxDetectorTemperature", -20.0);
    const double drift = settings_.gain_drift_ppm_per_k * 1e-6 *
                         (temperature_at(now_us(), tmin, tmax) - 0.5 * (tmin + tmax));
    run->physical.ev_per_channel = kPhysicalEvPerChannel * (1.0 + drift);
    run->physical.offset_ev = kPhysicalOffsetEv;

    const int64_t max_us = period_us(settings.get_time_period("maxDuration", TimePeriod(3, 0, false)));
    run->min_us = period_us(settings.get_time_period("minDuration", TimePeriod(0, 500000, false)));
    run->limit_us = max_us > 0 ? max_us : 3000000;
    if (request.kind == RunKind::Calibration) {
        run->request.sample = Sample();
        run->request.sample.lead = reference.get_double("leadConcentration", 1.0);  // the reference sample
        run->peak_min_count = settings.get_int("peakChannelMinCount", 20);
        run->max_ev_per_channel = settings.get_double("maxEvPerChannel", 25.0);
    }
    if (request.kind == RunKind::AccuracyCheck) {
        run->request.sample = Sample();
        run->request.sample.lead = run->check_value = checks.get_double("Cvj_th", 1.0);  // the check sample
        run->check_tolerance = checks.get_double("Lim_deriv_Cvj", 0.1);
        const int64_t check_us = period_us(checks.get_time_period("Trefvj_0", TimePeriod()));
        if (check_us > 0) run->limit_us = check_us;
    }
    if (request.kind == RunKind::ByDuration) run->limit_us = request.duration_us;
    if (request.kind == RunKind::ByCounts) run->limit_us = kMaxRunUs;
    const int64_t p = period_us(acq.get_time_period("frequency", TimePeriod(0, kDefaultPeriodUs, false)));
    run->period_us = p > 0 ? p : kDefaultPeriodUs;

    run->z_fixed = z_of(d.confidence);

    run->counter = counter_for(run->physical, geometry, source, run->request.sample);

    std::lock_guard<std::mutex> g(lock_);
    if (run_) return kRefused;
    run->rng.seed(mix(settings_.seed ^ mix(static_cast<uint64_t>(last_id_) + 1)));
    run->started_us = run->last_us = now_us();
    const Sample& s = run->request.sample;
    log(Level::Info, std::string(kind_name(request.kind)) + " started (lead " + std::to_string(s.lead) +
                         " mg/cm2 under " + std::to_string(s.depth_um) + " um on " +
                         substrate_names()[s.substrate] + (request.auto_stop ? ", autoStop" : "") + ")");
    run_ = std::move(run);
    wake_.notify_all();
    return kDone;
}

std::shared_ptr<const Counter> Instrument::counter_for(const Scale& physical, const Geometry& g, const Source& s,
                                                      const Sample& sample) {
    std::vector<double> key = {physical.ev_per_channel, physical.offset_ev, g.angle_deg, g.resolution_ev,
                               s.activity_bq, sample.lead, sample.depth_um, static_cast<double>(sample.substrate)};
    key.insert(key.end(), std::begin(sample.fillers), std::end(sample.fillers));
    {
        std::lock_guard<std::mutex> guard(cache_lock_);
        if (cache_ && key == cache_key_) return cache_;
    }
    auto counter = std::make_shared<const Counter>(expected_rates(physical, g, s, sample));
    std::lock_guard<std::mutex> guard(cache_lock_);
    cache_key_ = key;
    cache_ = counter;
    return counter;
}

int32_t Instrument::request_stop() {
    std::lock_guard<std::mutex> g(lock_);
    if (!run_) return kRefused;
    // Done here rather than by the clock, so that a run started right after
    // the answer is not refused.
    tick_to(*run_, now_us());
    finish(*run_, true);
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
    const double live = live_seconds(static_cast<double>(dt) / 1e6, run.counter->total_rate);
    run.counter->count(live, run.rng, run.counts);
    run.total = 0;
    for (int32_t c : run.counts) run.total += c;
    run.live_s += live;
    run.last_us = t;
    observers_.notify(spectrum_message(information(run.start_date, run.last_us - run.started_us, run.live_s,
                                                   run.detection.scale),
                                       run.counts));
}

double Instrument::Run::look_z(int64_t elapsed) {
    // A sequential measure looks at every period from minDuration on, the
    // last look at its end.
    const double limit = static_cast<double>(limit_us);
    const double z = sequential_z(detection.confidence, static_cast<double>(looked_us) / limit,
                                  static_cast<double>(elapsed) / limit);
    looked_us = elapsed;
    return z;
}

bool Instrument::ended(Run& run) const {
    const int64_t elapsed = run.last_us - run.started_us;
    if (elapsed >= run.limit_us) return true;
    if (run.request.kind == RunKind::ByCounts && run.total >= run.request.counts) return true;
    if (run.request.kind == RunKind::Measure && run.request.auto_stop && elapsed >= run.min_us) {
        const Detection d = detect(run.counts, run.live_s, run.detection, run.look_z(elapsed), false);
        if (d.decision != kInconclusive) {
            run.decided = d;
            return true;
        }
    }
    return false;
}

void Instrument::finish(Run& run, bool stopped) {
    const bool sequential = run.request.kind == RunKind::Measure && run.request.auto_stop;
    // A sequential measure that a look ended keeps that look's decision; one
    // that ran its whole time (or was stopped) takes its last look now.
    Detection d = run.decided ? *run.decided
                              : detect(run.counts, run.live_s, run.detection,
                                       sequential ? run.look_z(run.last_us - run.started_us) : run.z_fixed);
    const int32_t id = ++last_id_;
    std::string verdict;
    if (run.request.kind == RunKind::AccuracyCheck) {
        // Passed when the value lies within the tolerance by its whole
        // interval, failed when it lies outside by its whole interval.
        const double allowed = run.check_tolerance * run.check_value;
        const double off = std::fabs(d.value - run.check_value), margin = run.z_fixed * d.sigma;
        d.decision = off + margin <= allowed ? kCheckPassed : off - margin > allowed ? kCheckFailed
                                                                                      : kCheckInconclusive;
        verdict = d.decision == kCheckPassed ? ", passed" : d.decision == kCheckFailed ? ", failed" : ", inconclusive";
        verdict += " against " + std::to_string(run.check_value) + " +- " + std::to_string(allowed);
    }
    const Scale& shown = run.detection.scale;
    stored_.push_front({id, detail_message(id, run.counts, d,
                                           information(run.start_date, run.last_us - run.started_us, run.live_s,
                                                       shown))});
    if (stored_.size() > kKeptMeasures) stored_.pop_back();
    log(Level::Info, std::string(kind_name(run.request.kind)) + " " + std::to_string(id) + " stored: " +
                         std::to_string(d.value) + " +- " + std::to_string(d.sigma) + " mg/cm2, decision " +
                         std::to_string(d.decision) + verdict + (stopped ? " (stopped)" : ""));
    if (run.request.kind == RunKind::Calibration) {
        if (stopped) log(Level::Warning, "calibration stopped: the calibration is unchanged");
        else calibrate_from(run);
    }
    observers_.notify(detection_message(d));
}

void Instrument::calibrate_from(const Run& run) {
    // The lead L-beta and tungsten K-alpha1 peaks, looked for within 5 % of
    // where the configured scale puts them, give the energy scale; the
    // calibration result takes it with today's date.
    const DetectionSettings& c = run.detection;
    const char* const names[2] = {"Pb-Lb1", "W-Ka1"};
    double centroid[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        const double e = line_energy(names[i]);
        // Positions cut to the channels there are before they are converted:
        // a scale far off neither overflows nor makes the loops long.
        const auto channel_at = [&](double energy) {
            const double k = c.scale.channel(energy);
            return std::isnan(k) ? -1LL : static_cast<long long>(std::fmax(-1.0, std::fmin(kChannels, k)));
        };
        const long long from = std::max(0LL, channel_at(e * 0.95));
        const long long to = std::min<long long>(kChannels - 1, channel_at(e * 1.05));
        long long top = -1;
        for (long long k = from; k <= to; ++k)
            if (top < 0 || run.counts[k] > run.counts[top]) top = k;
        if (top < 0 || run.counts[top] < run.peak_min_count) {
            log(Level::Warning, std::string("calibration: the ") + names[i] + " peak channel holds " +
                                    std::to_string(top < 0 ? 0 : run.counts[top]) + " counts, under peakChannelMinCount " +
                                    std::to_string(run.peak_min_count) + ": the calibration is unchanged");
            return;
        }
        // The centroid over +-1 FWHM, above the lower of the two side
        // windows beyond it (the other may hold a neighbouring line), taken
        // again around the first centroid so that a noisy top does not
        // pull the window.
        const double half = fwhm(c.resolution_ev, e) / std::fabs(c.scale.ev_per_channel);
        const auto h = static_cast<long long>(std::ceil(std::isnan(half) ? 0.0 : std::fmin(half, kChannels)));
        const auto mean = [&](long long from, long long to) {
            double s = 0.0;
            int n = 0;
            for (long long k = from; k <= to; ++k)
                if (k >= 0 && k < kChannels) s += run.counts[k], ++n;
            return n > 0 ? s / n : 0.0;
        };
        double centre = static_cast<double>(top);
        for (int pass = 0; pass < 3; ++pass) {
            const auto mid = static_cast<long long>(std::llround(centre));
            const double level = std::fmin(mean(mid - 3 * h, mid - 2 * h), mean(mid + 2 * h, mid + 3 * h));
            double sum = 0.0, weighted = 0.0;
            for (long long k = mid - h; k <= mid + h; ++k) {
                if (k < 0 || k >= kChannels) continue;
                const double w = run.counts[k] - level;
                sum += w;
                weighted += w * static_cast<double>(k);
            }
            if (!(sum > 0.0)) {
                log(Level::Warning, std::string("calibration: no ") + names[i] + " peak; the calibration is unchanged");
                return;
            }
            centre = std::fmax(0.0, std::fmin(kChannels - 1.0, weighted / sum));
        }
        centroid[i] = centre;
    }
    const double e0 = line_energy(names[0]), e1 = line_energy(names[1]);
    if (!(std::fabs(centroid[1] - centroid[0]) > 1.0)) return;
    const double ev = (e1 - e0) / (centroid[1] - centroid[0]);
    if (!(ev > 0.0) || ev > run.max_ev_per_channel) {
        log(Level::Warning, "calibration: a scale of " + std::to_string(ev) + " eV per channel, over maxEvPerChannel " +
                                std::to_string(run.max_ev_per_channel) + ": the calibration is unchanged");
        return;
    }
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
    else log(Level::Info, "calibration: " + std::to_string(ev) + " eV per channel, offset " +
                              std::to_string(e0 - ev * centroid[0]) + " eV");
}

void Instrument::notify_status(int64_t t) {
    const Tuple characteristics = state_.characteristics();
    const double tmin = characteristics.get_double("minDetectorTemperature", -30.0);
    const double tmax = characteristics.get_double("maxDetectorTemperature", -20.0);
    const double vmin = characteristics.get_double("minAcceleratingVoltage", 0.0);
    const double vmax = characteristics.get_double("maxAcceleratingVoltage", 0.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double temperature = temperature_at(t, tmin, tmax) + 0.005 * (tmax - tmin) * noise(status_rng_);
    const double voltage = 0.5 * (vmin + vmax) + 0.002 * (vmax - vmin) * noise(status_rng_);
    Conditions c;
    c.temperature = temperature;
    c.voltage = voltage;
    c.temperature_ok = temperature >= tmin && temperature <= tmax;
    c.voltage_ok = voltage >= vmin && voltage <= vmax;
    c.ready = !run_ && c.temperature_ok && c.voltage_ok;
    observers_.notify(status_message(run_ ? kAcquiring : kIdle, c));
}

// When the clock next counts: the next period boundary, or the run's end.
int64_t Instrument::next_tick(const Run& run) const {
    return std::min(run.last_us + run.period_us, run.started_us + run.limit_us);
}

void Instrument::loop() {
    std::unique_lock<std::mutex> g(lock_);
    int64_t next_status = now_us() + kStatusPeriodUs;
    while (!stopping_) {
        const int64_t now = now_us();
        // Every period is counted on its own, so that a seed gives the same
        // spectra however the clock's wakes fall; a backlog is worked off a
        // few periods at a time, letting go of the lock in between, so that
        // calls are answered meanwhile.
        int counted = 0;
        while (run_ && counted < kPeriodsPerHold && next_tick(*run_) <= now) {
            Run& run = *run_;
            tick_to(run, next_tick(run));
            ++counted;
            if (ended(run)) {
                finish(run, false);
                run_.reset();
            }
        }
        if (counted == kPeriodsPerHold) {
            g.unlock();
            std::this_thread::yield();
            g.lock();
            continue;
        }
        if (now >= next_status) {
            notify_status(now);
            next_status += kStatusPeriodUs;
            if (next_status <= now) next_status = now + kStatusPeriodUs;
            // Nor a status more often than a spectrum, however fast the
            // simulated time runs.
            const double soonest = static_cast<double>(now) + kMinTickRealUs * settings_.speed;
            if (static_cast<double>(next_status) < soonest)
                next_status = soonest >= 9e18 ? INT64_MAX : static_cast<int64_t>(soonest);
        }
        int64_t wake_at = next_status;
        if (run_) wake_at = std::min(wake_at, next_tick(*run_));
        const double real_us = static_cast<double>(wake_at - now_us()) / settings_.speed;
        if (real_us > 0)
            wake_.wait_for(g, std::chrono::microseconds(static_cast<int64_t>(real_us) + 1));
    }
}

}  // namespace zelsim
