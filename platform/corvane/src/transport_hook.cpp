// The process's network transport: the TCP transport, created on first use
// unless another one (or none) was installed before.
#include <atomic>

#include "internal.h"
#include "net/transport.h"

namespace corvane {
namespace detail {

namespace {
std::atomic<Transport*> g_transport{nullptr};
std::atomic<bool> g_installed{false};  // set_transport was called, maybe with null
}  // namespace

Transport* transport() {
    if (Transport* t = g_transport.load(std::memory_order_acquire)) return t;
    if (g_installed.load(std::memory_order_acquire)) return nullptr;
    Transport* expected = nullptr;
    g_transport.compare_exchange_strong(expected, net::tcp_transport());
    return g_transport.load(std::memory_order_acquire);
}

void set_transport(Transport* t) {
    g_installed.store(true, std::memory_order_release);
    g_transport.store(t, std::memory_order_release);
}

}  // namespace detail
}  // namespace corvane
