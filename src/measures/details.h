// One whole measure: its spectrum, spectrum information and detection
// result. The spectrum information and detection result wrappers are also
// what the notifications are built from.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"
#include "measures/summaries.h"

namespace zel_dotnet {
namespace measures {

// The two sub-tuples of a measure have no class name of their own.
struct SpectrumInformation : core::records::TypedTuple<SpectrumInformation> {
    using Record = SpectrumInformationRecord;
    static constexpr const char* kClassName = nullptr;
    static const core::records::Fields<Record>& fields();
};

struct DetectionResult : core::records::TypedTuple<DetectionResult> {
    using Record = DetectionResultRecord;
    static constexpr const char* kClassName = nullptr;
    static const core::records::Fields<Record>& fields();
};

// Made as a MeasureSummary first, then emptied and named MeasureDetail.
struct MeasureDetail : core::records::TypedTuple<MeasureDetail, MeasureSummary> {
    using Record = MeasureDetailRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::MeasureDetail";
    static const core::records::Fields<Record>& fields();
};

// SpectrumInformation and DetectionResult convert as sub-records wherever a
// record or a notification holds them.
void measure_detail_in(const mw::Tuple& from, MeasureDetailRecord& into);

// true when the server's status is exactly 1. A null pointer: false,
// nothing asked.
bool get_measure(int32_t id, MeasureDetailRecord* measure);

}  // namespace measures
}  // namespace zel_dotnet
