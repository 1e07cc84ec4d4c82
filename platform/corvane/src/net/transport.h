// The TCP transport of corvane (see corvane/net.h for what it does).
#pragma once

#include "internal.h"

namespace corvane {
namespace net {

// The process's TCP transport, created on first use and never destroyed:
// its I/O thread may still be running when static objects are torn down.
detail::Transport* tcp_transport();

}  // namespace net
}  // namespace corvane
