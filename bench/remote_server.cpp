// The remote server. Nothing here records what it receives: each answer is
// a reference to a tuple made before the first call, so that the server's
// own cost stays out of the figures.
//
// "bench.Control.push" (fields "target": a service name to bind, "kind",
// "channels", "count", "plain_port") calls the target's onMessage `count`
// times with the message of that kind, each call waiting for its reply;
// with a non-zero "plain_port" it sends the same call frames over a plain
// socket to 127.0.0.1:plain_port instead, each waiting for a short
// acknowledgement. With "other_target" (and "other_plain_port") it pushes
// to both in turn, one message each. The reply's "elapsed_ns" and
// "other_elapsed_ns" are the time the pushes of each took.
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
// getLastMeasures `count` summaries, getZELConfiguration the first
// configuration set, every other operation answers 0.
class Server : public Service {
public:
    Server() : Service("com.sarvel.zel.ZELServer") { set_name("zel_server"); }

    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple&) override {
        static const Symbol kGetMeasure("com.sarvel.zel.ZELServer.getMeasure");
        static const Symbol kGetLastMeasures("com.sarvel.zel.ZELServer.getLastMeasures");
        if (request.class_name() == kGetLastMeasures) {
            // A list has no reference form: each answer copies the list made
            // once, which shares its elements (its cost is measured apart,
            // see zel_bench).
            const int32_t count = request.get_int("count", 0);
            auto it = summaries_.find(count);
            if (it == summaries_.end()) it = summaries_.emplace(count, summaries(count)).first;
            reply.set_list_tuple("measures", it->second);
            return 1;
        }
        static const Symbol kGetConfiguration("com.sarvel.zel.ZELServer.getZELConfiguration");
        static const Symbol kSetConfiguration("com.sarvel.zel.ZELServer.setZELConfiguration");
        if (request.class_name() == kGetConfiguration) {
            reply.set_cref_tuple("configuration", configuration_);
            return 0;
        }
        if (request.class_name() == kSetConfiguration) {
            // The first configuration written is kept and answered from then
            // on; later ones are decoded and accepted, not copied.
            if (configuration_.field_count() == 0) request.get_tuple("configuration", configuration_);
            return 0;
        }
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
    std::map<int32_t, List<Tuple>> summaries_;
    Tuple configuration_;
};

class Control : public Service {
public:
    Control() : Service(kControlClass) { set_name(kControlName); }

    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple&) override {
        AString kind;
        request.get_astring("kind", kind);
        const std::size_t channels = static_cast<std::size_t>(request.get_int("channels", 0));
        const int32_t count = request.get_int("count", 0);
        const Tuple payload = message(kind.str(), channels);
        Way a, b;
        if (!prepare(request, "target", "plain_port", payload, a)) return -1;
        const bool pair = request.has("other_target");
        if (pair && !prepare(request, "other_target", "other_plain_port", payload, b)) return -1;

        // One message each way in turn, the order swapped every time, so
        // that what the machine does meanwhile weighs on both alike.
        int32_t failures = 0;
        Clock::duration elapsed{}, other_elapsed{};
        for (int32_t i = 0; i < count; ++i) {
            if (!pair || i % 2 == 0) {
                failures += push_one(a, elapsed) ? 0 : 1;
                if (pair) failures += push_one(b, other_elapsed) ? 0 : 1;
            } else {
                failures += push_one(b, other_elapsed) ? 0 : 1;
                failures += push_one(a, elapsed) ? 0 : 1;
            }
        }
        reply.set_double("elapsed_ns", std::chrono::duration<double, std::nano>(elapsed).count());
        reply.set_double("other_elapsed_ns", std::chrono::duration<double, std::nano>(other_elapsed).count());
        reply.set_int("failures", failures);
        return 0;
    }
    using Service::do_call;

private:
    // One way to push: through the middleware to a bound service, or the
    // same call frames over a plain socket, each answered by a short
    // acknowledgement frame.
    struct Way {
        Service* proxy = nullptr;
        tcp::socket* plain = nullptr;
        Tuple call;
        Tuple answer;
        std::vector<std::uint8_t> frame, ack;
    };

    bool prepare(const Tuple& request, const char* target_field, const char* port_field, const Tuple& payload,
                 Way& way) {
        AString target;
        request.get_astring(target_field, target);
        const std::string& name = target.str();
        const std::size_t colon = name.find(':');
        if (colon == std::string::npos) return false;
        const std::string cls = name.substr(0, colon);
        const std::string service = name.substr(colon + 1, name.find('@') - colon - 1);
        way.call = Tuple((cls + ".onMessage").c_str());
        way.call.set_cref_tuple("message", payload);
        const int port = request.get_int(port_field, 0);
        if (port != 0) {
            way.plain = plain(port);
            net::encode_call(way.frame, 1, cls, service, way.call, Tuple(), Tuple());
            return way.plain != nullptr;
        }
        AutoRef<Service>& proxy = proxies_[name];
        if (!proxy) proxy = AutoRef<Service>(dynamic_cast<Service*>(Service::bind(name.c_str()).get_()));
        way.proxy = proxy.get();
        return way.proxy != nullptr;
    }

    static bool push_one(Way& way, Clock::duration& elapsed) {
        const Clock::time_point t0 = Clock::now();
        bool ok;
        if (way.plain) {
            ok = write_all(*way.plain, way.frame.data(), way.frame.size()) && read_frame(*way.plain, way.ack) != 0;
        } else {
            way.answer.clear();
            ok = way.proxy->call(way.call, way.answer) == 1;
        }
        elapsed += Clock::now() - t0;
        return ok;
    }

    tcp::socket* plain(int port) {
        std::unique_ptr<tcp::socket>& s = plain_[port];
        if (!s) {
            auto fresh = std::make_unique<tcp::socket>(io_);
            asio::error_code ec;
            fresh->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
            if (ec) return nullptr;
            fresh->set_option(tcp::no_delay(true), ec);
            fresh->non_blocking(true, ec);
            s = std::move(fresh);
        }
        return s.get();
    }

    std::map<std::string, AutoRef<Service>> proxies_;
    asio::io_context io_;
    std::map<int, std::unique_ptr<tcp::socket>> plain_;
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
