// An in-process ZELServer: records each call, its arguments and the session
// context it ran under, and answers each operation as scripted. It never
// throws (by default): on Win32 an exception must not leave this module into
// the library's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/zel_server.h"
#include "script.h"

namespace rig {

// One call as the in-process server received it. `arguments` holds the
// arguments under the names of the remote request's fields ("counts",
// "duration", "component", ...), so both paths can be checked alike.
struct LocalCall {
    std::string operation;
    corvane::Tuple arguments;
    bool had_context = false;     // the thread had a session context during the call
    corvane::Tuple context;       // that context
};

struct LocalAnswer {
    int32_t status = 0;
    corvane::Tuple fill;              // fields spliced into an output tuple
    corvane::List<corvane::Tuple> fill_list;  // appended to getLastMeasures' list
    // Run inside the call (after recording), e.g. to change the context.
    std::function<void(corvane::Service&)> during;
};

class LocalServer : public com::sarvel::zel::ZELServer, public Script<LocalCall, LocalAnswer> {
public:
    LocalServer();

    std::vector<LocalCall> calls() const { return received(); }

    int32_t getZELConfiguration(Tuple& configuration) override;
    int32_t setZELConfiguration(const Tuple& configuration) override;
    int32_t resetZELConfiguration() override;
    int32_t setLogLevel(const int32_t& component, const int32_t& level) override;
    int32_t getInstrumentCharacteristics(Tuple& characteristics) override;
    int32_t setInstrumentCharacteristics(const Tuple& characteristics) override;
    int32_t startMeasure(const Tuple& customData, const bool& autoStop) override;
    int32_t requestStopMeasure() override;
    int32_t startCalibration() override;
    int32_t abort() override;
    int32_t startSpectrumAcquisitionByDuration(const TimePeriod& duration) override;
    int32_t startSpectrumAcquisitionByCounts(const int32_t& counts) override;
    int32_t startAccuracyCheck() override;
    int32_t getLastMeasure(Tuple& measure) override;
    int32_t getLastMeasures(const int32_t& count, TupleList& measures) override;
    int32_t getMeasure(const int32_t& id, Tuple& measure) override;
    int32_t registerObserver(const AString& serviceDescription) override;
    int32_t unregisterObserver(const AString& serviceDescription) override;

private:
    // Records the call and answers it; `out` and `out_list` receive the fill.
    int32_t answer(const char* operation, corvane::Tuple arguments, Tuple* out = nullptr,
                   TupleList* out_list = nullptr);
};

}  // namespace rig
