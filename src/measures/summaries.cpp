#include "measures/summaries.h"

#include <utility>

#include "core/client_state.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace measures {

using namespace core::records;

namespace {
// The longest list of summaries kept from one call to the next for its storage.
constexpr std::size_t kLongestKeptList = 10000;
}  // namespace

const Fields<MeasureSummaryRecord>& MeasureSummary::fields() {
    using R = MeasureSummaryRecord;
    static const Fields<R> table = {
        integer<&R::id>("id"),
    };
    return table;
}

void measure_summary_in(const mw::Tuple& from, MeasureSummaryRecord& into) {
    read_record<MeasureSummary>(from, into);
}

bool get_last_measure(MeasureSummaryRecord* measure) {
    if (!measure) return false;
    core::KeptAnswer<MeasureSummary> answer;
    mw::Tuple& summary = answer.get();
    const int32_t status = core::proxy::getLastMeasure(core::client_state().server, summary);
    measure_summary_in(summary, *measure);
    return status == 1;
}

bool get_last_measures(int32_t count, MeasureSummaryRecord* ids) {
    if (!ids) return false;
    core::KeptTuples& kept = core::client_state().kept;
    core::Lease<mw::List<mw::Tuple>> answers(kept.answers, kept.answering_list);
    mw::List<mw::Tuple>& summaries = answers.get();
    summaries.clear();
    const int32_t status = core::proxy::getLastMeasures(core::client_state().server, count, summaries);
    // The caller's array has room for `count` entries and no more.
    int32_t k = 0;
    // Read through a const view: a list shared with the server's stays shared.
    for (const mw::Tuple& summary : std::as_const(summaries)) {
        if (k >= count) break;
        MeasureSummaryRecord fresh{};
        measure_summary_in(summary, fresh);
        ids[k].id = fresh.id;
        ++k;
    }
    // A list longer than any usual request is not kept.
    if (summaries.size() > kLongestKeptList) summaries = mw::List<mw::Tuple>();
    return status == 1;
}

}  // namespace measures
}  // namespace zel_dotnet
