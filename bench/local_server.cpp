// What an in-process server does per call: its fields written into the
// caller's tuple, one copy of the counts, nothing kept.
#include "local_server.h"

#include "payloads.h"

namespace bench {

using namespace corvane;

LocalServer::LocalServer() { set_name("zel_server"); }

const Tuple& LocalServer::measure_of(int32_t channels) {
    auto it = measures_.find(channels);
    if (it == measures_.end()) it = measures_.emplace(channels, measure(static_cast<std::size_t>(channels))).first;
    return it->second;
}

int32_t LocalServer::getMeasure(const int32_t& id, Tuple& out) {
    static const Symbol kSpectrum("spectrum"), kDetection("detectionResult"), kInformation("spectrumInformation");
    const Tuple& m = measure_of(id);
    // The counts as the server holds them (a plain copy), the small parts
    // as copies of their tuples.
    for (std::size_t i = 0; i < m.field_count(); ++i) {
        const detail::Field* f = m.detail_field(i);
        if (f->name == kSpectrum) out.set_array_int(kSpectrum, std::get<Array<int>>(f->value));
        else if (f->name == kDetection || f->name == kInformation) out.set_tuple(f->name, f->tuple());
    }
    return 1;
}

int32_t LocalServer::getLastMeasures(const int32_t& count, TupleList& measures) {
    static const Symbol kId("id");
    for (int32_t i = 0; i < count; ++i) measures.append().set_int(kId, 1000 + i);
    return 1;
}

int32_t LocalServer::getZELConfiguration(Tuple& configuration) {
    configuration = configuration_;
    return 0;
}

int32_t LocalServer::setZELConfiguration(const Tuple& configuration) {
    if (capturing_) configuration_ = configuration;
    return 0;
}

}  // namespace bench
