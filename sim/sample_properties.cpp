// One row per numeric property: its name, where it goes, its range.
#include "sample_properties.h"

#include <cmath>
#include <cstdlib>

using corvane::AString;
using corvane::List;
using corvane::Tuple;

namespace zelsim {

namespace {

struct Property {
    const char* name;
    double Sample::*field;
    int filler;  // index into Sample::fillers when field is null
    double max;
};
const Property kProperties[] = {
    {"lead", &Sample::lead, -1, 100.0},
    {"depth_um", &Sample::depth_um, -1, 5000.0},
    {"ti", nullptr, 0, 100.0},
    {"zn", nullptr, 1, 100.0},
    {"ba", nullptr, 2, 100.0},
};

}  // namespace

bool sample_of(const Tuple& customData, Sample& sample, std::string& error) {
    List<Tuple> properties;
    customData.get_list_tuple("properties", properties);
    for (const Tuple& p : properties) {
        AString name;
        p.get_astring("name", name);
        const std::string text = name.str();
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = text.substr(0, eq), value = text.substr(eq + 1);
        if (key == "substrate") {
            const int index = substrate_index(value);
            if (index < 0) {
                error = "substrate=" + value + ": not one of wood, plaster, concrete, steel";
                return false;
            }
            sample.substrate = index;
            continue;
        }
        for (const Property& row : kProperties) {
            if (key != row.name) continue;
            const char* begin = value.c_str();
            char* end = nullptr;
            const double v = std::strtod(begin, &end);
            if (end == begin || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > row.max) {
                error = text + ": not a number from 0 to " + std::to_string(static_cast<int>(row.max));
                return false;
            }
            (row.field ? sample.*row.field : sample.fillers[row.filler]) = v;
        }
    }
    return true;
}

}  // namespace zelsim
