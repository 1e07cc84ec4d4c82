/*
 * Lists the byte ranges of three records that should keep their fill pattern, and reports the
 * bytes in them that did not. Most ranges run from the end of one member to the start of the next.
 * The member pairs are written by hand and follow the records' declaration order, so a field added
 * between the two members of a pair would be taken for a gap until the list is updated.
 */
#include "record_gaps.h"

#include "zel_dotnet.h"

namespace rig {

namespace {

// Where member `a` of record R ends.
#define RIG_END(R, a) (offsetof(R, a) + sizeof(((R*)nullptr)->a))

// The bytes [begin, end); layouts without padding there give none.
void add(std::vector<Span>& gaps, std::size_t begin, std::size_t end) {
    // A member ending at 13 before one at 16 gives offset 13, size 3; one ending at 16 gives
    // nothing.
    if (end > begin) gaps.push_back(Span{begin, end - begin});
}

}  // namespace

std::vector<Span> characteristics_gaps() {
    using R = InstrumentCharacteristicsRecord;
    std::vector<Span> gaps;
    add(gaps, RIG_END(R, sourceSupplier), offsetof(R, sourceNominalDecayRate));
    add(gaps, RIG_END(R, maxAcceleratingVoltage), offsetof(R, versions));
    add(gaps, RIG_END(R, versions), sizeof(R));
    return gaps;
}

std::vector<Span> configuration_gaps() {
    using R = InstrumentConfigurationRecord;
    std::vector<Span> gaps;
    add(gaps, RIG_END(R, version), offsetof(R, dpp));
    add(gaps, RIG_END(R, storage), offsetof(R, acq));
    add(gaps, RIG_END(R, acq.calibration.peakChannelMinCount), offsetof(R, acq.calibration.maxEvPerChannel));
    add(gaps, RIG_END(R, acq.calibration.halfSmoothingWidth), offsetof(R, acq.measure));
    add(gaps, RIG_END(R, acq.measure.calibration.channelPbLb), offsetof(R, acq.measure.calibration.energyPbLb));
    add(gaps, RIG_END(R, acq.measure.calibration.channelWKa), offsetof(R, acq.measure.calibration.energyWKa));
    add(gaps, offsetof(R, acq.reserved), RIG_END(R, acq.reserved));  // never exchanged
    add(gaps, RIG_END(R, algorithm.xRaylinesL.P_K), offsetof(R, algorithm.xRaylinesK));
    add(gaps, RIG_END(R, algorithm.resultChoices.bd_ec), offsetof(R, algorithm.resultChoices.Lalpha_0_limite));
    add(gaps, RIG_END(R, algorithm), sizeof(R));
    using D = DataSetConfigurationRecord;
    for (std::size_t i = 0; i < ZEL_DATA_SET_CAPACITY; ++i) {
        // Each array element has its own tail padding, so the range inside one element is shifted
        // by that element's offset in the record.
        const std::size_t entry = offsetof(R, storage.dataSets) + i * sizeof(D);
        add(gaps, entry + RIG_END(D, sequenceMaxValue), entry + sizeof(D));
    }
    return gaps;
}

std::vector<Span> measure_detail_gaps() {
    using R = MeasureDetailRecord;
    std::vector<Span> gaps;
    add(gaps, RIG_END(R, detectionResult.decision), offsetof(R, spectrumInformation));
    add(gaps, RIG_END(R, spectrumInformation), sizeof(R));
    return gaps;
}

// A byte rewritten with the pattern's own value counts as unchanged.
std::vector<std::size_t> changed_bytes(const unsigned char* record, const std::vector<Span>& gaps,
                                       unsigned char pattern) {
    std::vector<std::size_t> changed;
    for (const Span& s : gaps)
        for (std::size_t i = s.offset; i < s.offset + s.size; ++i)
            if (record[i] != pattern) changed.push_back(i);
    return changed;
}

}  // namespace rig
