// The server's configuration, read and written whole: one typed wrapper per
// configuration class, each with the table of its record's fields, and the
// two operations behind zel_get_configuration and zel_set_configuration.
//
// Every table lists its record's fields in the record's order, which is
// also the order both directions visit them, except where a class reads in
// an order of its own (read_fields).
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"
#include "core/record_fields.h"
#include "instrument/characteristics.h"

namespace zel_dotnet {
namespace configuration {

using core::records::Fields;
using core::records::TypedTuple;
using instrument::SourceActivity;
using mw::Tuple;

struct DPPConfiguration : TypedTuple<DPPConfiguration> {
    using Record = DPPConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::DPPConfiguration";
    static const Fields<Record>& fields();
};

struct DataSetConfiguration : TypedTuple<DataSetConfiguration> {
    using Record = DataSetConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::DataSetConfiguration";
    static const Fields<Record>& fields();
};

struct StorageConfiguration : TypedTuple<StorageConfiguration> {
    using Record = StorageConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::StorageConfiguration";
    static const Fields<Record>& fields();
};

struct CalibrationConfiguration : TypedTuple<CalibrationConfiguration> {
    using Record = CalibrationConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::CalibrationConfiguration";
    static const Fields<Record>& fields();
};

struct CalibrationResult : TypedTuple<CalibrationResult> {
    using Record = CalibrationResultRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::CalibrationResult";
    static const Fields<Record>& fields();
    static const Fields<Record>& read_fields();
};

struct ReferenceInformation : TypedTuple<ReferenceInformation> {
    using Record = ReferenceInformationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::ReferenceInformation";
    static const Fields<Record>& fields();
};

struct MeasureConfiguration : TypedTuple<MeasureConfiguration> {
    using Record = MeasureConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::MeasureConfiguration";
    static const Fields<Record>& fields();
};

struct AcqConfiguration : TypedTuple<AcqConfiguration> {
    using Record = AcqConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AcqConfiguration";
    static const Fields<Record>& fields();
};

struct AlgorithmGlobals : TypedTuple<AlgorithmGlobals> {
    using Record = AlgorithmGlobalsRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmGlobals";
    static const Fields<Record>& fields();
};

struct AlgorithmParticularities : TypedTuple<AlgorithmParticularities> {
    using Record = AlgorithmParticularitiesRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmParticularities";
    static const Fields<Record>& fields();
};

struct AlgorithmXRaylinesL : TypedTuple<AlgorithmXRaylinesL> {
    using Record = AlgorithmXRaylinesLRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmXRaylinesL";
    static const Fields<Record>& fields();
};

struct AlgorithmXRaylinesK : TypedTuple<AlgorithmXRaylinesK> {
    using Record = AlgorithmXRaylinesKRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmXRaylinesK";
    static const Fields<Record>& fields();
};

struct AlgorithmXRaylinesLb : TypedTuple<AlgorithmXRaylinesLb> {
    using Record = AlgorithmXRaylinesLbRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmXRaylinesLb";
    static const Fields<Record>& fields();
};

struct AlgorithmCalibratedReference0 : TypedTuple<AlgorithmCalibratedReference0> {
    using Record = AlgorithmCalibratedReference0Record;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmCalibratedReference0";
    static const Fields<Record>& fields();
};

struct AlgorithmAccuracyChecks : TypedTuple<AlgorithmAccuracyChecks> {
    using Record = AlgorithmAccuracyChecksRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmAccuracyChecks";
    static const Fields<Record>& fields();
};

struct AlgorithmResultChoices : TypedTuple<AlgorithmResultChoices> {
    using Record = AlgorithmResultChoicesRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmResultChoices";
    static const Fields<Record>& fields();
};

struct AlgorithmLivetimeChecks : TypedTuple<AlgorithmLivetimeChecks> {
    using Record = AlgorithmLivetimeChecksRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmLivetimeChecks";
    static const Fields<Record>& fields();
    static const Fields<Record>& read_fields();
};

struct AlgorithmConfiguration : TypedTuple<AlgorithmConfiguration> {
    using Record = AlgorithmConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::AlgorithmConfiguration";
    static const Fields<Record>& fields();
};

struct InstrumentConfiguration : TypedTuple<InstrumentConfiguration> {
    using Record = InstrumentConfigurationRecord;
    static constexpr const char* kClassName = "com::sarvel::zel::InstrumentConfiguration";
    static const Fields<Record>& fields();
};

// Conversions of the whole configuration, each direction.
void configuration_in(const Tuple& from, InstrumentConfigurationRecord& into);
void configuration_out(const InstrumentConfigurationRecord& from, Tuple& into);

// Fill the record from the server's configuration (0 whatever the server
// answered; every number reads 0 when it has none). A null record: 2,
// nothing asked.
int32_t get_configuration(InstrumentConfigurationRecord* record);

// Send the record as the server's configuration (0 whatever the server
// answered). The server's current configuration is fetched first, so that
// top-level fields the record does not cover go back unchanged; the
// version and the four groups are rebuilt from the record alone.
int32_t set_configuration(const InstrumentConfigurationRecord& record);

}  // namespace configuration
}  // namespace zel_dotnet
