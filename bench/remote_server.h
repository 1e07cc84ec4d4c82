// The remote side of the benchmarks, in a process of its own: an analyser
// server that answers from tuples made beforehand, a control service that
// pushes notifications as fast as the transport allows, and a plain echo.
#pragma once

namespace bench {

// Serves until killed: the middleware endpoint on 127.0.0.1:corvane_port
// (services "zel_server" and "control") and the plain sized echo on
// 127.0.0.1:echo_port. Answers non-zero when either cannot be opened.
int serve_remote(int corvane_port, int echo_port);

}  // namespace bench
