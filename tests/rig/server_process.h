// zel_test_server in a process of its own, driven through its control
// requests: for tests (and their helper programs) that load the library at
// run time and so link none of it.
#pragma once

#include <memory>
#include <string>

#include <corvane/corvane.h>

#include "support.h"  // processes and ports

namespace rig {

class ServerProcess {
public:
    // Starts the server on a free port and binds it; bound() tells.
    ServerProcess();
    // Binds a server already running on `port` (another process's).
    explicit ServerProcess(const std::string& port);
    ~ServerProcess();  // shuts a started server down

    bool bound() const { return !control_.is_empty(); }
    const std::string& port() const { return port_; }

    // Has the server deliver `message` to the observer of `description`.
    bool notify(const std::string& description, const corvane::Tuple& message);
    // Waits up to `ms` for the server to have made `count` deliveries; the
    // status of the last (-1: the observer could not be bound), or
    // kNoAnswer when fewer were made.
    int32_t delivered(std::size_t count, int ms);
    static constexpr int32_t kNoAnswer = -2147483647 - 1;

private:
    int32_t control(const char* what, const corvane::Tuple& fields, corvane::Tuple& reply);
    bool bind(int ms);

    std::string port_;
    std::unique_ptr<nettest::Child> child_;
    corvane::AutoRefBase control_;
};

// The observer description registration gives the server for this host
// and port text: "zel_dotnet_observer@TCPIP:<host>:<port + 1>".
std::string observer_description(const std::string& host, int observer_port);

// A status notification: status 3 and its conditions.
corvane::Tuple status_message();

}  // namespace rig
