// The fixture of the transport tests, and a raw TCP peer for sending what
// no proxy would send.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "corvane/net.h"
#include "frames.h"
#include "support.h"

namespace nettest {

// A TCP peer driven by the test; every wait is bounded.
class Raw {
public:
    Raw();
    ~Raw();
    // Connects to `to`:port, from the local address `from` when given.
    bool connect(int port, const char* from = nullptr, const char* to = "127.0.0.1");
    bool send(const Bytes& bytes);
    enum class End { Data, Closed, Timeout };
    // One frame's payload, within `ms`.
    End read_frame(Bytes& payload, int ms);
    // What happens next within `ms`: data, the peer closing, or nothing.
    End next(int ms);
    void close();

private:
    bool run(int ms, const bool& done);
    asio::io_context io_;
    asio::ip::tcp::socket sock_;
};

// The reply of a call frame sent by a Raw peer.
struct RawReply {
    Raw::End end;
    Message message;
};
RawReply raw_call(Raw& peer, const std::string& cls, const std::string& svc, const corvane::Tuple& request,
                  int ms = 5000);

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the test server (a process of its own) on a port of its own
    // and waits until it accepts connections.
    void start_server(const std::vector<std::string>& extra = {}, int port = 0);
    // The test server, bound; fails the test when the bind does not answer.
    corvane::AutoRef<corvane::Service> bind_server();
    // Opens an endpoint, closed again by TearDown.
    bool open(const std::string& address);
    // Opens an endpoint at `host` on a port of its own and publishes the
    // observer there; answers the port.
    int open_observer(const char* host = "127.0.0.1");
    static std::string observer_name(int port, const char* host = "127.0.0.1");
    // Calls `method` of the test service through `proxy`; the int it
    // raises, as the status.
    static int32_t call(corvane::AutoRef<corvane::Service>& proxy, const char* method, const corvane::Tuple& request,
                        corvane::Tuple& reply);

    corvane::ServiceManager* manager_ = nullptr;
    std::unique_ptr<Child> server_;
    int server_port_ = 0;
    corvane::AutoRef<corvane::Service> observer_;
    std::vector<std::string> endpoints_;
};

}  // namespace nettest
