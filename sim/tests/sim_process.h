// A zel-sim process for a test: started on a free port of the loopback
// interface, reached through the library, stopped at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace simtest {

class SimProcess {
public:
    // Starts `program` (zel-sim) with `args` and, unless they bind it
    // elsewhere (Linux only), --bind 127.0.0.1. On Linux
    // it asks for --port 0 and reads the port from the ready line; under
    // Wine (which can neither read a Linux child's output nor signal it) it
    // names a free port, and a Linux simulator must be given --exit-after.
    // Empty `port()` when the simulator did not get ready.
    static std::unique_ptr<SimProcess> start(const std::string& program, const std::vector<std::string>& args);
    ~SimProcess();  // kills a simulator still running

    const std::string& port() const { return port_; }
    const std::string& ready_line() const { return ready_; }
    // SIGTERM, then the exit status (-1 when it did not end within 5 s or
    // cannot be waited for).
    int terminate();
    // SIGKILL, at once.
    void kill_hard();
    // Waits up to `ms` for the process to end by itself: its exit status, or
    // -1 when it is still running.
    int wait(int ms);
    // False under Wine, which cannot wait for a Linux child.
    bool waitable() const;
    // What it wrote to stderr so far (Linux only).
    std::string errors() const;

    struct Impl;

private:
    std::string port_, ready_;
    Impl* impl_ = nullptr;
};

// The folder of the running test binary.
std::string program_dir();
// zel-sim beside the test binary; under Wine the Linux build's when it was
// built (ZEL_LINUX_PEER_DIR).
std::string sim_program();
// A TCP port on 0.0.0.0 that nothing listened on a moment ago.
int free_port();
void sleep_ms(int ms);

}  // namespace simtest
