// What the fuzz targets share: a failed expectation ends the run as a
// crash that libFuzzer (or the replay) reports, loopback ports found free
// at run time, and a server in a process of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Prints `what` and aborts when `ok` is false.
void require(bool ok, const char* what);

// A port on which this process's service manager now listens on
// 127.0.0.1 (the endpoint stays open), trying ports spread by process.
int open_loopback_endpoint();

// A TCP port that nothing listened on a moment ago.
int free_port();

// Starts a child process that serves a "zel_server" answering every request
// with status 0 on a loopback endpoint, and answers that endpoint's port.
// The child ends with this process. Call it before anything starts the
// middleware here (the fork must not copy its threads).
int start_server_process();

}  // namespace fuzz
