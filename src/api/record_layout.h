// The interface records' 32-bit layouts, checked where the library is
// built for a 32-bit process: every size and every field offset, as a host
// declares them. (On 64-bit builds pointers are wider and the records
// differ; nothing there relies on these numbers.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/zel_dotnet.h"

#if UINTPTR_MAX == 0xFFFFFFFFu

#define ZEL_LAYOUT(record, size, alignment)                                   \
    static_assert(sizeof(record) == (size), #record ": size");                \
    static_assert(alignof(record) == (alignment), #record ": alignment")
#define ZEL_AT(record, field, offset) \
    static_assert(offsetof(record, field) == (offset), #record "." #field ": offset")

ZEL_LAYOUT(SourceActivityRecord, 16, 8);
ZEL_AT(SourceActivityRecord, sourceDecayRate, 0);
ZEL_AT(SourceActivityRecord, sourceActivityDate, 8);

ZEL_LAYOUT(VersionRecord, 8, 4);
ZEL_AT(VersionRecord, componentName, 0);
ZEL_AT(VersionRecord, version, 4);

ZEL_LAYOUT(InstrumentCharacteristicsRecord, 128, 8);
ZEL_AT(InstrumentCharacteristicsRecord, dppSerialNumber, 0);
ZEL_AT(InstrumentCharacteristicsRecord, serialNumber, 4);
ZEL_AT(InstrumentCharacteristicsRecord, sourceSupplier, 8);
// 12: a 4-byte gap
ZEL_AT(InstrumentCharacteristicsRecord, sourceNominalDecayRate, 16);
ZEL_AT(InstrumentCharacteristicsRecord, sourceInitialActivity, 24);
ZEL_AT(InstrumentCharacteristicsRecord, resolution, 40);
ZEL_AT(InstrumentCharacteristicsRecord, angle, 48);
ZEL_AT(InstrumentCharacteristicsRecord, minDetectorTemperature, 56);
ZEL_AT(InstrumentCharacteristicsRecord, maxDetectorTemperature, 64);
ZEL_AT(InstrumentCharacteristicsRecord, minAcceleratingVoltage, 72);
ZEL_AT(InstrumentCharacteristicsRecord, maxAcceleratingVoltage, 80);
ZEL_AT(InstrumentCharacteristicsRecord, versions, 88);
static_assert(sizeof(InstrumentCharacteristicsRecord::versions) == 40, "versions: 5 entries");

ZEL_LAYOUT(PropertyRecord, 4, 4);
ZEL_AT(PropertyRecord, name, 0);

ZEL_LAYOUT(MeasureCustomDataRecord, 204, 4);
ZEL_AT(MeasureCustomDataRecord, sampleType, 0);
ZEL_AT(MeasureCustomDataRecord, properties, 4);
static_assert(sizeof(MeasureCustomDataRecord::properties) == 200, "properties: 50 entries");

ZEL_LAYOUT(MeasureSummaryRecord, 4, 4);
ZEL_AT(MeasureSummaryRecord, id, 0);

ZEL_LAYOUT(SpectrumInformationRecord, 40, 8);
ZEL_AT(SpectrumInformationRecord, startDate, 0);
ZEL_AT(SpectrumInformationRecord, duration, 8);
ZEL_AT(SpectrumInformationRecord, liveTime, 16);
ZEL_AT(SpectrumInformationRecord, evChannel, 24);
ZEL_AT(SpectrumInformationRecord, offset, 32);

ZEL_LAYOUT(DetectionResultRecord, 24, 8);
ZEL_AT(DetectionResultRecord, value, 0);
ZEL_AT(DetectionResultRecord, sigma, 8);
ZEL_AT(DetectionResultRecord, decision, 16);
// 20: a 4-byte gap

ZEL_LAYOUT(MeasureDetailRecord, 32832, 8);
ZEL_AT(MeasureDetailRecord, spectrum, 0);
ZEL_AT(MeasureDetailRecord, detectionResult, 32768);
ZEL_AT(MeasureDetailRecord, spectrumInformation, 32792);
static_assert(sizeof(MeasureDetailRecord::spectrum) == 8192 * 4, "spectrum: 8192 channels");

#undef ZEL_LAYOUT
#undef ZEL_AT

#endif
