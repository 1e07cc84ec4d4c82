// Connection, observer registration and result checks. The library is
// called only from zelctl's main thread; the callbacks only queue.
#include "session.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "callback_address.h"
#include "failure.h"
#include "notifications.h"

namespace zelctl {
namespace {

// Ties the library connection to an object's lifetime and turns result codes into one-line
// exceptions. The Session constructor connects, register_observer may add an observer, and the
// destructor undoes both. The flag observer_ says whether an unregister is still owed, so every
// path that sets or clears it decides what the destructor does. The expect_ functions compare an
// export's result with that export's own success value and pass anything else to fail(), which
// throws a Failure with the code and the message.
constexpr const char* kCallFailed =
    "the call failed: no answer from the server in time, the connection was lost, or the server raised an error";

std::string returned(const char* export_name, const std::string& value, const std::string& meaning) {
    return std::string(" (") + export_name + " returned " + value + ": " + meaning + ")";
}

[[noreturn]] void fail(int code, const std::string& doing, const char* export_name, const std::string& value,
                       const std::string& meaning) {
    throw Failure(code, "could not " + doing + returned(export_name, value, meaning));
}

// Draws a base from 40000 to 59999, so that base + 1 is at most 60000. A draw is repeated when
// either port of the pair is the server's: with the server on 45000, both 44999 and 45000 are
// rejected.
int random_base(int server_port) {
    static std::mt19937 gen(std::random_device{}() ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        const int base = 40000 + static_cast<int>(gen() % 20000u);
        if (base + 1 != server_port && base != server_port) return base;
    }
}

}  // namespace

Session::Session(const Target& target) : target_(target) {
    const std::string port = std::to_string(target.port);
    const int32_t r = zel_connect(target.host.c_str(), port.c_str());
    // When the constructor throws instead, the destructor does not run, so zel_disconnect is not
    // called for a connection that was never made.
    if (r == 0) return;
    throw Failure(exit_connect, "could not connect to " + target.host + ":" + port + " (zel_connect returned " +
                                    std::to_string(r) + ")");
}

Session::~Session() {
    if (observer_) zel_unregisterObserver();
    zel_disconnect();
}

void Session::register_observer(const std::string& callback_host, int callback_base) {
    const std::string host = callback_host.empty() ? callback_host_for(target_.host) : callback_host;
    // A port of our own choosing may be taken by another program: try a few.
    const int tries = callback_base == 0 ? 20 : 1;
    // Starts at 1, the only result that is retried, so that the loop runs at least once. A base
    // given by the caller is tried once and never replaced.
    int32_t r = 1;
    int base = callback_base;
    for (int i = 0; i < tries && r == 1; ++i) {
        if (callback_base == 0) base = random_base(target_.port);
        const std::string port = std::to_string(base);
        r = zel_registerObserver(host.c_str(), port.c_str(), on_status, on_spectrum, on_detection);
    }
    if (r == 0) {
        observer_ = true;
        observer_port_ = base + 1;
        return;
    }
    // Negative results and 2 are told apart first, so the last throw is left with 1 after the
    // final try and any other positive value. The port it names is that of the last try.
    if (r < 0)
        throw Failure(exit_observer, "could not register the observer with the server" +
                                         returned("zel_registerObserver", std::to_string(r), "the server refused"));
    if (r == 2) {
        observer_ = true;  // registered locally: unregistering closes the endpoint
        throw Failure(exit_observer, "could not register the observer with the server" +
                                         returned("zel_registerObserver", "2", "the server could not be told"));
    }
    throw Failure(exit_observer, "could not open the observer's endpoint on port " + std::to_string(base + 1) +
                                     returned("zel_registerObserver", std::to_string(r),
                                              "not registered: the port is taken or the address is refused"));
}

void Session::unregister_observer() {
    if (!observer_) return;
    // Cleared before the call, because expect_zero may throw and the destructor would then
    // unregister a second time.
    observer_ = false;
    expect_zero("zel_unregisterObserver", zel_unregisterObserver(), "unregister the observer");
}

void Session::unregister_observer_after_reading() {
    if (!observer_) return;
    observer_ = false;
    const int32_t r = zel_unregisterObserver();
    if (r != 0)
        std::fprintf(stderr,
                     "zelctl: warning: could not unregister the observer (zel_unregisterObserver returned %d: %s); "
                     "the reading is kept\n",
                     static_cast<int>(r), r < 0 ? "the server no longer has it" : kCallFailed);
}

void expect_zero(const char* export_name, int32_t result, const std::string& doing) {
    if (result == 0) return;
    // A result of -1 reads as a refusal and 2 as a failed call; any other positive value, 1
    // included, is reported as unexpected.
    fail(exit_failed, doing, export_name, std::to_string(result),
         result < 0 ? "the server refused" : result == 2 ? kCallFailed : "unexpected result");
}

void expect_done(const char* export_name, bool result, const std::string& doing) {
    if (!result) fail(exit_failed, doing, export_name, "false", "the server refused, or the call failed");
}

void expect_status_one(const char* export_name, bool result, const std::string& doing) {
    if (!result)
        fail(exit_failed, doing, export_name, "false",
             "the server's status was not 1: no such measure, a refusal, or the call failed");
}

void expect_accepted(const char* export_name, int32_t result, const std::string& doing) {
    // Here 0 is a refusal, while for expect_zero it is success, so an export must be paired with
    // the check that fits its convention.
    if (result == 1) return;
    fail(exit_failed, doing, export_name, std::to_string(result),
         result == 0 ? "the server refused" : result == 2 ? kCallFailed : "unexpected result");
}

}  // namespace zelctl
