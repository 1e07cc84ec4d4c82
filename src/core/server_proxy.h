// One function per server operation the library uses. Each takes the server
// reference and the operation's arguments and answers the server's status
// (0 or more: success), uninterpreted.
//
// An in-process server (a ZELServer in this process) is called directly,
// under the caller's session context, or its own when the caller has none.
// Any other service gets a request tuple of class
// "com.sarvel.zel.ZELServer.<operation>" through `call`; a reply field is
// spliced into the caller's output only for a status of 0 or more.
//
// An empty server reference is never used: the operation raises the
// middleware's failure for an empty reference, as a broken call would.
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {
namespace proxy {

using mw::AString;
using mw::AutoRefBase;
using mw::List;
using mw::TimePeriod;
using mw::Tuple;

int32_t getZELConfiguration(const AutoRefBase& server, Tuple& configuration);
int32_t setZELConfiguration(const AutoRefBase& server, const Tuple& configuration);
int32_t resetZELConfiguration(const AutoRefBase& server);
int32_t setLogLevel(const AutoRefBase& server, int32_t component, int32_t level);
int32_t getInstrumentCharacteristics(const AutoRefBase& server, Tuple& characteristics);
int32_t setInstrumentCharacteristics(const AutoRefBase& server, const Tuple& characteristics);
int32_t startMeasure(const AutoRefBase& server, const Tuple& customData, bool autoStop);
int32_t requestStopMeasure(const AutoRefBase& server);
int32_t startCalibration(const AutoRefBase& server);
int32_t abort(const AutoRefBase& server);
int32_t startSpectrumAcquisitionByDuration(const AutoRefBase& server, const TimePeriod& duration);
int32_t startSpectrumAcquisitionByCounts(const AutoRefBase& server, int32_t counts);
int32_t startAccuracyCheck(const AutoRefBase& server);
int32_t getLastMeasure(const AutoRefBase& server, Tuple& measure);
int32_t getLastMeasures(const AutoRefBase& server, int32_t count, List<Tuple>& measures);
int32_t getMeasure(const AutoRefBase& server, int32_t id, Tuple& measure);
int32_t registerObserver(const AutoRefBase& server, const AString& serviceDescription);
int32_t unregisterObserver(const AutoRefBase& server, const AString& serviceDescription);

// What an export that answers 0 on success makes of a status: a refusal
// (negative) is passed on, an accepted call answers 0.
inline int32_t refused_or_zero(int32_t status) { return status < 0 ? status : 0; }

}  // namespace proxy
}  // namespace core
}  // namespace zel_dotnet
