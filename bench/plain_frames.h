// Frames over plain blocking sockets (a 4-byte big-endian length, then the
// payload), for the floors that the middleware's exchanges are timed
// against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <asio/ip/tcp.hpp>

namespace bench {

using asio::ip::tcp;

// Blocking steps on a socket in non-blocking mode, each wait a poll (as
// the middleware's client waits on Windows). False when the peer closed or failed.
bool write_all(tcp::socket& s, const std::uint8_t* p, std::size_t n);

// Reads one whole frame, its header included, into `frame` (resized only
// to grow), with as few reads as the middleware's client makes; answers the
// payload size (from frame.data() + 4), or 0 when the peer closed or sent
// more than the frame. Peers here send a frame and wait for its answer.
// `wait_first`: a wait before the first read, as a client makes on a
// non-blocking socket; without it, on a blocking socket, the plain pattern
// (the middleware's client's on Linux): reads alone.
std::size_t read_frame(tcp::socket& s, std::vector<std::uint8_t>& frame, bool wait_first = true);

// A frame of `payload_bytes` whose first four payload bytes ask the echo
// server for a reply payload of `reply_bytes`.
std::vector<std::uint8_t> sized_frame(std::size_t payload_bytes, std::uint32_t reply_bytes);

// Answers each frame on every accepted connection with a frame of the size
// that its first four payload bytes ask for, from a thread of its own with
// blocking reads. Runs until the process ends.
void serve_sized_echo(tcp::acceptor& acceptor);

// Answers each frame on every accepted connection with `ack`. Runs until
// the process ends.
void serve_acknowledged(tcp::acceptor& acceptor, std::vector<std::uint8_t> ack);

// A free loopback port (0 when none could be had).
int free_port();

}  // namespace bench
