// One row per numeric property: its name, where it goes, its range (from 0).
#include "sample_properties.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using corvane::AString;
using corvane::List;
using corvane::Tuple;

namespace zelsim {

namespace {

// Turns the "key=value" texts of a measure's custom data into the fields of a sample. The table of
// rows is built on each call and points into the caller's sample, so an accepted number is written
// straight through its row, while a substrate is looked up by name. Texts are taken in order: a
// later duplicate wins, and the first bad value ends the call with the earlier ones already
// stored.
struct Property {
    std::string name;
    double* field;
    double max;
};

}  // namespace

bool sample_of(const Tuple& customData, Sample& sample, std::string& error) {
    std::vector<Property> known = {{"lead", &sample.lead, 100.0}, {"depth_um", &sample.depth_um, 5000.0}};
    for (int f = 0; f < kFillerCount; ++f) known.push_back({filler_names()[f], &sample.fillers[f], 100.0});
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
                error = "substrate=" + value + ": not one of";
                for (int i = 0; i < kSubstrateCount; ++i) error += std::string(i ? ", " : " ") + substrate_names()[i];
                return false;
            }
            sample.substrate = index;
            continue;
        }
        for (const Property& row : known) {
            if (key != row.name) continue;
            const char* begin = value.c_str();
            char* end = nullptr;
            const double v = std::strtod(begin, &end);
            // `end == begin` catches an empty value, `*end` trailing text as in "5mg", and
            // isfinite a "nan", which would pass both range comparisons.
            if (end == begin || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > row.max) {
                error = text + ": not a number from 0 to " + std::to_string(static_cast<int>(row.max));
                return false;
            }
            *row.field = v;
        }
    }
    return true;
}

}  // namespace zelsim
