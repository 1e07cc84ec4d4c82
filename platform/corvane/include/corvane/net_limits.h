// The limits an endpoint holds its peers to, so that no peer (or crowd of
// peers) can exhaust the process: connections per endpoint, the time a
// connection may stay idle, and the bytes held for frames in flight. A peer
// over a limit is closed, with one line to the middleware's log; the other
// peers are served on. docs/wire-format.md describes them for peers.
#pragma once

#include <cstddef>

#include "corvane/export.h"

namespace corvane {
namespace net {

// Connections one endpoint keeps open. One more arrival closes the
// connection that has been quiet longest (idle, or inside a frame it began
// longest ago), among those that never had a frame answered first; when
// every connection is busy with a call, the newcomer.
constexpr int kMaxConnections = 256;
// A connection with no frame begun for this long is closed (a frame begun
// must end within the frame time-out instead).
constexpr int kIdleTimeoutMs = 60000;
// Bytes all endpoints of the process hold, together, beyond each
// connection's first 16 KiB: frames being received and replies being sent.
// A connection whose frame would need more is closed. Each connection holds
// at most one frame (16 MiB and its header) and one reply of its own.
constexpr std::size_t kMaxBytesInFlight = 64u * 1024u * 1024u;

struct Limits {
    int connections = kMaxConnections;
    int idle_ms = kIdleTimeoutMs;
    std::size_t bytes_in_flight = kMaxBytesInFlight;
};

// Process-wide; a value of 0 or less restores that default. Applies to
// connections accepted, and buffers grown, afterwards.
CORVANE_API void set_limits(const Limits& l);
CORVANE_API Limits limits();

// Where the middleware's log lines go: one line a call, without its end of
// line, for example "corvane: TCPIP:0.0.0.0:5000: 127.0.0.1 closed: idle
// for 60 s". The sink runs on the I/O thread and must not throw. Null
// restores the default, stderr. At most 20 lines a second are passed on;
// the next line passed says how many were left out.
using LogSink = void (*)(const char* line);
CORVANE_API void set_log_sink(LogSink sink) noexcept;

}  // namespace net
}  // namespace corvane
