// The gRPC anchor: a unary call of gRPC's generic API, with byte payloads of
// the sizes the library's own exchange carries, beside the library's remote
// call in one run. Built only when the bench preset finds grpc++ (Debian's
// libgrpc++-dev); never part of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

// Serves "/bench.Echo/Call" on 127.0.0.1:port until killed: each request's
// first four bytes (big-endian) give the size of the answer. Answers
// non-zero when the port cannot be had.
int serve_grpc(int port);

// One channel to that server, its calls made one at a time on the calling
// thread (a completion queue of its own, waited on by the caller).
class GrpcClient {
public:
    explicit GrpcClient(int port);
    ~GrpcClient();
    // A request of `request_bytes` asking for `reply_bytes`; false when the
    // call failed or the answer had another size.
    bool call(std::size_t request_bytes, std::uint32_t reply_bytes);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
