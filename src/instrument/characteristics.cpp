/*
 * Converts instrument characteristics between the caller's record and a middleware tuple, and
 * exchanges them with the server. Each wrapper's fields() pairs record members with tuple field
 * names, and read_record and write_record copy by wrapper type. Fetching asks the server first and
 * then converts its answer; setting converts first and then sends. Both go through the server
 * reference held in the client state.
 */
#include "instrument/characteristics.h"

#include "core/client_state.h"
#include "core/export_guard.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace instrument {

using namespace core::records;

const Fields<SourceActivityRecord>& SourceActivity::fields() {
    using R = SourceActivityRecord;
    static const Fields<R> table = {
        real<&R::sourceDecayRate>("sourceDecayRate"),
        date<&R::sourceActivityDate>("sourceActivityDate"),
    };
    return table;
}

const Fields<VersionRecord>& Version::fields() {
    using R = VersionRecord;
    static const Fields<R> table = {
        text<&R::componentName>("componentName"),
        text<&R::version>("version"),
    };
    return table;
}

const Fields<InstrumentCharacteristicsRecord>& InstrumentCharacteristics::fields() {
    using R = InstrumentCharacteristicsRecord;
    static const Fields<R> table = {
        text<&R::dppSerialNumber>("dppSerialNumber"),
        text<&R::serialNumber>("serialNumber"),
        text<&R::sourceSupplier>("sourceSupplier"),
        real<&R::minDetectorTemperature>("minDetectorTemperature"),
        real<&R::maxDetectorTemperature>("maxDetectorTemperature"),
        real<&R::minAcceleratingVoltage>("minAcceleratingVoltage"),
        real<&R::maxAcceleratingVoltage>("maxAcceleratingVoltage"),
        real<&R::sourceNominalDecayRate>("sourceNominalDecayRate"),
        record<&R::sourceInitialActivity, SourceActivity>("sourceInitialActivity"),
        real<&R::resolution>("resolution"),
        real<&R::angle>("angle"),
        records<&R::versions, Version, &VersionRecord::componentName>("versions"),
    };
    return table;
}

const Fields<InstrumentCharacteristicsRecord>& InstrumentCharacteristics::write_fields() {
    // The same twelve names as in fields(), in another order: angle is eleventh there and first
    // here, while versions is last in both. Entries are picked by their text, so a renamed field
    // has to change in both places.
    static const auto order = reorder(fields(), {
        "angle",
        "serialNumber",
        "dppSerialNumber",
        "resolution",
        "sourceInitialActivity",
        "sourceNominalDecayRate",
        "sourceSupplier",
        "minDetectorTemperature",
        "maxDetectorTemperature",
        "minAcceleratingVoltage",
        "maxAcceleratingVoltage",
        "versions",
    });
    return order;
}

void characteristics_in(const Tuple& from, InstrumentCharacteristicsRecord& into) {
    read_record<InstrumentCharacteristics>(from, into);
}
void characteristics_out(const InstrumentCharacteristicsRecord& from, Tuple& into) {
    write_record<InstrumentCharacteristics>(from, into);
}

int32_t get_characteristics(InstrumentCharacteristicsRecord* record) {
    if (!record) return core::kFailed;
    core::KeptAnswer<InstrumentCharacteristics> answer;
    Tuple& characteristics = answer.get();
    const int32_t status = core::proxy::getInstrumentCharacteristics(core::client_state().server, characteristics);
    // Done whatever the status. After a refusal from a remote server nothing was spliced in, so
    // the record is read from the tuple as it stood before the call.
    characteristics_in(characteristics, *record);
    return core::proxy::refused_or_zero(status);
}

int32_t set_characteristics(const InstrumentCharacteristicsRecord& record) {
    InstrumentCharacteristics characteristics;
    characteristics_out(record, characteristics);
    // The tuple has to live until this returns: a remote request may refer to it, and the proxy
    // clears that request once the call is done.
    const int32_t status = core::proxy::setInstrumentCharacteristics(core::client_state().server, characteristics);
    return core::proxy::refused_or_zero(status);
}

}  // namespace instrument
}  // namespace zel_dotnet
