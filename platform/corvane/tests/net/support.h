// Shared by the network tests, the test server and the exit helper: child
// processes, ports, a tuple holding every value type, and the test service.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/corvane.h"

namespace nettest {

// ---- processes ---------------------------------------------------------------

class Child {
public:
    // Starts `program` with `args`; null when it cannot be started.
    static std::unique_ptr<Child> spawn(const std::string& program, const std::vector<std::string>& args);
    ~Child();  // kills a child still running

    // Waits up to `ms` for the child to end; true with its exit code when it
    // has. A Linux program started from Wine cannot be waited for: false.
    bool wait_for(int ms, int* exit_code = nullptr);
    void kill();
    bool waitable() const;

    struct Impl;

private:
    explicit Child(Impl* impl) : impl_(impl) {}
    Impl* impl_;
};

// The path of a program built beside the running test binary.
std::string program_path(const std::string& name);
// A library built beside the running test binary, by its target name:
// loaded (null when it cannot be), a symbol of it, and unloaded (true when
// the system did).
void* load_module(const std::string& name);
void* module_symbol(void* module, const char* symbol);
bool unload_module(void* module);

// A Linux program's path as a Win32 process under Wine starts it.
std::string unix_program_path(const std::string& dir, const std::string& name);

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int free_port();

// How many threads of this process are named "corvane-io" (the
// middleware's I/O thread), or -1 when this system cannot tell.
int io_threads();
// Waits up to `ms` until io_threads() answers `n`; the last answer.
int wait_io_threads(int n, int ms);

void sleep_ms(int ms);
// Ends the calling (main) thread and not the process, as a host runtime
// that waits for every thread does: the process ends with its last thread,
// with status 0.
[[noreturn]] void leave_main_thread();
// False in a ThreadSanitizer build: its runtime keeps a thread of its own
// until the process exits, so a process whose main thread alone ends never
// ends (and defers signals other than SIGKILL).
#if defined(__SANITIZE_THREAD__)
constexpr bool kProcessEndsWithItsLastThread = false;
#elif defined(__has_feature)
constexpr bool kProcessEndsWithItsLastThread = !__has_feature(thread_sanitizer);
#else
constexpr bool kProcessEndsWithItsLastThread = true;
#endif
// Milliseconds since some fixed point of this process.
long long now_ms();

// ---- values ------------------------------------------------------------------

// Class "test.AllValues": every value type, the edge values of each (NaN
// with a payload and -0.0, int limits, a NUL inside a string, an empty and
// a far date, both flags of a duration), nested tuples and lists, and
// fields set by reference. `side` tells the two directions apart.
corvane::Tuple all_values(const char* side);

// ---- the test service --------------------------------------------------------

// Class "test.Echo", service "echo". Methods ("test.Echo.<name>"):
//  - echo: the reply is the request (class name included); status 7.
//  - check: status 1 when the request equals all_values("client"), else 0;
//    the reply is all_values("server").
//  - sleep: sleeps the request's "ms"; status 0.
//  - callback: binds the request's "observer" name and calls its
//    "test.Observer.onMessage" with all_values("server") from inside this
//    handler; the status is that call's (negative: the bind failed, or the
//    int the call raised), the reply is the observer's reply.
//  - callback_later: the same from another thread after "delay_ms",
//    replying at once (status 0); "stats" tells the outcome.
//  - stats: "delivered" (calls so far), "later_status" (outcome of the last
//    callback_later, or kPending while it runs or before the first).
//  - raise: raises the request's "code" as the middleware does;
//    throw: throws an exception that is not an int.
//  - withdraw: unpublishes the echo service; status 0.
//  - shutdown: status 0; shutdown_requested() turns true.
void install_test_service();
bool shutdown_requested();
constexpr int32_t kPending = -2147483647 - 1;
extern const char* const kEchoClass;
extern const char* const kObserverClass;
extern const char* const kObserverMethod;

// Names: "test.Echo:echo@TCPIP:<host>:<port>".
std::string echo_name(int port, const char* host = "127.0.0.1");
std::string address(int port, const char* host = "127.0.0.1");

// Binds `name` until it answers, for at most `ms`.
corvane::AutoRef<corvane::Service> bind_retry(const std::string& name, int ms);
// A bound service, or empty.
corvane::AutoRef<corvane::Service> bind_service(const std::string& name);

// An observer of class kObserverClass whose onMessage runs `handler`.
class Observer {
public:
    using Handler = std::function<int32_t(const corvane::Tuple& request, corvane::Tuple& reply)>;
    // Replaces the handler of every observer (one per process is used).
    static void set_handler(Handler h);
    static void clear_handler();
};
// Registers the observer's call method (once per process).
void install_observer_method();

}  // namespace nettest
