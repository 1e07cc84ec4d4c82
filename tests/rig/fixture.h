// A test fixture with both kinds of server, published as "zel_server" on an
// endpoint of this process, so that zel_connect("127.0.0.1", port()) binds
// whichever is published: the scripted server (the library takes its remote
// path) or the in-process ZELServer (the direct path).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "local_server.h"
#include "scripted_server.h"

namespace rig {

enum class Path { Remote, InProcess };
std::string path_name(const ::testing::TestParamInfo<Path>& info);

// The port of this process's endpoint on 127.0.0.1, opened on first use.
int port();
std::string port_text();

// What a server received, on either path: the operation and its arguments
// under the names of the remote request's fields (class name empty).
struct Seen {
    std::string operation;
    corvane::Tuple arguments;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes the server of `path` and binds it with zel_connect.
    void connect(Path path);
    // Publishes the server of `path` without binding it.
    void publish(Path path);

    // Scripts `operation`'s status on both servers.
    void answer(const std::string& operation, int32_t status);
    // Makes both servers answer `operation` with `status` and the output
    // `value`: the remote reply carries it as `field`, the in-process server
    // splices its fields into the caller's output tuple (or appends the list
    // to the caller's list).
    void reply(const std::string& operation, const char* field, const corvane::Tuple& value, int32_t status);
    void reply_list(const std::string& operation, const char* field, const corvane::List<corvane::Tuple>& value,
                    int32_t status);

    // What the server of `path` has received so far.
    std::vector<Seen> seen(Path path) const;
    // Calls received by either server.
    std::size_t calls_received() const;

    corvane::AutoRef<ScriptedServer> scripted_;
    corvane::AutoRef<LocalServer> local_;
};

}  // namespace rig
