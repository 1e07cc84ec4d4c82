// The text pointers of each record that the library may fill.
#include "records.h"

namespace simtest {

void collect_texts(Filled<InstrumentCharacteristicsRecord>& c) {
    for (char* t : {c.r.dppSerialNumber, c.r.serialNumber, c.r.sourceSupplier})
        if (t) c.texts.push_back(t);
    for (const VersionRecord& v : c.r.versions)
        for (char* t : {v.componentName, v.version})
            if (t) c.texts.push_back(t);
}

void collect_texts(Filled<InstrumentConfigurationRecord>& c) {
    for (char* t : c.r.dpp.amptekConfig)
        if (t) c.texts.push_back(t);
    for (const DataSetConfigurationRecord& d : c.r.storage.dataSets)
        if (d.name) c.texts.push_back(d.name);
}

}  // namespace simtest
