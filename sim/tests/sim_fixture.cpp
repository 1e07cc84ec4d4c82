// Each test has a simulator of its own (on Linux, each test also runs in a
// process of its own, so the library's single connection is the test's).
#include "sim_fixture.h"

#include <thread>

namespace simtest {

Notifications& Notifications::get() {
    static Notifications* n = new Notifications();  // callbacks may run until the process ends
    return *n;
}

void Notifications::clear() {
    std::lock_guard<std::mutex> g(lock_);
    seen_ = Notified();
}

Notified Notifications::snapshot() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
}

bool Notifications::wait_for(const std::function<bool(const Notified&)>& done, int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return done(seen_); });
}

void ZEL_CALL Notifications::on_status(void* record) {
    Notifications& n = get();
    {
        std::lock_guard<std::mutex> g(n.lock_);
        n.seen_.statuses.push_back(*static_cast<StatusNotificationRecord*>(record));
    }
    n.changed_.notify_all();
}

void ZEL_CALL Notifications::on_spectrum(void* record) {
    const auto* r = static_cast<const SpectrumNotificationRecord*>(record);
    long long total = 0;
    for (int32_t c : r->data) total += c;
    Notifications& n = get();
    {
        std::lock_guard<std::mutex> g(n.lock_);
        n.seen_.spectrum_information.push_back(r->information);
        n.seen_.spectrum_totals.push_back(total);
        n.seen_.last_spectrum.assign(r->data, r->data + ZEL_SPECTRUM_CHANNELS);
    }
    n.changed_.notify_all();
}

void ZEL_CALL Notifications::on_detection(void* record) {
    Notifications& n = get();
    {
        std::lock_guard<std::mutex> g(n.lock_);
        n.seen_.detections.push_back(*static_cast<DetectionResultRecord*>(record));
    }
    n.changed_.notify_all();
}

void SimTest::start(std::vector<std::string> args) {
    bool has_speed = false, has_rate = false;
    for (const std::string& a : args) {
        has_speed = has_speed || a == "--speed";
        has_rate = has_rate || a == "--rate-scale";
    }
    if (!has_speed) args.insert(args.end(), {"--speed", "50"});
    // A source twenty times a field instrument's: readings of a few seconds
    // decide what a field instrument decides in a minute.
    if (!has_rate) args.insert(args.end(), {"--rate-scale", "20"});
#if defined(_WIN32) && defined(ZEL_LINUX_PEER_DIR)
    // Wine cannot signal the Linux simulator: it ends by itself.
    args.insert(args.end(), {"--exit-after", "30"});
#endif
    sim_ = SimProcess::start(sim_program(), args);
    ASSERT_FALSE(sim_->port().empty()) << "zel-sim did not get ready: " << sim_->ready_line() << "\n"
                                       << sim_->errors();
    // Under Wine the simulator may take a moment to answer after it listens.
    ASSERT_TRUE(eventually([&] { return zel_connect("127.0.0.1", sim_->port().c_str()) == 0; }, 10000));
    Notifications::get().clear();
}

int32_t SimTest::observe(const char* host) {
    observer_port_ = free_port();
    const std::string port = std::to_string(observer_port_ - 1);  // the library listens on port + 1
    const int32_t r = zel_registerObserver(host, port.c_str(), &Notifications::on_status,
                                           &Notifications::on_spectrum, &Notifications::on_detection);
    observing_ = r == 0;
    return r;
}

void SimTest::TearDown() { stop(); }

void SimTest::stop() {
    if (observing_) zel_unregisterObserver();
    observing_ = false;
    zel_disconnect();
    if (!sim_) return;
    EXPECT_EQ(sim_->terminate(), sim_->waitable() ? 0 : -1);
    // A sanitizer's report from the simulator fails the test that ran it.
    const std::string errors = sim_->errors();
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "WARNING: ThreadSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    sim_.reset();
}

bool SimTest::eventually(const std::function<bool()>& done, int ms) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        sleep_ms(10);
    }
}

int32_t SimTest::wait_for_measure_after(int32_t after, int ms) {
    int32_t id = after;
    eventually(
        [&] {
            MeasureSummaryRecord last{};
            if (zel_get_lastMeasure(&last)) id = last.id;
            return id > after;
        },
        ms);
    return id;
}

MeasureCustomDataRecord custom_data(const std::vector<std::string>& properties, int32_t sampleType) {
    MeasureCustomDataRecord r{};
    r.sampleType = sampleType;
    for (std::size_t i = 0; i < properties.size() && i < ZEL_PROPERTY_CAPACITY; ++i)
        r.properties[i].name = const_cast<char*>(properties[i].c_str());
    return r;
}

}  // namespace simtest
