// The reply fault a handler asked for (corvane/net.h), kept for the thread
// that delivers the call until the transport takes it.
#pragma once

#include "corvane/net.h"

namespace corvane {
namespace net {

// The fault asked for on this thread since the last take, which clears it.
ReplyFault take_reply_fault() noexcept;

}  // namespace net
}  // namespace corvane
