/*
 * Starts a measure: the caller's custom data record becomes a tuple through the field tables of
 * MeasureCustomData and Property, and goes with the separate autoStop flag to the server held in
 * the client state.
 */
#include "instrument/measure_start.h"

#include "core/client_state.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace instrument {

using namespace core::records;

const Fields<PropertyRecord>& Property::fields() {
    using R = PropertyRecord;
    static const Fields<R> table = {
        text<&R::name>("name"),
    };
    return table;
}

const Fields<MeasureCustomDataRecord>& MeasureCustomData::fields() {
    using R = MeasureCustomDataRecord;
    static const Fields<R> table = {
        integer<&R::sampleType>("sampleType"),
        records<&R::properties, Property, &PropertyRecord::name>("properties"),
    };
    return table;
}

void custom_data_out(const MeasureCustomDataRecord& from, mw::Tuple& into) {
    write_record<MeasureCustomData>(from, into);
}

int32_t start_measure(const MeasureCustomDataRecord& customData, bool autoStop) {
    MeasureCustomData tuple;
    custom_data_out(customData, tuple);
    const int32_t status = core::proxy::startMeasure(core::client_state().server, tuple, autoStop);
    // A status of 3 comes back as 0, while -5 is passed on as -5.
    return core::proxy::refused_or_zero(status);
}

}  // namespace instrument
}  // namespace zel_dotnet
