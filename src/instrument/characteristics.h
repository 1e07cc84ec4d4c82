// The instrument characteristics with their source activity and component
// versions: typed wrappers, conversions, and the two operations behind
// zel_get_characteristics and zel_set_characteristics.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"

namespace zel_dotnet {
namespace instrument {

using core::records::Fields;
using core::records::TypedTuple;
using mw::Tuple;

struct SourceActivity : TypedTuple<SourceActivity> {
    using Record = SourceActivityRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::SourceActivity";
    static const Fields<Record>& fields();
};

struct Version : TypedTuple<Version> {
    using Record = VersionRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::Version";
    static const Fields<Record>& fields();
};

struct InstrumentCharacteristics : TypedTuple<InstrumentCharacteristics> {
    using Record = InstrumentCharacteristicsRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::InstrumentCharacteristics";
    static const Fields<Record>& fields();
    static const Fields<Record>& write_fields();
};

// SourceActivity and Version convert as sub-records (record<>, records<>)
// wherever a record embeds them.
void characteristics_in(const Tuple& from, InstrumentCharacteristicsRecord& into);
void characteristics_out(const InstrumentCharacteristicsRecord& from, Tuple& into);

// Fill the record from the server (0 whatever it answered), or send it as
// the server's new characteristics (0 likewise). A null record: 2, nothing
// asked.
int32_t get_characteristics(InstrumentCharacteristicsRecord* record);
int32_t set_characteristics(const InstrumentCharacteristicsRecord& record);

}  // namespace instrument
}  // namespace zel_dotnet
