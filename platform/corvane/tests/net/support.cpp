/*
 * Gives the network tests a common base: child processes, timing, a tuple of edge values, and the
 * echo service with its observer counterpart. Process, module and thread helpers have a Windows
 * and a Linux form behind the same interface. A request to the echo service passes through a
 * Method wrapper, which counts it and runs a lambda; the callback lambdas then bind an observer by
 * name and call back with all_values("server"). Handlers share state through file-level atomics
 * and one locked handler pointer. The install functions must run in the process that is to answer
 * the calls.
 */
#include "support.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#if defined(_WIN32)
#  include <windows.h>
#  include <tlhelp32.h>
#else
#  include <dirent.h>
#  include <dlfcn.h>
#  include <pthread.h>
#  include <fstream>
#  include <signal.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>
extern char** environ;
#endif

using namespace corvane;

namespace nettest {

const char* const kEchoClass = "test.Echo";
const char* const kObserverClass = "test.Observer";
// Spelled out in full, not built from kObserverClass, so a change of the class name has to be made
// in both.
const char* const kObserverMethod = "test.Observer.onMessage";

// ---- threads -----------------------------------------------------------------

#if defined(_WIN32)

int io_threads() {
    using Fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, once, so the program also loads where kernel32 has no such export;
    // io_threads() then answers -1.
    static Fn get = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!get) return -1;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 te{};
    // Thread32First fails unless the size is filled in beforehand.
    te.dwSize = sizeof te;
    for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te)) {
        // The snapshot lists the threads of the whole system, whatever process id it was asked
        // for.
        if (te.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID);
        // A thread may have ended since the snapshot was taken; it is passed over, not treated as
        // an error.
        if (!h) continue;
        PWSTR name = nullptr;
        if (SUCCEEDED(get(h, &name)) && name) {
            if (std::wcscmp(name, L"corvane-io") == 0) ++n;
            // The description is allocated by the system for the caller, who has to release it.
            LocalFree(name);
        }
        CloseHandle(h);
    }
    CloseHandle(snap);
    return n;
}

#else

int io_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = readdir(dir)) {
        // Skips "." and ".."; the other entries are named after thread ids.
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        // A thread that ended after readdir makes the open or the read fail and is not counted.
        // getline drops the newline that ends comm, so the plain comparison works.
        if (std::getline(comm, name) && name == "corvane-io") ++n;
    }
    closedir(dir);
    return n;
}

#endif

// Returning from main would end the whole process; these calls end just the thread that makes
// them.
void leave_main_thread() {
#if defined(_WIN32)
    ExitThread(0);
#else
    pthread_exit(nullptr);
#endif
}

// Polls every 10 ms. A count of -1 ends the wait at once, since more polling would not help. The
// caller must compare the result with `n`: after a timeout it is simply the last count seen.
int wait_io_threads(int n, int ms) {
    const long long end = now_ms() + ms;
    int seen = io_threads();
    while (seen != n && seen >= 0 && now_ms() < end) {
        sleep_ms(10);
        seen = io_threads();
    }
    return seen;
}

// ---- processes ---------------------------------------------------------------

#if defined(_WIN32)

struct Child::Impl {
    PROCESS_INFORMATION pi{};
    bool waitable = true;
    // Set once the end of the process has been seen, so that kill() does not terminate it again.
    bool done = false;
};

std::unique_ptr<Child> Child::spawn(const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = "\"" + program + "\"";
    // Arguments are quoted but not escaped, so they must hold no quote and not end in a backslash.
    // Program a.exe with argument 80 becomes "a.exe" "80".
    for (const auto& a : args) cmd += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    auto* impl = new Impl();
    // CreateProcess takes a writable, NUL-terminated command line, hence the copy.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &impl->pi)) {
        delete impl;
        return nullptr;
    }
    // Wine starts a Linux program without a process object to wait on.
    DWORD code = 0;
    // The query also succeeds for a process that is still running, so a failure means the handle
    // itself cannot be used, not that the child has yet to end.
    impl->waitable = GetExitCodeProcess(impl->pi.hProcess, &code) != 0;
    return std::unique_ptr<Child>(new Child(impl));
}

bool Child::wait_for(int ms, int* exit_code) {
    if (!impl_->waitable) return false;
    // A timeout and a failed wait both give false. An `ms` of -1 turns into INFINITE in the cast.
    if (WaitForSingleObject(impl_->pi.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(impl_->pi.hProcess, &code);
    impl_->done = true;
    if (exit_code) *exit_code = static_cast<int>(code);
    return true;
}

void Child::kill() {
    // A child that cannot be waited for is left alone, also by the destructor.
    if (!impl_->waitable || impl_->done) return;
    TerminateProcess(impl_->pi.hProcess, 99);
    // Termination is only requested by the call above; the wait, 5 seconds at most, lets the
    // process be gone before the caller goes on.
    WaitForSingleObject(impl_->pi.hProcess, 5000);
    impl_->done = true;
}

bool Child::waitable() const { return impl_->waitable; }

Child::~Child() {
    // Has to come before the handles are closed, as it still uses hProcess.
    kill();
    if (impl_->pi.hProcess) CloseHandle(impl_->pi.hProcess);
    if (impl_->pi.hThread) CloseHandle(impl_->pi.hThread);
    delete impl_;
}

std::string program_path(const std::string& name) {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string self(buf, n);
    // Keeps the directory with its final separator. Without a separator npos + 1 wraps to 0, and
    // the result is the bare file name.
    return self.substr(0, self.find_last_of("\\/") + 1) + name + ".exe";
}

#else

struct Child::Impl {
    pid_t pid = -1;
    // True once the child has been reaped. From then on the pid may belong to another process and
    // must not be signalled or waited for.
    bool done = false;
};

std::unique_ptr<Child> Child::spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The array borrows the strings of `program` and `args`, which outlive the spawn call; the
    // casts only satisfy its signature.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns an error number, not -1, on failure. The child gets the current environment, so a
    // variable set with setenv before the spawn reaches it.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return nullptr;
    auto* impl = new Impl();
    impl->pid = pid;
    return std::unique_ptr<Child>(new Child(impl));
}

bool Child::wait_for(int ms, int* exit_code) {
    // A repeated call after the end answers true without writing `exit_code`; the status is handed
    // out once.
    if (impl_->done) return true;
    const long long end = now_ms() + ms;
    for (;;) {
        int status = 0;
        // With WNOHANG the result is 0 while the child runs, its pid once it has ended, and
        // negative on an error.
        const pid_t r = waitpid(impl_->pid, &status, WNOHANG);
        if (r == impl_->pid) {
            impl_->done = true;
            // A death by signal is reported as a shell does: SIGKILL, 9, gives 137.
            if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        // Tested after waitpid, so an `ms` of 0 still checks the child once.
        if (r < 0 || now_ms() >= end) return false;
        sleep_ms(10);
    }
}

void Child::kill() {
    if (impl_->done) return;
    ::kill(impl_->pid, SIGKILL);
    int status = 0;
    // Blocks until the killed child is reaped; otherwise it would stay behind as a zombie.
    waitpid(impl_->pid, &status, 0);
    impl_->done = true;
}

bool Child::waitable() const { return true; }

Child::~Child() {
    kill();
    delete impl_;
}

std::string program_path(const std::string& name) {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the buffer, so the length comes from its result. On failure the
    // string is empty and the function returns the bare name.
    std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return self.substr(0, self.find_last_of('/') + 1) + name;
}

#endif

void* load_module(const std::string& name) {
#if defined(_WIN32)
    std::string path = program_path(name);
    path = path.substr(0, path.size() - 4) + ".dll";  // program_path names an .exe
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    // RTLD_NOW resolves undefined functions during the load, so a missing one shows here as null
    // and not at a later call.
    void* module = dlopen((program_path(name) + ".so").c_str(), RTLD_NOW);
    if (!module) std::fprintf(stderr, "%s\n", dlerror());
    return module;
#endif
}

void* module_symbol(void* module, const char* symbol) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), symbol));
#else
    return dlsym(module, symbol);
#endif
}

bool unload_module(void* module) {
#if defined(_WIN32)
    return FreeLibrary(static_cast<HMODULE>(module)) != 0;
#else
    // dlclose reports success as 0, the reverse of FreeLibrary.
    return dlclose(module) == 0;
#endif
}

std::string unix_program_path(const std::string& dir, const std::string& name) {
    // Wine by default maps drive Z: to the root directory: "/opt/t" and "srv" give "Z:\opt\t\srv".
    std::string p = "Z:" + dir + "/" + name;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

int free_port() {
    asio::io_context io;
    // Port 0 lets the system choose. The acceptor closes on return, which frees the port for the
    // caller but also for any other process.
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long now_ms() {
    // The steady clock does not jump when the system time is changed, so deadlines computed from
    // it hold.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- values ------------------------------------------------------------------

Tuple all_values(const char* side) {
    // Referents of the fields set by reference: they must outlive every copy.
    static const AString* ref_text = new AString("held by reference");
    static const Tuple* ref_tuple = [] {
        auto* t = new Tuple("test.Referenced");
        t->set_double("x", 0.5);
        return t;
    }();

    Tuple t("test.AllValues");
    t.set_astring("side", side);
    t.set_int("int_min", std::numeric_limits<int32_t>::min());
    t.set_int("int_max", std::numeric_limits<int32_t>::max());
    t.set_int("int_small", -1);
    t.set_int("int_zero", 0);

    t.set_double("neg_zero", -0.0);
    double nan;
    const uint64_t nan_bits = 0x7ff8000000012345ull;  // a quiet NaN with a payload
    // Copies the bits as they are, which keeps the payload.
    std::memcpy(&nan, &nan_bits, sizeof nan);
    t.set_double("nan", nan);
    t.set_double("denormal", std::numeric_limits<double>::denorm_min());
    t.set_double("minus_inf", -std::numeric_limits<double>::infinity());
    t.set_double("third", 1.0 / 3.0);

    t.set_bool("yes", true);
    t.set_bool("no", false);

    // The explicit length keeps what follows the NUL. The six bytes are a, NUL, b, 0xff, 0xc3 and
    // 0xa9; 0xff cannot occur in valid UTF-8.
    t.set_astring("bytes", AString("a\0b\xff\xc3\xa9", 6));
    t.set_astring("empty", AString(""));
    // Longer than 65535, so its length does not fit in 16 bits.
    t.set_astring("long", AString(std::string(70000, 'L')));

    t.set_time_period("period", TimePeriod(1234567890123LL, -5, true));
    t.set_time_period("period_zero", TimePeriod(0, 0, false));
    t.set_time_period("period_limits",
                      TimePeriod(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), false));

    t.set_time_date("date_empty", TimeDate());
    t.set_time_date("date_epoch", TimeDate(0));
    t.set_time_date("date_far", TimeDate(32503680000LL));       // 3000-01-01
    t.set_time_date("date_before", TimeDate(-62135596800LL));  // 0001-01-01

    Tuple innermost("test.Innermost");
    innermost.set_astring("leaf", AString("x"));
    Tuple inner("test.Inner");
    inner.set_int("depth", 2);
    inner.set_tuple("child", innermost);
    t.set_tuple("nested", inner);
    t.set_tuple("anonymous", Tuple());

    List<Tuple> items;
    items.push_back(Tuple());
    Tuple item("test.Item");
    item.set_int("i", 1);
    item.set_list_astring("names", List<AString>{AString("a"), AString("")});
    items.push_back(item);
    t.set_list_tuple("items", items);
    t.set_list_tuple("no_items", List<Tuple>());

    t.set_list_astring("strings", List<AString>{AString("one"), AString(""), AString("th\0ree", 6)});
    t.set_list_astring("no_strings", List<AString>());

    Array<int> counts;
    counts.resize(8192);
    // A xorshift generator with a fixed start value: client and server compute the same 8192
    // numbers, which the "check" method relies on when it compares tuples. The start must not be
    // 0, or every number would be 0.
    uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        counts[i] = static_cast<int>(x);
    }
    counts[0] = std::numeric_limits<int>::min();
    counts[1] = std::numeric_limits<int>::max();
    t.set_array_int("counts", counts);
    t.set_array_int("no_counts", Array<int>());

    t.set_cref_astring("ref_text", *ref_text);
    t.set_cref_tuple("ref_tuple", *ref_tuple);
    return t;
}

// ---- call methods ------------------------------------------------------------

namespace {

// Adapts a std::function to the middleware's call method interface. The service reference is
// ignored, and whatever the function throws passes through invoke.
class Method : public Service::CallMethod {
public:
    using Fn = std::function<int32_t(const Tuple&, Tuple&)>;
    Method(const std::string& cls, const std::string& method, Fn fn)
        : CallMethod(cls.c_str(), method.c_str()), fn_(std::move(fn)) {}
    int32_t invoke(AutoRef<Service>, const Tuple& request, Tuple& reply) override { return fn_(request, reply); }

private:
    Fn fn_;
};

// Atomic because handlers write these while other threads may read them: the server's main loop
// polls g_shutdown, and a detached thread stores g_later_status.
std::atomic<bool> g_shutdown{false};
std::atomic<long> g_delivered{0};
std::atomic<int32_t> g_later_status{kPending};

// Binds `observer` and delivers all_values("server") to it.
int32_t call_observer(const std::string& observer, Tuple& reply) {
    AutoRef<Service> obs = bind_service(observer);
    if (!obs) return -2000;
    try {
        Tuple got;
        const int32_t status = obs->call(kObserverMethod, all_values("server"), got);
        // Assigned only after the call has returned, so a raised code leaves the caller's reply as
        // it was.
        reply = got;
        return status;
    } catch (int code) {
        return code;
    }
}

void method(const char* name, Method::Fn fn) {
    new Method(kEchoClass, std::string(kEchoClass) + "." + name, [fn](const Tuple& req, Tuple& rep) {
        // Counted before the handler runs, so calls that throw are included, and a "stats" call
        // counts itself.
        ++g_delivered;
        return fn(req, rep);
    });  // registered for the life of the process
}

std::mutex g_handler_lock;
Observer::Handler* g_handler = nullptr;

}  // namespace

void install_test_service() {
    static bool installed = false;  // call methods and the service live as long as the process
    if (installed) return;
    installed = true;
    method("echo", [](const Tuple& req, Tuple& rep) {
        // The assignment carries the class name over as well; status 7 is what syscall_client.cpp
        // expects of each call.
        rep = req;
        return 7;
    });
    method("keep", [](const Tuple& req, Tuple& rep) {
        // Keeps every request and answers with the one kept "back" calls
        // before: what the endpoint read stays as it came.
        static auto* kept = new std::vector<Tuple>();  // as long as the process
        kept->push_back(req);
        // The push above makes the size at least 1, so size - 1 cannot wrap. With 3 kept, back 1
        // picks index 1 and back 10 is cut to 2, index 0. A negative value becomes huge in the
        // cast and also picks the oldest.
        const std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(req.get_int("back", 0)), kept->size() - 1);
        rep = (*kept)[kept->size() - 1 - back];
        return 0;
    });
    method("check", [](const Tuple& req, Tuple& rep) {
        Tuple got(req);
        got.set_class_name(Symbol("test.AllValues"));  // the call named the method
        rep = all_values("server");
        return got == all_values("client") ? 1 : 0;
    });
    method("sleep", [](const Tuple& req, Tuple&) {
        sleep_ms(req.get_int("ms", 0));
        return 0;
    });
    method("callback", [](const Tuple& req, Tuple& rep) {
        AString observer;
        req.get_astring("observer", observer);
        return call_observer(observer.str(), rep);
    });
    method("callback_later", [](const Tuple& req, Tuple&) {
        AString observer;
        req.get_astring("observer", observer);
        const int delay = req.get_int("delay_ms", 0);
        // Reset before the thread starts and the reply goes out, so that a later "stats" does not
        // take the outcome of the previous callback for this one.
        g_later_status = kPending;
        // Captures copies, because the handler returns, and its request may be gone, before the
        // delay is over.
        std::thread([observer, delay] {
            sleep_ms(delay);
            Tuple reply;
            g_later_status = call_observer(observer.str(), reply);
        }).detach();
        return 0;
    });
    method("stats", [](const Tuple&, Tuple& rep) {
        rep.set_int("delivered", static_cast<int32_t>(g_delivered.load()));
        rep.set_int("later_status", g_later_status.load());
        return 0;
    });
    // The return type is written out because a body without a return statement would be deduced as
    // void, which does not convert to Fn.
    method("raise", [](const Tuple& req, Tuple&) -> int32_t { corvane::raise(req.get_int("code", 0)); });
    method("throw", [](const Tuple&, Tuple&) -> int32_t { throw std::runtime_error("not a middleware failure"); });
    method("withdraw", [](const Tuple&, Tuple&) {
        ServiceManager* m = ServiceManager::auto_create();
        return m->unpublish(m->find(kEchoClass, "echo").get()) ? 0 : -1;
    });
    method("shutdown", [](const Tuple&, Tuple&) {
        // Only sets the flag. The server's main loop sees it within about 20 ms and then waits a
        // little more, so this call can still be answered.
        g_shutdown = true;
        return 0;
    });

    // Comes after the methods are registered, so whoever finds the service finds its methods too.
    auto* echo = new Service(kEchoClass);  // published for the life of the process
    echo->set_name("echo");
    echo->publish(ServiceManager::auto_create());
}

bool shutdown_requested() { return g_shutdown.load(); }

std::string address(int port, const char* host) { return std::string("TCPIP:") + host + ":" + std::to_string(port); }

std::string echo_name(int port, const char* host) {
    return std::string(kEchoClass) + ":echo@" + address(port, host);
}

AutoRef<Service> bind_service(const std::string& name) {
    AutoRefBase ref = Service::bind(name.c_str());
    AutoRef<Service> s;
    // Gives null, and so an empty result, when the bound object is not a Service.
    s.set(dynamic_cast<Service*>(ref.get_()));
    return s;
}

AutoRef<Service> bind_retry(const std::string& name, int ms) {
    const long long end = now_ms() + ms;
    for (;;) {
        AutoRef<Service> s = bind_service(name);
        // Checked after the attempt: there is at least one bind even with an `ms` of 0, and a slow
        // one can run past the limit.
        if (s || now_ms() >= end) return s;
        sleep_ms(50);
    }
}

void Observer::set_handler(Handler h) {
    std::lock_guard<std::mutex> g(g_handler_lock);
    // A call in progress is not affected, since it runs its own copy of the handler.
    delete g_handler;
    g_handler = new Handler(std::move(h));
}

void Observer::clear_handler() {
    std::lock_guard<std::mutex> g(g_handler_lock);
    delete g_handler;
    // Without this the next set_handler or clear_handler would delete the same object again.
    g_handler = nullptr;
}

void install_observer_method() {
    // The initializer of a local static runs once, even when several threads arrive together.
    static bool done = [] {
        new Method(kObserverClass, kObserverMethod, [](const Tuple& req, Tuple& rep) {
            Observer::Handler h;
            {
                std::lock_guard<std::mutex> g(g_handler_lock);
                // Copied under the lock but called outside it, so a handler may itself set or
                // clear the handler without locking the mutex twice. A copy can therefore still be
                // running after clear_handler has returned.
                if (g_handler) h = *g_handler;
            }
            return h ? h(req, rep) : -1;
        });
        return true;
    }();
    (void)done;
}

}  // namespace nettest
