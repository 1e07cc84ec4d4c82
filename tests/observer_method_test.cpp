// The onMessage call method that the library registers while it loads: how
// the middleware's delivery of "com.sarvel.zel.NotificationObserver.onMessage"
// reaches an observer.
#include <gtest/gtest.h>

#include <string>

#include <corvane/corvane.h>

#include "fixture.h"
#include "notifications/observer.h"

using namespace corvane;
using com::sarvel::zel::NotificationObserver;

namespace {

constexpr const char* kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";

// Records what reaches it and answers 17, a value unlikely to be mistaken for a default status.
class CountingObserver : public NotificationObserver {
public:
    int32_t onMessage(const Tuple& message) override {
        ++messages;
        last = message;
        return 17;
    }
    int messages = 0;
    Tuple last;
};

class ObserverMethod : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(rig::port(), 0); }
    void TearDown() override {
        // These are plain pointers, used after the references held by the test body have gone, so
        // the cleanup relies on publication keeping the services alive.
        for (Service* s : published_) ServiceManager::auto_create()->unpublish(s);
    }

    // Publishes `service` as "obs" and binds it the way the server would.
    AutoRefBase bind(Service* service) {
        // The name has to be set before publishing, because the address bound below finds the
        // service by class and name.
        service->set_name("obs");
        // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this
        // function returns a reference.
        EXPECT_EQ(service->publish(ServiceManager::auto_create()), 0);
        published_.push_back(service);
        const std::string name = std::string(NotificationObserver::kClassName) + ":obs@TCPIP:127.0.0.1:" +
                                 rig::port_text();
        return Service::bind(name.c_str());
    }

    // Calls the registered method by its full name and returns the status, dropping the reply. The
    // target must not be empty, as its pointer is used unchecked; each test asserts that first.
    static int32_t deliver(const AutoRefBase& target, const Tuple& request) {
        Tuple reply;
        return static_cast<Service*>(target.get_())->call(kOnMessage, request, reply);
    }

    std::vector<Service*> published_;
};

}  // namespace

TEST_F(ObserverMethod, HandsTheMessageToTheObserverAndAnswersItsStatus) {
    AutoRef<CountingObserver> observer(new CountingObserver());
    const AutoRefBase target = bind(observer.get());
    ASSERT_FALSE(target.is_empty());

    Tuple message("com::sarvel::zel::Message");
    message.set_astring("id", "ZEL_STATUS");
    message.set_int("status", 4);
    Tuple request;
    request.set_tuple("message", message);
    request.set_int("ignored", 1);
    EXPECT_EQ(deliver(target, request), 17);
    EXPECT_EQ(observer->messages, 1);
    // Equality with the inner tuple shows that "message" was unwrapped and that the extra request
    // field stayed out.
    EXPECT_EQ(observer->last, message) << observer->last.to_string();

    // Without "message" the observer gets an empty one.
    EXPECT_EQ(deliver(target, Tuple()), 17);
    EXPECT_EQ(observer->messages, 2);
    EXPECT_EQ(observer->last.field_count(), 0u);
}

TEST_F(ObserverMethod, AnObserverThatHandlesNothingAnswersItsOwnStatus) {
    AutoRef<NotificationObserver> observer(new NotificationObserver());
    const AutoRefBase target = bind(observer.get());
    ASSERT_FALSE(target.is_empty());
    EXPECT_EQ(deliver(target, Tuple()), -1000014);
    // The same status seen as unsigned 32 bits: 4294967296 - 1000014 = 4293967282, which is
    // 0xFFF0BDB2.
    EXPECT_EQ(static_cast<uint32_t>(deliver(target, Tuple())), 0xFFF0BDB2u);
}

TEST_F(ObserverMethod, AServiceOfTheClassThatIsNoObserverGetsNothing) {
    // Carries the observer's class name but is a plain Service, so a lookup by name succeeds
    // although the object has no onMessage. The call must then answer 0, even with a message
    // present.
    AutoRef<Service> impostor(new Service(NotificationObserver::kClassName));
    const AutoRefBase target = bind(impostor.get());
    ASSERT_FALSE(target.is_empty());
    Tuple request;
    request.set_tuple("message", Tuple("m"));
    EXPECT_EQ(deliver(target, request), 0);
}
