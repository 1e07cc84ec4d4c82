// Tuple helpers for the tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <corvane/corvane.h>

namespace rig {

// A copy of `t` that owns every value: fields set by reference are copied
// (recursively), so the copy outlives the referents of the original.
corvane::Tuple owned_copy(const corvane::Tuple& t);

// One field of a tuple as a test inspects it.
struct FieldInfo {
    std::string name;
    corvane::Type type;
    bool by_reference;
    bool operator==(const FieldInfo& o) const {
        return name == o.name && type == o.type && by_reference == o.by_reference;
    }
};
std::vector<FieldInfo> fields_of(const corvane::Tuple& t);

// `n` spectrum counts, each different from the others, from 0 and from the
// records' byte pattern: k * 37 + 1, negative for odd k.
corvane::Array<int> distinct_counts(std::size_t n);
std::string to_string(const std::vector<FieldInfo>& fields);

}  // namespace rig
