// The in-process analyser server: a ZELServer that answers from tuples
// made beforehand and records nothing, so that what is timed is the
// library's work and the copies a server cannot avoid.
#pragma once

#include <cstdint>
#include <map>

#include "core/zel_server.h"

namespace bench {

class LocalServer : public com::sarvel::zel::ZELServer {
public:
    LocalServer();

    // getMeasure(id): a measure of `id` channels, its counts copied into
    // the caller's tuple. getLastMeasures(count): `count` summaries.
    // getZELConfiguration: the configuration last captured, copied;
    // setZELConfiguration captures only while capturing() is on.
    void capture(bool on) { capturing_ = on; }
    const Tuple& configuration() const { return configuration_; }

    int32_t getZELConfiguration(Tuple& configuration) override;
    int32_t setZELConfiguration(const Tuple& configuration) override;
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
    int32_t getLastMeasure(Tuple&) override { return 1; }
    int32_t getLastMeasures(const int32_t& count, TupleList& measures) override;
    int32_t getMeasure(const int32_t& id, Tuple& measure) override;
    int32_t registerObserver(const AString&) override { return 0; }
    int32_t unregisterObserver(const AString&) override { return 0; }

private:
    const Tuple& measure_of(int32_t channels);

    std::map<int32_t, Tuple> measures_;
    Tuple configuration_;
    bool capturing_ = false;
};

}  // namespace bench
