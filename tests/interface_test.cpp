// The virtual slots of the remote interface and of the observer: each
// operation in its place after the nineteen of corvane::Service, unused
// places included, so that an in-process implementation built elsewhere
// against the same interface is called at the right slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/zel_server.h"
#include "notifications/observer.h"

using com::sarvel::zel::NotificationObserver;
using com::sarvel::zel::ZELServer;
using corvane::Service;
using corvane::Tuple;

namespace {

// The vtable index of a virtual member function. GCC's ABI (also on 32-bit
// Windows) keeps 1 + the byte offset into the vtable in a pointer to a
// virtual member.
template <class M>
std::ptrdiff_t slot(M member) {
    static_assert(sizeof(M) >= sizeof(std::ptrdiff_t), "unexpected member pointer layout");
    std::ptrdiff_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// The last of corvane::Service's virtual operations.
std::ptrdiff_t last_service_slot() {
    using CallWithMethod = int32_t (Service::*)(const char*, const Tuple&, Tuple&);
    return slot(static_cast<CallWithMethod>(&Service::do_call));
}

}  // namespace

TEST(Interface, ServerOperationsFollowTheServiceInTheirOrder) {
    // The service's nineteen operations; this ABI gives the destructor two
    // slots, so the last of them is at index 19.
    const std::ptrdiff_t base = last_service_slot();
    EXPECT_EQ(base, 19);
    const std::ptrdiff_t slots[] = {
        slot(&ZELServer::getZELConfiguration),
        slot(&ZELServer::setZELConfiguration),
        slot(&ZELServer::resetZELConfiguration),
        slot(&ZELServer::unused4),
        slot(&ZELServer::unused5),
        slot(&ZELServer::setLogLevel),
        slot(&ZELServer::getInstrumentCharacteristics),
        slot(&ZELServer::setInstrumentCharacteristics),
        slot(&ZELServer::unused9),
        slot(&ZELServer::unused10),
        slot(&ZELServer::unused11),
        slot(&ZELServer::startMeasure),
        slot(&ZELServer::requestStopMeasure),
        slot(&ZELServer::startCalibration),
        slot(&ZELServer::abort),
        slot(&ZELServer::startSpectrumAcquisitionByDuration),
        slot(&ZELServer::startSpectrumAcquisitionByCounts),
        slot(&ZELServer::startAccuracyCheck),
        slot(&ZELServer::unused19),
        slot(&ZELServer::getLastMeasure),
        slot(&ZELServer::getLastMeasures),
        slot(&ZELServer::getMeasure),
        slot(&ZELServer::unused23),
        slot(&ZELServer::registerObserver),
        slot(&ZELServer::unregisterObserver),
    };
    for (std::size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i) {
        SCOPED_TRACE("operation " + std::to_string(i + 1));
        EXPECT_EQ(slots[i], base + 1 + static_cast<std::ptrdiff_t>(i));
    }
}

TEST(Interface, TheObserversOnMessageFollowsTheService) {
    EXPECT_EQ(slot(&NotificationObserver::onMessage), last_service_slot() + 1);
}

TEST(Interface, UnusedOperationsAnswerNoSuchMethod) {
    struct Minimal : ZELServer {
        int32_t getZELConfiguration(Tuple&) override { return 0; }
        int32_t setZELConfiguration(const Tuple&) override { return 0; }
        int32_t resetZELConfiguration() override { return 0; }
        int32_t setLogLevel(const int32_t&, const int32_t&) override { return 0; }
        int32_t getInstrumentCharacteristics(Tuple&) override { return 0; }
        int32_t setInstrumentCharacteristics(const Tuple&) override { return 0; }
        int32_t startMeasure(const Tuple&, const bool&) override { return 0; }
        int32_t requestStopMeasure() override { return 0; }
        int32_t startCalibration() override { return 0; }
        int32_t abort() override { return 0; }
        int32_t startSpectrumAcquisitionByDuration(const TimePeriod&) override { return 0; }
        int32_t startSpectrumAcquisitionByCounts(const int32_t&) override { return 0; }
        int32_t startAccuracyCheck() override { return 0; }
        int32_t getLastMeasure(Tuple&) override { return 0; }
        int32_t getLastMeasures(const int32_t&, TupleList&) override { return 0; }
        int32_t getMeasure(const int32_t&, Tuple&) override { return 0; }
        int32_t registerObserver(const AString&) override { return 0; }
        int32_t unregisterObserver(const AString&) override { return 0; }
    };
    corvane::AutoRef<Minimal> server(new Minimal());
    EXPECT_EQ(server->class_name(), "com.sarvel.zel.ZELServer");
    for (int32_t status : {server->unused4(), server->unused5(), server->unused9(), server->unused10(),
                           server->unused11(), server->unused19(), server->unused23()})
        EXPECT_EQ(status, corvane::error::NoSuchMethod);
}
