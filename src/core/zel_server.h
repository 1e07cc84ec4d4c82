// The analyser server's remote interface. An in-process server implements
// it directly; a remote one is reached through a plain service proxy with
// request tuples (see server_proxy.h).
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace com {
namespace sarvel {
namespace zel {

// Each operation answers the server's status: 0 or more is success. Every
// argument is passed by reference; an operation fills the tuple or list it
// is given in place. The slots the library never calls keep their places
// in the order of the interface (`unusedN`); they answer NoSuchMethod.
//
// All members are defined here, so every module that derives from this
// class carries its own copy of the type information; it is matched by
// name across modules.
class ZELServer : public ::zel_dotnet::mw::Service {
public:
    using Tuple = ::zel_dotnet::mw::Tuple;
    using TupleList = ::zel_dotnet::mw::List<Tuple>;
    using AString = ::zel_dotnet::mw::AString;
    using TimePeriod = ::zel_dotnet::mw::TimePeriod;

    static constexpr const char* kClassName = "com.sarvel.zel.ZELServer";

    ZELServer() : Service(kClassName) {}
    ~ZELServer() override = default;

    virtual int32_t getZELConfiguration(Tuple& configuration) = 0;                      // 1
    virtual int32_t setZELConfiguration(const Tuple& configuration) = 0;                // 2
    virtual int32_t resetZELConfiguration() = 0;                                        // 3
    virtual int32_t unused4() { return unused(); }                                      // 4
    virtual int32_t unused5() { return unused(); }                                      // 5
    virtual int32_t setLogLevel(const int32_t& component, const int32_t& level) = 0;    // 6
    virtual int32_t getInstrumentCharacteristics(Tuple& characteristics) = 0;           // 7
    virtual int32_t setInstrumentCharacteristics(const Tuple& characteristics) = 0;     // 8
    virtual int32_t unused9() { return unused(); }                                      // 9
    virtual int32_t unused10() { return unused(); }                                     // 10
    virtual int32_t unused11() { return unused(); }                                     // 11
    virtual int32_t startMeasure(const Tuple& customData, const bool& autoStop) = 0;    // 12
    virtual int32_t requestStopMeasure() = 0;                                           // 13
    virtual int32_t startCalibration() = 0;                                             // 14
    virtual int32_t abort() = 0;                                                        // 15
    virtual int32_t startSpectrumAcquisitionByDuration(const TimePeriod& duration) = 0; // 16
    virtual int32_t startSpectrumAcquisitionByCounts(const int32_t& counts) = 0;        // 17
    virtual int32_t startAccuracyCheck() = 0;                                           // 18
    virtual int32_t unused19() { return unused(); }                                     // 19
    virtual int32_t getLastMeasure(Tuple& measure) = 0;                                 // 20
    virtual int32_t getLastMeasures(const int32_t& count, TupleList& measures) = 0;     // 21
    virtual int32_t getMeasure(const int32_t& id, Tuple& measure) = 0;                  // 22
    virtual int32_t unused23() { return unused(); }                                     // 23
    virtual int32_t registerObserver(const AString& serviceDescription) = 0;            // 24
    virtual int32_t unregisterObserver(const AString& serviceDescription) = 0;          // 25

private:
    static int32_t unused() { return ::zel_dotnet::mw::kNoSuchMethod; }
};

}  // namespace zel
}  // namespace sarvel
}  // namespace com
