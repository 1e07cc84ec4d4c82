// One line a decision code, as the analyser's server gives them: the
// measured value against the configured threshold at its confidence.
#include "decisions.h"

namespace zelctl {
namespace {

struct Decision {
    int32_t code;
    const char* name;
};

constexpr Decision kDecisions[] = {
    {0, "negative"},
    {1, "positive"},
    {2, "inconclusive"},
};

}  // namespace

const char* decision_name(int32_t decision) {
    for (const Decision& d : kDecisions)
        if (d.code == decision) return d.name;
    return "unknown";
}

}  // namespace zelctl
