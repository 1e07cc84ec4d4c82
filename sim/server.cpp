// One table row per operation: its name and its handler. The call method
// applies the operation's fault, if one fires, before the handler runs; a
// request whose fields have the wrong types is answered kBadRequest.
#include "server.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <corvane/net.h>

#include "callback_host.h"
#include "codes.h"
#include "faults.h"
#include "instrument.h"
#include "log.h"
#include "observers.h"
#include "resolver.h"
#include "sample_properties.h"
#include "state.h"
#include "tuple_json.h"
#include "value_checks.h"

using corvane::AString;
using corvane::AutoRef;
using corvane::List;
using corvane::Service;
using corvane::TimePeriod;
using corvane::Tuple;

namespace zelsim {

// The four references are kept, not copied, so the state, instrument, observers and faults must
// outlive the server. The handlers below reach all of them through these members.
Server::Server(State& s, Instrument& i, Observers& o, Faults& f, double lead, bool any_host)
    : Service(kClassName),
      state(s),
      instrument(i),
      observers(o),
      faults(f),
      default_lead(lead),
      callback_any_host(any_host) {
    set_name(kServiceName);
}

namespace {

using Handler = int32_t (*)(Server& server, const Tuple& request, Tuple& reply);

// A set of a record: its fields merged into the state and written back.
int32_t store(bool (State::*set)(const Tuple&), Server& s, const Tuple& request, const char* field) {
    Tuple incoming;
    request.get_tuple(field, incoming);
    try {
        // The setter answers false when the state file cannot be written, which becomes kRefused.
        // A wrong type or an out-of-range value comes as a SchemaError instead and becomes
        // kBadRequest, so a client can tell its own mistake from a failed write.
        return (s.state.*set)(incoming) ? kDone : kRefused;
    } catch (const SchemaError& e) {
        log(Level::Warning, std::string(field) + " refused: " + shown(e.key) + ": " + e.what());
        return kBadRequest;
    }
}

// Shared by the two runs that take nothing from the request, calibration and accuracy check.
// Everything but the kind and the lead keeps the defaults of RunRequest.
int32_t run(Server& s, RunKind kind) {
    RunRequest r;
    r.kind = kind;
    r.sample.lead = s.default_lead;
    return s.instrument.start_run(r);
}

// The configuration and the characteristics stay as a run found them: a
// change while one goes is refused, as the instrument would.
bool refused_while_running(Server& s, const char* what) {
    if (!s.instrument.running()) return false;
    log(Level::Warning, std::string(what) + " refused: a run is going");
    return true;
}

int32_t get_configuration(Server& s, const Tuple&, Tuple& reply) {
    reply.set_tuple("configuration", s.state.configuration());
    return kDone;
}
int32_t set_configuration(Server& s, const Tuple& request, Tuple&) {
    // Tested before the request is unpacked, so even a malformed configuration sent during a run
    // is answered kRefused, not kBadRequest.
    if (refused_while_running(s, "configuration")) return kRefused;
    return store(&State::set_configuration, s, request, "configuration");
}
int32_t reset_configuration(Server& s, const Tuple&, Tuple&) {
    if (refused_while_running(s, "configuration reset")) return kRefused;
    return s.state.reset_configuration() ? kDone : kRefused;
}
int32_t log_level_op(Server&, const Tuple& request, Tuple&) {
    const int32_t level = request.get_int("level", 0);
    // Levels 0 to 3 are accepted. The check comes before set_log_level, so a bad request leaves
    // the level as it was.
    if (level < 0 || level > 3) return kBadRequest;
    set_log_level(level);
    log(Level::Info, "log level " + std::to_string(level));
    return kDone;
}
int32_t get_characteristics(Server& s, const Tuple&, Tuple& reply) {
    reply.set_tuple("characteristics", s.state.characteristics());
    return kDone;
}
int32_t set_characteristics(Server& s, const Tuple& request, Tuple&) {
    if (refused_while_running(s, "characteristics")) return kRefused;
    return store(&State::set_characteristics, s, request, "characteristics");
}
int32_t start_measure(Server& s, const Tuple& request, Tuple&) {
    Tuple customData;
    request.get_tuple("customData", customData);
    RunRequest r;
    r.kind = RunKind::Measure;
    // Set before sample_of reads customData into the same sample, so that a start naming no lead
    // keeps the server's default.
    r.sample.lead = s.default_lead;
    r.auto_stop = request.get_bool("autoStop", false);
    r.sample_type = customData.get_int("sampleType", 0);
    std::string error;
    // The reason for a refusal goes to the log only; the client sees just kBadRequest, and no run
    // is started.
    if (!sample_of(customData, r.sample, error)) {
        log(Level::Warning, "startMeasure refused: " + error);
        return kBadRequest;
    }
    return s.instrument.start_run(r);
}
int32_t request_stop(Server& s, const Tuple&, Tuple&) { return s.instrument.request_stop(); }
int32_t start_calibration(Server& s, const Tuple&, Tuple&) { return run(s, RunKind::Calibration); }
int32_t abort_run(Server& s, const Tuple&, Tuple&) { return s.instrument.abort(); }
int32_t by_duration(Server& s, const Tuple& request, Tuple&) {
    const TimePeriod d = request.get_time_period("duration", TimePeriod());
    RunRequest r;
    r.kind = RunKind::ByDuration;
    r.sample.lead = s.default_lead;
    // The period is vetted before duration_us converts it, and the result is tested again below:
    // one that converts to 0 is kBadRequest, since a run by duration needs a positive length.
    if (!usable_duration(d)) return kBadRequest;
    r.duration_us = duration_us(d);
    if (r.duration_us <= 0) return kBadRequest;
    return s.instrument.start_run(r);
}
int32_t by_counts(Server& s, const Tuple& request, Tuple&) {
    RunRequest r;
    r.kind = RunKind::ByCounts;
    r.sample.lead = s.default_lead;
    // The fallback of 0 fails the test below, so a request without counts is refused just like one
    // asking for 0 or a negative number.
    r.counts = request.get_int("counts", 0);
    if (r.counts <= 0) return kBadRequest;
    return s.instrument.start_run(r);
}
int32_t accuracy_check(Server& s, const Tuple&, Tuple&) { return run(s, RunKind::AccuracyCheck); }
int32_t last_measure(Server& s, const Tuple&, Tuple& reply) {
    Tuple summary;
    const int32_t status = s.instrument.last_measure(summary);
    // The measure goes into the reply only on kDone; with another status the client gets the
    // status and no "measure" field. get_measure follows the same rule.
    if (status == kDone) reply.set_tuple("measure", summary);
    return status;
}
int32_t last_measures(Server& s, const Tuple& request, Tuple& reply) {
    List<Tuple> summaries;
    const int32_t status = s.instrument.last_measures(request.get_int("count", 0), summaries);
    // Unlike the single-measure handlers, this sets the list whatever the status, so the reply
    // carries a "measures" field even when the instrument reports a failure.
    reply.set_list_tuple("measures", summaries);
    return status;
}
int32_t get_measure(Server& s, const Tuple& request, Tuple& reply) {
    Tuple detail;
    const int32_t status = s.instrument.measure(request.get_int("id", 0), detail);
    if (status == kDone) reply.set_tuple("measure", detail);
    return status;
}
// Only the caller's own host is called back, unless --callback-any-host.
int32_t register_observer(Server& s, const Tuple& request, Tuple&) {
    AString description;
    request.get_astring("serviceDescription", description);
    Registration r;
    r.description = description.str();
    // The peer is taken from the connection's side, not from the request, because the host check
    // and the later unregistering both compare against it.
    r.caller = corvane::net::calling_peer();
    std::string name;
    corvane::Address address;
    // Only the verdict matters here: name and address are not used further. Parsing first
    // separates a malformed description (kBadRequest) from a well-formed one whose host is not
    // accepted (kRefused).
    if (!parse_description(r.description, name, address)) return kBadRequest;
    HostCheck check = HostCheck::Caller;
    // Both branches give the endpoint in the form the observers are to call back. An empty result
    // means no acceptable endpoint and is refused below.
    r.bound = s.callback_any_host ? normalised(r.description)
                                  : bound_at_caller(r.description, r.caller, s.resolver, check);
    if (r.bound.empty()) {
        log(Level::Warning, "observer " + shown(r.description) + " refused: " +
                                (check == HostCheck::Unresolved ? "its host name is not resolved yet (ask again), "
                                                                : "its host is not the caller, ") +
                                caller_text(r.caller));
        return kRefused;
    }
    // Registering twice counts as success, so a client may repeat the call without harm. Malformed
    // breaks out of the switch to the kBadRequest at the end; a full list is kRefused, as the
    // request itself was sound.
    switch (s.observers.add(r)) {
        case Observers::Added::Registered:
        case Observers::Added::Already: return kDone;
        case Observers::Added::OverCap: return kRefused;
        case Observers::Added::Malformed: break;
    }
    return kBadRequest;
}
// The registration is named as it was given, or by any other spelling of
// its endpoint that takes no name resolution.
int32_t unregister_observer(Server& s, const Tuple& request, Tuple&) {
    AString description;
    request.get_astring("serviceDescription", description);
    const std::string caller = corvane::net::calling_peer();
    const std::string bound = s.callback_any_host ? normalised(description.str())
                                                  : literal_bound_at_caller(description.str(), caller);
    // Both the text as given and its bound form are passed, so either can match a registration.
    // When nothing is removed the answer is kRefused.
    return s.observers.remove(description.str(), bound, caller) ? kDone : kRefused;
}

// The name is the bare operation, without the class prefix; OperationMethod adds that.
struct Operation {
    const char* name;
    Handler handler;
};
// The single list of operations: install_operations makes a call method from each row and
// is_operation searches the same rows, so a new operation needs its handler and one row here. The
// methods keep references to the rows, which therefore must live as long as the process.
const Operation kTable[] = {
    {"getZELConfiguration", get_configuration},
    {"setZELConfiguration", set_configuration},
    {"resetZELConfiguration", reset_configuration},
    {"setLogLevel", log_level_op},
    {"getInstrumentCharacteristics", get_characteristics},
    {"setInstrumentCharacteristics", set_characteristics},
    {"startMeasure", start_measure},
    {"requestStopMeasure", request_stop},
    {"startCalibration", start_calibration},
    {"abort", abort_run},
    {"startSpectrumAcquisitionByDuration", by_duration},
    {"startSpectrumAcquisitionByCounts", by_counts},
    {"startAccuracyCheck", accuracy_check},
    {"getLastMeasure", last_measure},
    {"getLastMeasures", last_measures},
    {"getMeasure", get_measure},
    {"registerObserver", register_observer},
    {"unregisterObserver", unregister_observer},
};

// Adapts one table row to the library's call interface. It finds the Server behind the target,
// asks for a fault, and then either answers with that fault or runs the row's handler, turning an
// int thrown by the handler into kBadRequest.
class OperationMethod : public Service::CallMethod {
public:
    explicit OperationMethod(const Operation& op)
        : CallMethod(Server::kClassName, (std::string(Server::kClassName) + "." + op.name).c_str()), op_(op) {}

    int32_t invoke(AutoRef<Service> target, const Tuple& request, Tuple& reply) override {
        // The target arrives as a plain Service; one of another class has no such operation, and
        // the handlers need the Server's members.
        auto* server = dynamic_cast<Server*>(target.get());
        if (!server) return corvane::error::NoSuchMethod;
        log(Level::Debug, std::string("call ") + op_.name);
        // Asked exactly once per call, before the handler, so calls that end in a fault are
        // counted by the fault rules too.
        const FaultKind fault = server->faults.next(op_.name);
        if (fault != FaultKind::None) log(Level::Info, std::string(op_.name) + ": fault " + fault_name(fault));
        // Status, Raise, Drop and Malformed leave without running the handler, so the state and
        // the instrument stay untouched. Only Stall and None go on to it. The switch stands
        // outside the try block, so an injected Raise is not caught below and answered as
        // kBadRequest.
        switch (fault) {
            case FaultKind::Status: return kRefused;
            case FaultKind::Raise: corvane::raise(corvane::error::InjectedFault);
            case FaultKind::Drop: corvane::net::set_reply_fault(corvane::net::ReplyFault::Drop); return 0;
            case FaultKind::Malformed: corvane::net::set_reply_fault(corvane::net::ReplyFault::Malformed); return 0;
            case FaultKind::Stall:
                // Past the client's call time-out, then an ordinary answer.
                std::this_thread::sleep_for(std::chrono::milliseconds(corvane::net::timeouts().call_ms + 2000));
                break;
            case FaultKind::None: break;
        }
        try {
            return op_.handler(*server, request, reply);
        } catch (int code) {
            log(Level::Warning, std::string(op_.name) + ": request refused (failure " + std::to_string(code) + ")");
            return kBadRequest;
        }
    }

private:
    const Operation& op_;
};

}  // namespace

void install_operations() {
    // A function-local static is initialised once, even with several threads calling, so a
    // repeated call registers nothing new. The vector keeps the methods alive until the process
    // exits.
    static const std::vector<std::unique_ptr<OperationMethod>> methods = [] {
        std::vector<std::unique_ptr<OperationMethod>> v;
        for (const Operation& op : kTable) v.push_back(std::make_unique<OperationMethod>(op));
        return v;
    }();
    (void)methods;
}

// Compares the bare name exactly, case included: "abort" is found, "Abort" or a name with the
// class prefix is not.
bool is_operation(const std::string& name) {
    for (const Operation& op : kTable)
        if (name == op.name) return true;
    return false;
}

}  // namespace zelsim
