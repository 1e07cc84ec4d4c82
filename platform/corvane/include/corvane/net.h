// The network transport of corvane: its limits, its time-outs and the rule
// that decides who may call this process's endpoints.
//
// Names that no in-process service answers are bound over TCP: binding
// "<class>:<service>@TCPIP:<host>:<port>" connects to <host>:<port> and asks
// the endpoint there whether it publishes that service. Calls on the proxy
// it returns travel as frames (docs/wire-format.md) and wait for the reply.
// A call that fails on the way (lost connection, time-out, malformed reply)
// raises error::ConnectionLost, error::Timeout or error::MalformedMessage,
// and the proxy's next call connects again, once, before it sends.
//
// Incoming calls are delivered on the middleware's I/O thread, one at a time
// for the whole process: while a handler runs, no other call is delivered.
// A handler may close endpoints, bind and call other services; a call it
// makes to a peer that is itself waiting for this handler's reply waits
// until the call time-out. The I/O thread runs while an endpoint is open:
// it ends by itself after the last one closes, and the next open starts it.
//
// Who may call. An endpoint delivers calls only from the network addresses
// of the hosts that this process has bound a service on (the address the
// proxy connected to and, for a host name, every address the name resolved
// to). Any other peer is disconnected before anything it sent is delivered.
// A server that calls back from another of its addresses than the one this
// process bound is refused, and so is a peer reaching a 0.0.0.0 endpoint
// from outside before this process has bound anything there. A server
// process that must serve any peer says so with
// ServiceManager::serve_any_peer(true); the client library never does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/errors.h"
#include "corvane/export.h"
#include "corvane/net_limits.h"

namespace corvane {
namespace error {

// Returned by a remote call or bind (status): the endpoint publishes no
// service of that class and service name.
constexpr int32_t NoSuchService = -1014;
// Raised by a remote call: the remote handler failed with an exception that
// is not a middleware failure code (those travel back as they were raised).
constexpr int32_t RemoteFailure = -1015;

}  // namespace error

namespace net {

// Largest frame payload, in bytes, in either direction.
constexpr std::uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;
// Deepest nesting of tuples in a frame; the request or reply tuple itself
// is level 1.
constexpr int kMaxNesting = 32;
// Most fields in one tuple.
constexpr std::size_t kMaxFields = 1024;

// Default time-outs, in milliseconds.
// Bind: connecting and the endpoint's answer that it publishes the service.
constexpr int kBindTimeoutMs = 3000;
// Call: from the first byte of the request sent to the last of the reply.
constexpr int kCallTimeoutMs = 10000;
// Frame: an endpoint receives a frame whole within this time of its first
// byte, and sends a reply within it; a peer that stalls is disconnected.
constexpr int kFrameTimeoutMs = 10000;

struct Timeouts {
    int bind_ms = kBindTimeoutMs;
    int call_ms = kCallTimeoutMs;
    int frame_ms = kFrameTimeoutMs;
};

// Process-wide; a value of 0 or less restores that default. Applies to
// binds, calls and frames that start afterwards.
CORVANE_API void set_timeouts(const Timeouts& t);
CORVANE_API Timeouts timeouts();

// How the answer to the incoming call being handled goes back: as usual, not
// at all (the connection is closed instead), or as a frame that does not
// decode. A handler asks for it while it runs, on the thread that delivers
// it; it applies to that one call. A server that simulates faults for its
// clients' tests uses it; calls in the same process ignore it.
enum class ReplyFault : int { None = 0, Drop = 1, Malformed = 2 };
CORVANE_API void set_reply_fault(ReplyFault fault) noexcept;

// The network address of the peer whose call this thread is delivering, as
// numeric text ("192.0.2.7", "2001:db8::1"; an IPv4 peer of an IPv6
// endpoint as its IPv4 address), so that a handler can tell who calls it.
// Empty outside the delivery of a remote call: on other threads, and for
// calls within the process. The text stays valid until the handler returns.
CORVANE_API const char* calling_peer() noexcept;

}  // namespace net
}  // namespace corvane
