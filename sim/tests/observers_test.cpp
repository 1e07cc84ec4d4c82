// An observer that can no longer be reached is dropped and logged, and the
// others and the operations go on as before.
#include <chrono>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "codes.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

class Observers : public SimTest {
protected:
    // Registers an observer, then makes the simulator keep it while the
    // library closes its endpoint (the simulator refuses to unregister it);
    // registers a second one. Answers the first one's port.
    // A low speed leaves few notifications between the two steps, so the
    // first observer's next delivery usually finds what the test put there.
    int abandon_first_observer() {
        start({"--fault", "unregisterObserver:status", "--speed", "5"});
        EXPECT_EQ(observe(), 0);
        const int first = observer_port_;
        EXPECT_TRUE(Notifications::get().wait_for([](const Notified& n) { return !n.statuses.empty(); }, 5000));
        EXPECT_EQ(zel_unregisterObserver(), -1);  // refused, but withdrawn here
        observing_ = false;
        EXPECT_EQ(observe(), 0);
        EXPECT_NE(observer_port_, first);
        Notifications::get().clear();
        return first;
    }

    // A measure runs and its notifications reach the second observer.
    void measure_reaches_the_second_observer() {
        const auto t = std::chrono::steady_clock::now();
        const std::string lead = "lead=3";
        EXPECT_EQ(zel_start_measure(custom_data({lead}), false), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(1));
        EXPECT_TRUE(Notifications::get().wait_for(
            [](const Notified& n) { return n.detections.size() == 1 && n.statuses.size() >= 2; }, 10000))
            << sim_->errors();
    }

    bool dropped() const { return sim_->errors().find("dropped") != std::string::npos; }
};

TEST_F(Observers, AnObserverThatRefusesConnectionsIsDroppedAndHoldsUpNothing) {
    abandon_first_observer();
    ASSERT_TRUE(eventually([&] { return dropped(); }, 5000)) << sim_->errors();
    measure_reaches_the_second_observer();
}

TEST_F(Observers, AnObserverThatNeverAnswersHoldsUpNoOtherUntilItIsDropped) {
    const int first = abandon_first_observer();
    // Something listens on the first observer's port and never answers.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), first));
    measure_reaches_the_second_observer();
    EXPECT_TRUE(eventually([&] { return dropped(); }, 15000)) << sim_->errors();
}

}  // namespace
