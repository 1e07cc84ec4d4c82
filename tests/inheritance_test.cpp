// A program that the host starts while the observer is registered (.NET's
// Process.Start with redirected streams inherits every inheritable handle)
// must not take the library's sockets with it: holding the observer's
// listening socket, it would keep the port taken after unregistering, and
// the next registration would fail for as long as the child lives.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <cerrno>
#  include <csignal>
#  include <fcntl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include "fixture.h"
#include "observer_port.h"
#include "zel_dotnet.h"

using rig::Path;

namespace {

// A child process that inherits the handles of this one and lives until
// it is ended.
class InheritingChild {
public:
    InheritingChild() {
#if defined(_WIN32)
        // The rig's scripted server, built beside this test, on a port of
        // its own: it runs until it is ended.
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program(self);
        program = program.substr(0, program.find_last_of("\\/") + 1) + "zel_test_server.exe";
        std::string line = "\"" + program + "\" " + std::to_string(rig::free_observer_port());
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started_ = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE /* inherit handles */, 0,
                                  nullptr, nullptr, &si, &pi_) != 0;
#else
        // Until the child has called exec it holds every descriptor: the
        // test goes on once it has, which closes the pipe's end it holds.
        int exec_seen[2];
        if (pipe2(exec_seen, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(exec_seen[1]);
        char byte;
        while (pid_ > 0 && read(exec_seen[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(exec_seen[0]);
        started_ = pid_ > 0;
#endif
    }
    ~InheritingChild() {
#if defined(_WIN32)
        if (!started_) return;
        TerminateProcess(pi_.hProcess, 0);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
#else
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
#endif
    }
    bool started() const { return started_; }

private:
    bool started_ = false;
#if defined(_WIN32)
    PROCESS_INFORMATION pi_{};
#else
    pid_t pid_ = -1;
#endif
};

class InheritedHandles : public rig::ServerFixture {};

}  // namespace

TEST_F(InheritedHandles, AChildOfTheHostDoesNotKeepTheObserversPortAfterUnregistering) {
    connect(Path::Remote);  // a connection of the library's own, too
    const int port = rig::free_observer_port();
    ASSERT_NE(port, 0);
    const std::string text = rig::port_text_for(port);
    ASSERT_EQ(zel_registerObserver("127.0.0.1", text.c_str(), nullptr, nullptr, nullptr), 0);

    InheritingChild child;
    ASSERT_TRUE(child.started());
    EXPECT_EQ(zel_unregisterObserver(), 0);
    EXPECT_EQ(zel_registerObserver("127.0.0.1", text.c_str(), nullptr, nullptr, nullptr), 0)
        << "the child holds the observer's port";
    EXPECT_EQ(zel_unregisterObserver(), 0);
    // The library's connection to the server still works while the child lives.
    EXPECT_EQ(zel_registerObserver("127.0.0.1", text.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zel_unregisterObserver(), 0);
}
