// Per-thread storage of the reply fault. A plain int: no thread_local with
// a destructor in a Windows module.
#include "net/reply_fault.h"

namespace corvane {
namespace net {

namespace {
thread_local int t_reply_fault = 0;
}  // namespace

void set_reply_fault(ReplyFault fault) noexcept { t_reply_fault = static_cast<int>(fault); }

ReplyFault take_reply_fault() noexcept {
    const int f = t_reply_fault;
    t_reply_fault = 0;
    return static_cast<ReplyFault>(f);
}

}  // namespace net
}  // namespace corvane
