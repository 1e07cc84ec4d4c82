#include "core/server_proxy.h"

#include <atomic>
#include <string>
#include <typeinfo>

#include "core/client_state.h"
#include "core/kept_tuples.h"
#include "core/zel_server.h"

namespace zel_dotnet {
namespace core {
namespace proxy {

namespace {

using com::sarvel::zel::ZELServer;
using mw::RefObject;
using mw::Service;
using mw::Symbol;

// An operation's request class and reply field (empty: no reply), made once.
struct Operation {
    explicit Operation(const char* name, const char* reply = nullptr)
        : request_class(std::string("com.sarvel.zel.ZELServer.") + name), reply_field(reply) {}
    Symbol request_class;
    Symbol reply_field;
};

// Where a remote reply's field goes: the caller's tuple or list.
struct ReplyInto {
    Tuple* tuple = nullptr;
    List<Tuple>* list = nullptr;
};

// Splices `from` into `into`. Into an empty one (as the exports pass
// theirs) the two trade places instead, which comes to the same, so that
// what each held stays as storage for the next call (the reply's goes back
// to the middleware's decoder); the caller's class name stays.
void splice_into(Tuple& into, Tuple& from) {
    if (into.field_count() != 0) return into.splice(from);
    const Symbol class_name = into.class_name();
    std::swap(into, from);
    into.set_class_name(class_name);
    from.clear();
}

void splice_into(List<Tuple>& into, List<Tuple>& from) {
    if (!into.empty()) return into.splice(from);
    std::swap(into, from);
    from.clear();
}

// The bound server as a service and as an in-process server, noted for the
// object last asked about. The two dynamic_casts cost more than the rest of
// an in-process read of a short measure (the in-process server's class is
// matched by name across modules). An object at the same address and of
// the same type has the same casts, so the note holds whatever was bound
// in between. One thread at a time looks at it; a thread that finds it in
// use casts for itself.
class ServerCasts {
public:
    void of(RefObject* object, Service*& service, ZELServer*& local) {
        service = nullptr;
        local = nullptr;
        if (!object) return;
        const std::type_info* type = &typeid(*object);
        if (in_use_.exchange(true, std::memory_order_acquire)) return cast(object, service, local);
        if (object == object_ && type == type_) {
            service = service_;
            local = local_;
        } else {
            cast(object, service, local);
            object_ = object;
            type_ = type;
            service_ = service;
            local_ = local;
        }
        in_use_.store(false, std::memory_order_release);
    }

private:
    static void cast(RefObject* object, Service*& service, ZELServer*& local) {
        service = dynamic_cast<Service*>(object);
        local = service ? dynamic_cast<ZELServer*>(service) : nullptr;
    }

    std::atomic<bool> in_use_{false};
    RefObject* object_ = nullptr;
    const std::type_info* type_ = nullptr;
    Service* service_ = nullptr;
    ZELServer* local_ = nullptr;
};

ServerCasts server_casts;

// Runs one operation on either path. `direct` calls the in-process server;
// `fill` sets the remote request's fields in their order.
template <class Direct, class Fill>
int32_t run(const AutoRefBase& server, const Operation& op, Direct direct, Fill fill, const ReplyInto& into = {}) {
    int32_t status = 0;
    Service* service;
    ZELServer* local;
    server_casts.of(server.get_(), service, local);
    if (!service) mw::fail_empty_reference();

    if (local) {
        // The saved context goes into the client state's tuple, whose storage
        // the middleware may reuse, unless an outer call holds it.
        ClientState& state = client_state();
        Lease<Tuple> saved(state.saved_context, state.saving);
        Tuple& context = saved.get();
        // The kept tuple is emptied first, so that no field of an earlier
        // call's context can come back with this one.
        context.clear();
        const bool had_context = local->get_session_context(context);
        if (!had_context) local->set_self_session_context();
        status = direct(*local);
        if (had_context) local->set_session_context(context);
        return status;
    }

    // The kept request and reply, emptied (the reply travels with the call);
    // what they held stays for the middleware to refill.
    KeptTuples& kept = client_state().kept;
    Lease<CallTuples> lease(kept.call, kept.calling);
    Tuple& request = lease.get().request;
    Tuple& reply = lease.get().reply;
    empty_kept(request, op.request_class);
    empty_kept(reply, Symbol());
    fill(request);
    status = service->call(request, reply);
    request.clear();  // no reference to the caller's values outlives the call
    if (status >= 0 && !op.reply_field.empty()) {
        if (into.list) splice_into(*into.list, reply.set_list_tuple(op.reply_field));
        else if (into.tuple) splice_into(*into.tuple, reply.set_tuple(op.reply_field));
    }
    return status;
}

void no_fields(Tuple&) {}

}  // namespace

int32_t getZELConfiguration(const AutoRefBase& server, Tuple& configuration) {
    static const Operation op("getZELConfiguration", "configuration");
    return run(
        server, op, [&](ZELServer& s) { return s.getZELConfiguration(configuration); }, no_fields,
        {&configuration, nullptr});
}

int32_t setZELConfiguration(const AutoRefBase& server, const Tuple& configuration) {
    static const Operation op("setZELConfiguration");
    return run(server, op, [&](ZELServer& s) { return s.setZELConfiguration(configuration); },
               [&](Tuple& r) { r.set_cref_tuple("configuration", configuration); });
}

int32_t resetZELConfiguration(const AutoRefBase& server) {
    static const Operation op("resetZELConfiguration");
    return run(server, op, [](ZELServer& s) { return s.resetZELConfiguration(); }, no_fields);
}

int32_t setLogLevel(const AutoRefBase& server, int32_t component, int32_t level) {
    static const Operation op("setLogLevel");
    return run(server, op, [&](ZELServer& s) { return s.setLogLevel(component, level); },
               [&](Tuple& r) {
                   r.set_int("component", component);
                   r.set_int("level", level);
               });
}

int32_t getInstrumentCharacteristics(const AutoRefBase& server, Tuple& characteristics) {
    static const Operation op("getInstrumentCharacteristics", "characteristics");
    return run(
        server, op, [&](ZELServer& s) { return s.getInstrumentCharacteristics(characteristics); }, no_fields,
        {&characteristics, nullptr});
}

int32_t setInstrumentCharacteristics(const AutoRefBase& server, const Tuple& characteristics) {
    static const Operation op("setInstrumentCharacteristics");
    return run(server, op, [&](ZELServer& s) { return s.setInstrumentCharacteristics(characteristics); },
               [&](Tuple& r) { r.set_cref_tuple("characteristics", characteristics); });
}

int32_t startMeasure(const AutoRefBase& server, const Tuple& customData, bool autoStop) {
    static const Operation op("startMeasure");
    return run(server, op, [&](ZELServer& s) { return s.startMeasure(customData, autoStop); },
               [&](Tuple& r) {
                   r.set_cref_tuple("customData", customData);
                   r.set_bool("autoStop", autoStop);
               });
}

int32_t requestStopMeasure(const AutoRefBase& server) {
    static const Operation op("requestStopMeasure");
    return run(server, op, [](ZELServer& s) { return s.requestStopMeasure(); }, no_fields);
}

int32_t startCalibration(const AutoRefBase& server) {
    static const Operation op("startCalibration");
    return run(server, op, [](ZELServer& s) { return s.startCalibration(); }, no_fields);
}

int32_t abort(const AutoRefBase& server) {
    static const Operation op("abort");
    return run(server, op, [](ZELServer& s) { return s.abort(); }, no_fields);
}

int32_t startSpectrumAcquisitionByDuration(const AutoRefBase& server, const TimePeriod& duration) {
    static const Operation op("startSpectrumAcquisitionByDuration");
    return run(server, op, [&](ZELServer& s) { return s.startSpectrumAcquisitionByDuration(duration); },
               [&](Tuple& r) { r.set_time_period("duration", duration); });
}

int32_t startSpectrumAcquisitionByCounts(const AutoRefBase& server, int32_t counts) {
    static const Operation op("startSpectrumAcquisitionByCounts");
    return run(server, op, [&](ZELServer& s) { return s.startSpectrumAcquisitionByCounts(counts); },
               [&](Tuple& r) { r.set_int("counts", counts); });
}

int32_t startAccuracyCheck(const AutoRefBase& server) {
    static const Operation op("startAccuracyCheck");
    return run(server, op, [](ZELServer& s) { return s.startAccuracyCheck(); }, no_fields);
}

int32_t getLastMeasure(const AutoRefBase& server, Tuple& measure) {
    static const Operation op("getLastMeasure", "measure");
    return run(
        server, op, [&](ZELServer& s) { return s.getLastMeasure(measure); }, no_fields,
        {&measure, nullptr});
}

int32_t getLastMeasures(const AutoRefBase& server, int32_t count, List<Tuple>& measures) {
    static const Operation op("getLastMeasures", "measures");
    return run(
        server, op, [&](ZELServer& s) { return s.getLastMeasures(count, measures); },
        [&](Tuple& r) { r.set_int("count", count); }, {nullptr, &measures});
}

int32_t getMeasure(const AutoRefBase& server, int32_t id, Tuple& measure) {
    static const Operation op("getMeasure", "measure");
    return run(
        server, op, [&](ZELServer& s) { return s.getMeasure(id, measure); },
        [&](Tuple& r) { r.set_int("id", id); }, {&measure, nullptr});
}

int32_t registerObserver(const AutoRefBase& server, const AString& serviceDescription) {
    static const Operation op("registerObserver");
    return run(server, op, [&](ZELServer& s) { return s.registerObserver(serviceDescription); },
               [&](Tuple& r) { r.set_cref_astring("serviceDescription", serviceDescription); });
}

int32_t unregisterObserver(const AutoRefBase& server, const AString& serviceDescription) {
    static const Operation op("unregisterObserver");
    return run(server, op, [&](ZELServer& s) { return s.unregisterObserver(serviceDescription); },
               [&](Tuple& r) { r.set_cref_astring("serviceDescription", serviceDescription); });
}

}  // namespace proxy
}  // namespace core
}  // namespace zel_dotnet
