// The gRPC anchor's server and client (see grpc_anchor.h), over the generic
// API with ByteBuffer payloads: no generated code, no serialisation beyond
// gRPC's own framing.
#include "grpc_anchor.h"

#include <map>
#include <mutex>
#include <vector>

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

namespace bench {

namespace {

// Runs an echo whose request names the reply size it wants, and a blocking client for it. The
// client sends a payload made by bytes() and waits on its own completion queue; on the server a
// Call reactor per RPC reads one message, decodes the size and writes an answer from the shared
// Answers cache. Both sides keep built payloads, so repeated calls of the same sizes skip filling
// them.
constexpr const char* kMethod = "/bench.Echo/Call";

// Sizes below 4 are raised to 4 to hold `ask`, big-endian: 4096 is written as 0, 0, 16, 0.
grpc::ByteBuffer bytes(std::size_t n, std::uint32_t ask) {
    std::vector<std::uint8_t> b(n < 4 ? 4 : n, 0x5a);
    b[0] = static_cast<std::uint8_t>(ask >> 24);
    b[1] = static_cast<std::uint8_t>(ask >> 16);
    b[2] = static_cast<std::uint8_t>(ask >> 8);
    b[3] = static_cast<std::uint8_t>(ask);
    grpc::Slice slice(b.data(), b.size());
    return grpc::ByteBuffer(&slice, 1);
}

// Answers made once per size and shared (a ByteBuffer copy shares slices).
class Answers {
public:
    grpc::ByteBuffer get(std::uint32_t size) {
        // Reactors can run on several gRPC threads at once, so lookup, insertion and the returned
        // copy share the lock.
        std::lock_guard<std::mutex> g(m_);
        auto it = made_.find(size);
        if (it == made_.end()) it = made_.emplace(size, bytes(size, 0)).first;
        return it->second;
    }

private:
    std::mutex m_;
    std::map<std::uint32_t, grpc::ByteBuffer> made_;
};

class Echo final : public grpc::CallbackGenericService {
public:
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext*) override {
        return new Call(answers_);
    }

private:
    class Call final : public grpc::ServerGenericBidiReactor {
    public:
        explicit Call(Answers& answers) : answers_(answers) { StartRead(&request_); }
        void OnReadDone(bool ok) override {
            // No message arrived, so the call ends without a reply.
            if (!ok) return Finish(grpc::Status::OK);
            grpc::Slice whole;
            std::uint32_t ask = 0;
            // A payload may arrive in several slices; joining them makes the first four bytes
            // contiguous. A shorter message leaves the size at 0.
            if (request_.DumpToSingleSlice(&whole).ok() && whole.size() >= 4) {
                const std::uint8_t* p = whole.begin();
                ask = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            }
            // The write finishes after this method returns, so the reply has to live in the
            // reactor, not on the stack.
            reply_ = answers_.get(ask);
            StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
        }
        // gRPC calls this last, so the reactor that CreateReactor allocated can free itself here.
        void OnDone() override { delete this; }

    private:
        Answers& answers_;
        grpc::ByteBuffer request_, reply_;
    };

    Answers answers_;
};

}  // namespace

int serve_grpc(int port) {
    Echo echo;
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &bound);
    builder.RegisterCallbackGenericService(&echo);
    // 64 MiB each way; gRPC's default receive limit is 4 MiB.
    builder.SetMaxReceiveMessageSize(64 << 20);
    builder.SetMaxSendMessageSize(64 << 20);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || bound == 0) return 3;
    server->Wait();
    return 0;
}

struct GrpcClient::Impl {
    explicit Impl(int port)
        : stub(grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials())) {}
    grpc::GenericStub stub;
    grpc::CompletionQueue cq;
    std::map<std::pair<std::size_t, std::uint32_t>, grpc::ByteBuffer> requests;
};

GrpcClient::GrpcClient(int port) : impl_(new Impl(port)) {}
GrpcClient::~GrpcClient() {
    // gRPC requires a queue to be shut down and drained, until Next returns false, before it is
    // destroyed.
    impl_->cq.Shutdown();
    void* tag;
    bool ok;
    while (impl_->cq.Next(&tag, &ok)) {
    }
}

bool GrpcClient::call(std::size_t request_bytes, std::uint32_t reply_bytes) {
    auto key = std::make_pair(request_bytes, reply_bytes);
    auto it = impl_->requests.find(key);
    // Keyed by both sizes, because the reply size is written inside the request.
    if (it == impl_->requests.end()) it = impl_->requests.emplace(key, bytes(request_bytes, reply_bytes)).first;
    grpc::ClientContext context;
    grpc::ByteBuffer reply;
    grpc::Status status;
    auto rpc = impl_->stub.PrepareUnaryCall(&context, kMethod, it->second, &impl_->cq);
    rpc->StartCall();
    // Context, reply and status are locals that gRPC uses until this tag comes back, so Next must
    // return before they go out of scope.
    rpc->Finish(&reply, &status, reinterpret_cast<void*>(1));
    void* tag = nullptr;
    bool ok = false;
    if (!impl_->cq.Next(&tag, &ok) || !ok || tag != reinterpret_cast<void*>(1)) return false;
    return status.ok() && reply.Length() == reply_bytes;
}

}  // namespace bench
