// Per-thread storage of the calling peer's address. A plain character
// buffer: no thread_local with a destructor in a Windows module.
#include "net/calling_peer.h"

#include <cstring>

namespace corvane {
namespace net {

namespace {
// An IPv6 address with a scope (an interface name) fits with room to spare.
constexpr std::size_t kPeerText = 96;
thread_local char t_calling_peer[kPeerText] = {};
}  // namespace

const char* calling_peer() noexcept { return t_calling_peer; }

void set_calling_peer(const std::string& address) noexcept {
    // Never a truncated address: one that does not fit is no address.
    if (address.size() >= kPeerText) {
        t_calling_peer[0] = '\0';
        return;
    }
    std::memcpy(t_calling_peer, address.c_str(), address.size() + 1);
}

void clear_calling_peer() noexcept { t_calling_peer[0] = '\0'; }

}  // namespace net
}  // namespace corvane
