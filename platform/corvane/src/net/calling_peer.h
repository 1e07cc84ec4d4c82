// The peer of the incoming call being delivered (corvane/net.h), kept for
// the thread that delivers it while the handler runs.
#pragma once

#include <string>

#include "corvane/net.h"

namespace corvane {
namespace net {

// From now until clear_calling_peer(), calling_peer() on this thread answers
// `address` (left empty if it does not fit).
void set_calling_peer(const std::string& address) noexcept;
void clear_calling_peer() noexcept;

}  // namespace net
}  // namespace corvane
