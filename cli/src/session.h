// A connection to the server for the length of one command, and the
// checks that turn each export's result into zelctl's one-line failure
// ("could not read the configuration (zel_get_configuration returned 2:
// the call failed ...)").
#pragma once

#include <cstdint>
#include <string>

#include "zel_dotnet.h"

namespace zelctl {

struct Target {
    std::string host = "127.0.0.1";
    int port = 5000;
};

// Binds the server on construction (zel_connect), drops the binding on
// destruction (after the observer, if one was registered).
class Session {
public:
    explicit Session(const Target& target);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Target& target() const { return target_; }

    // Registers the observer whose callbacks feed the inbox
    // (notifications.h). An empty host means this machine's address on the
    // route to the server; base 0 picks a free port pair away from the
    // server's own port. The library listens on base + 1.
    void register_observer(const std::string& callback_host, int callback_base);
    void unregister_observer();
    // After a reading that is saved and journaled: a server that no longer
    // has the observer (it drops one whose delivery failed) or a failed call
    // only warns, since the reading itself is complete.
    void unregister_observer_after_reading();
    int observer_port() const { return observer_port_; }

private:
    Target target_;
    bool observer_ = false;
    int observer_port_ = 0;
};

// Result checks: `doing` says what failed ("read the configuration").
// Integer exports that answer 0 on success and 2 on a failure.
void expect_zero(const char* export_name, int32_t result, const std::string& doing);
// Boolean exports that answer false only on a failure of the call.
void expect_done(const char* export_name, bool result, const std::string& doing);
// Boolean exports that answer true only for the server's status 1.
void expect_status_one(const char* export_name, bool result, const std::string& doing);
// The acquisition exports: 1 accepted, 0 refused, 2 failed.
void expect_accepted(const char* export_name, int32_t result, const std::string& doing);

}  // namespace zelctl
