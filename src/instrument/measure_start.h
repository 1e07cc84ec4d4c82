// The start of a measure with its custom data: typed wrappers, the
// conversion, and the operation behind zel_start_measure.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"

namespace zel_dotnet {
namespace instrument {

struct Property : core::records::TypedTuple<Property> {
    using Record = PropertyRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::Property";
    static const core::records::Fields<Record>& fields();
};

struct MeasureCustomData : core::records::TypedTuple<MeasureCustomData> {
    using Record = MeasureCustomDataRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::MeasureCustomData";
    static const core::records::Fields<Record>& fields();
};

void custom_data_out(const MeasureCustomDataRecord& from, mw::Tuple& into);

// Asks the server to start a measure; 0 whatever it answers.
int32_t start_measure(const MeasureCustomDataRecord& customData, bool autoStop);

}  // namespace instrument
}  // namespace zel_dotnet
