// Measure summaries: the identifier of the last measure, and of the last
// measures, as zel_get_lastMeasure and getLastMeasures give them.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"

namespace zel_dotnet {
namespace measures {

struct MeasureSummary : core::records::TypedTuple<MeasureSummary> {
    using Record = MeasureSummaryRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::MeasureSummary";
    static const core::records::Fields<Record>& fields();
};

void measure_summary_in(const mw::Tuple& from, MeasureSummaryRecord& into);

// true when the server's status is exactly 1. A null pointer: false, nothing
// asked. getLastMeasures writes at most `count` entries (none for count <= 0).
bool get_last_measure(MeasureSummaryRecord* measure);
bool get_last_measures(int32_t count, MeasureSummaryRecord* ids);

}  // namespace measures
}  // namespace zel_dotnet
