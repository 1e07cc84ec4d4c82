// Linux: posix_spawn with the child's stdout on a pipe and stderr in a file. Win32
// (under Wine): CreateProcess of the Linux program's Unix path, which Wine
// starts natively; it cannot be waited for, so it is told to stop.
#include "sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <fstream>
#  include <sstream>
#  include <poll.h>
#  include <signal.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>
// Handed to posix_spawn so that the child inherits the test's environment, including an LD_PRELOAD
// set there.
extern char** environ;
#endif

namespace simtest {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Binding to port 0 makes the system choose a free port. The acceptor closes on return, so the
// number is not reserved and should be used soon.
int free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0));
    return a.local_endpoint().port();
}

#if defined(_WIN32)

// Zeroed handles mean that no process was created; terminate() and the destructor test hProcess
// for that.
struct SimProcess::Impl {
    PROCESS_INFORMATION pi{};
};

std::string program_dir() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/"));
}

std::string sim_program() {
#if defined(ZEL_LINUX_PEER_DIR)
    // The Linux program by its path on Wine's drive of the root folder.
    std::string p = std::string("Z:") + ZEL_LINUX_PEER_DIR + "/zel-sim";
    // For a peer folder "/b" the result is "Z:\b\zel-sim".
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return program_dir() + "\\zel-sim.exe";
#endif
}

std::unique_ptr<SimProcess> SimProcess::start(const std::string& program, const std::vector<std::string>& args) {
    std::unique_ptr<SimProcess> p(new SimProcess());
    // Set before any return, because the other methods use impl_ without a null check, even after
    // a failed start.
    p->impl_ = new Impl();
    p->port_ = std::to_string(free_port());
    // The program and each argument are quoted, so that spaces in them do not split them.
    std::string line = "\"" + program + "\" --bind 127.0.0.1 --port " + p->port_;
    for (const std::string& a : args) line += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p->impl_->pi)) {
        p->port_.clear();
        return p;
    }
    // Ready once its port accepts connections.
    for (int i = 0; i < 200; ++i) {
        // Up to 200 attempts with 50 ms between them give the simulator about 10 s, plus the time
        // the connects take. Each attempt uses a new socket.
        asio::io_context io;
        asio::ip::tcp::socket s(io);
        asio::error_code ec;
        s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::stoi(p->port_)), ec);
        if (!ec) return p;
        sleep_ms(50);
    }
    // The process may still be running; its handle stays in impl_, and the destructor ends it.
    p->port_.clear();
    return p;
}

SimProcess::~SimProcess() {
    if (impl_ && impl_->pi.hProcess) {
        TerminateProcess(impl_->pi.hProcess, 1);
        CloseHandle(impl_->pi.hProcess);
        CloseHandle(impl_->pi.hThread);
    }
    delete impl_;
}

// Returns -1 even when the process was ended, in line with waitable() being false; SimTest::stop
// expects exactly that pair.
int SimProcess::terminate() {
    if (impl_->pi.hProcess) TerminateProcess(impl_->pi.hProcess, 0);
    return -1;
}
void SimProcess::kill_hard() { terminate(); }
int SimProcess::wait(int) { return -1; }
bool SimProcess::waitable() const { return false; }
std::string SimProcess::errors() const { return ""; }

#else

// A pid of 0 or less means no child was started. Once reaped is set, the pid may belong to another
// process, so it must not be signalled or waited for again.
struct SimProcess::Impl {
    pid_t pid = -1;
    int out = -1;
    bool reaped = false;
    int status = -1;
    std::string errors_path;  // stderr goes to a file: nothing has to drain it
};

std::string program_dir() {
    char path[4096] = {0};
    // readlink adds no terminating zero, so the length comes from its result.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return s.substr(0, s.find_last_of('/'));
}

std::string sim_program() { return program_dir() + "/zel-sim"; }

std::unique_ptr<SimProcess> SimProcess::start(const std::string& program, const std::vector<std::string>& args) {
    std::unique_ptr<SimProcess> p(new SimProcess());
    p->impl_ = new Impl();
    int out[2];
    if (pipe(out) != 0) return p;
    char errors[] = "/tmp/zel-sim-test-stderr-XXXXXX";
    // mkstemp only reserves a unique name here; the child opens the file again by that name.
    const int fd = mkstemp(errors);
    if (fd >= 0) close(fd);
    p->impl_->errors_path = errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_TRUNC, 0600);
    std::vector<std::string> all = {program, "--port", "0"};
    // The loopback default is left out when the test binds elsewhere, so --bind is not given
    // twice.
    if (std::find(args.begin(), args.end(), "--bind") == args.end()) all.insert(all.end(), {"--bind", "127.0.0.1"});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change or grow before the
    // spawn.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawn(&p->impl_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end left open, read would never report the end of the pipe. A
    // simulator that exits at once, as on a bad option, would then cost the full 10 s.
    close(out[1]);
    p->impl_->out = out[0];
    if (rc != 0) {
        // The pid is not to be relied on after a failed spawn; -1 keeps the other methods from
        // signalling or waiting for it.
        p->impl_->pid = -1;
        return p;
    }
    // The ready line, within 10 s.
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd fd{out[0], POLLIN, 0};
        // Short waits let the loop check its deadline even when the child stays silent.
        if (poll(&fd, 1, 100) <= 0) continue;
        char c;
        // Reading single bytes takes nothing beyond the first line. A result of 0 means the child
        // closed its output, usually by ending.
        if (read(out[0], &c, 1) != 1) break;
        if (c == '\n') break;
        line += c;
    }
    // Kept even when it is not the expected line, so that a failed start can show it.
    p->ready_ = line;
    const std::string prefix = "zel-sim: serving on TCPIP:";
    if (line.compare(0, prefix.size(), prefix) == 0) p->port_ = line.substr(line.rfind(':') + 1);
    return p;
}

SimProcess::~SimProcess() {
    if (impl_) {
        if (impl_->pid > 0 && !impl_->reaped) {
            ::kill(impl_->pid, SIGKILL);
            // Collects the killed child, which would otherwise stay a zombie until the test
            // process ends.
            waitpid(impl_->pid, nullptr, 0);
        }
        if (impl_->out >= 0) close(impl_->out);
        if (!impl_->errors_path.empty()) unlink(impl_->errors_path.c_str());
    }
    delete impl_;
}

// Polls every 10 ms and checks at least once, even for 0 ms. The status can be collected from the
// system only once, so it is stored and later calls return the stored value.
int SimProcess::wait(int ms) {
    if (impl_->pid <= 0) return -1;
    if (impl_->reaped) return impl_->status;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        int status = 0;
        if (waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
            impl_->reaped = true;
            // An exit with 2 gives 2; death by SIGKILL, signal 9, gives 137.
            impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return impl_->status;
        }
        sleep_ms(10);
    } while (std::chrono::steady_clock::now() < give_up);
    return -1;
}

// A child already collected is not signalled, and its stored status is returned.
int SimProcess::terminate() {
    if (impl_->pid <= 0) return -1;
    if (!impl_->reaped) ::kill(impl_->pid, SIGTERM);
    return wait(5000);
}

void SimProcess::kill_hard() {
    if (impl_->pid <= 0 || impl_->reaped) return;
    ::kill(impl_->pid, SIGKILL);
    // Collects the child, so a later wait() returns 137 at once.
    wait(5000);
}

// Stays true after the child has ended; false only when none was started.
bool SimProcess::waitable() const { return impl_->pid > 0; }

// Opens the file anew on each call, so it returns all that has been written up to now, also while
// the child runs.
std::string SimProcess::errors() const {
    std::ifstream in(impl_->errors_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#endif

}  // namespace simtest
