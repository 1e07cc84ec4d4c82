/*
 * Fetches one measure by id and unpacks it into the caller's record. The field tables say which
 * tuple field fills which member, and the MeasureDetail table nests the other two as sub-records.
 */
#include "measures/details.h"

#include "core/client_state.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace measures {

using namespace core::records;

const Fields<SpectrumInformationRecord>& SpectrumInformation::fields() {
    using R = SpectrumInformationRecord;
    static const Fields<R> table = {
        date<&R::startDate>("startDate"),
        duration<&R::duration>("duration"),
        duration<&R::liveTime>("liveTime"),
        real<&R::evChannel>("evChannel"),
        real<&R::offset>("offset"),
    };
    return table;
}

const Fields<DetectionResultRecord>& DetectionResult::fields() {
    using R = DetectionResultRecord;
    static const Fields<R> table = {
        real<&R::value>("value"),
        real<&R::sigma>("sigma"),
        integer<&R::decision>("decision"),
    };
    return table;
}

const Fields<MeasureDetailRecord>& MeasureDetail::fields() {
    using R = MeasureDetailRecord;
    // The id that MeasureSummary lists is not in this table, and this fields() hides the base's,
    // so a detail is read without it.
    static const Fields<R> table = {
        channels<&R::spectrum>("spectrum"),
        record<&R::detectionResult, DetectionResult>("detectionResult"),
        record<&R::spectrumInformation, SpectrumInformation>("spectrumInformation"),
    };
    return table;
}

void measure_detail_in(const mw::Tuple& from, MeasureDetailRecord& into) { read_record<MeasureDetail>(from, into); }

bool get_measure(int32_t id, MeasureDetailRecord* measure) {
    if (!measure) return false;
    core::KeptAnswer<MeasureDetail> answer;
    mw::Tuple& detail = answer.get();
    const int32_t status = core::proxy::getMeasure(core::client_state().server, id, detail);
    measure_detail_in(detail, *measure);
    // Narrower than the proxy's rule that 0 or more is success: with a remote status of 0 the
    // reply is still spliced and read into the record, yet the result is false.
    return status == 1;
}

}  // namespace measures
}  // namespace zel_dotnet
