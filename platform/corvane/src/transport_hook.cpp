// The process's network transport. None is installed yet: bind resolves
// in-process services only and endpoints are bookkeeping.
#include "internal.h"

namespace corvane {
namespace detail {

namespace {
Transport* g_transport = nullptr;
}

Transport* transport() { return g_transport; }
void set_transport(Transport* t) { g_transport = t; }

}  // namespace detail
}  // namespace corvane
