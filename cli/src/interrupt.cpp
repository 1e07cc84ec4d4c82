// SIGINT (and SIGTERM, as a service manager stops a program) counted.
#include "interrupt.h"

#include <csignal>

namespace zelctl {
namespace {

volatile std::sig_atomic_t count = 0;

extern "C" void on_signal(int sig) {
    count = count + 1;
    std::signal(sig, on_signal);  // some runtimes reset the handler
}

}  // namespace

void catch_interrupts() {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

int interrupts() { return count; }

}  // namespace zelctl
