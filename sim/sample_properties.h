// The sample a measure counts, from the property texts of its start:
// "lead=" (mg/cm2 of lead), "depth_um=" (the lead-free overcoat above it),
// "substrate=" (wood, plaster, concrete or steel) and the fillers "ti=",
// "zn=", "ba=" (mg/cm2 of TiO2, ZnO, BaSO4). Other properties are the host's
// and are ignored.
#pragma once

#include <string>

#include <corvane/corvane.h>

#include "physics.h"

namespace zelsim {

// Fills `sample` from the properties of `customData` over what it holds;
// false, with `error` saying which and why, for a property it knows whose
// value is not one it takes.
bool sample_of(const corvane::Tuple& customData, Sample& sample, std::string& error);

}  // namespace zelsim
