// The remote server. Nothing here records what it receives: each answer is
// a reference to a tuple made before the first call, so that the server's
// own cost stays out of the figures.
//
// "bench.Control.push" (fields "target": a service name to bind, "kind",
// "channels", "count", "plain_port") calls the target's onMessage `count`
// times with the message of that kind, each call waiting for its reply;
// with a non-zero "plain_port" it sends the same call frames over a plain
// socket to 127.0.0.1:plain_port instead, each waiting for a short
// acknowledgement. The reply's "elapsed_ns" is the time the pushes took.
#include "remote_server.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "codec.h"
#include "payloads.h"
#include "plain_frames.h"

namespace bench {

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

// The analyser server: getMeasure answers a measure of `id` channels,
// every other operation answers 0.
class Server : public Service {
public:
    Server() : Service("com.sarvel.zel.ZELServer") { set_name("zel_server"); }

    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple&) override {
        static const Symbol kGetMeasure("com.sarvel.zel.ZELServer.getMeasure");
        if (request.class_name() != kGetMeasure) return 0;
        const int32_t id = request.get_int("id", 0);
        auto it = measures_.find(id);
        if (it == measures_.end()) it = measures_.emplace(id, measure(static_cast<std::size_t>(id))).first;
        reply.set_cref_tuple("measure", it->second);
        return 1;
    }
    using Service::do_call;

private:
    std::map<int32_t, Tuple> measures_;  // I/O thread only
};

class Control : public Service {
public:
    Control() : Service(kControlClass) { set_name(kControlName); }

    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple&) override {
        AString target, kind;
        request.get_astring("target", target);
        request.get_astring("kind", kind);
        const std::size_t channels = static_cast<std::size_t>(request.get_int("channels", 0));
        const int32_t count = request.get_int("count", 0);
        const int32_t plain_port = request.get_int("plain_port", 0);

        const std::string& name = target.str();
        const std::size_t colon = name.find(':');
        const std::string cls = name.substr(0, colon);
        const std::string service = name.substr(colon + 1, name.find('@') - colon - 1);
        const std::string method = cls + ".onMessage";
        Tuple call(method.c_str());
        call.set_tuple("message", message(kind.str(), channels));

        int32_t failures = 0;
        Clock::duration elapsed{};
        if (plain_port != 0) {
            elapsed = push_plain(plain_port, cls, service, call, count, failures);
        } else {
            AutoRef<Service>& proxy = proxies_[name];
            if (!proxy) proxy = AutoRef<Service>(dynamic_cast<Service*>(Service::bind(name.c_str()).get_()));
            if (!proxy) return -1;
            Tuple answer;
            const Clock::time_point t0 = Clock::now();
            for (int32_t i = 0; i < count; ++i) {
                answer.clear();
                if (proxy->call(call, answer) != 1) ++failures;
            }
            elapsed = Clock::now() - t0;
        }
        reply.set_double("elapsed_ns", std::chrono::duration<double, std::nano>(elapsed).count());
        reply.set_int("failures", failures);
        return 0;
    }
    using Service::do_call;

private:
    // The call frames the middleware would send, each answered by a short
    // acknowledgement frame.
    Clock::duration push_plain(int port, const std::string& cls, const std::string& service, const Tuple& call,
                               int32_t count, int32_t& failures) {
        if (!plain_ || plain_port_ != port) {
            plain_ = std::make_unique<tcp::socket>(io_);
            plain_->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
            plain_->set_option(tcp::no_delay(true));
            plain_->non_blocking(true);
            plain_port_ = port;
        }
        std::vector<std::uint8_t> frame, ack;
        net::encode_call(frame, 1, cls, service, call, Tuple(), Tuple());
        const Clock::time_point t0 = Clock::now();
        for (int32_t i = 0; i < count; ++i) {
            write_all(*plain_, frame.data(), frame.size());
            if (read_frame(*plain_, ack) == 0) ++failures;
        }
        return Clock::now() - t0;
    }

    std::map<std::string, AutoRef<Service>> proxies_;
    asio::io_context io_;
    std::unique_ptr<tcp::socket> plain_;
    int plain_port_ = 0;
};

}  // namespace

int serve_remote(int corvane_port, int echo_port) {
    corvane::init();
    ServiceManager* m = ServiceManager::auto_create();
    m->serve_any_peer(true);
    (new Server())->publish(m);
    (new Control())->publish(m);
    if (!m->open_endpoint(("TCPIP:127.0.0.1:" + std::to_string(corvane_port)).c_str())) return 3;
    asio::io_context io;
    tcp::acceptor echo(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(echo_port)));
    serve_sized_echo(echo);
    return 0;
}

}  // namespace bench
