/*
 * Plays the in-process server: each override packs its arguments into a tuple and passes it, with
 * the operation's name, to answer, which records the call, fills any output and returns the
 * scripted status. The name given there must equal the one a test scripts, or the call gets the
 * default answer: status 0 and nothing filled in.
 */
#include "local_server.h"

#include "scripted_server.h"
#include "tuples.h"

using namespace corvane;

namespace rig {

LocalServer::LocalServer() { set_name(kServerName); }

int32_t LocalServer::answer(const char* operation, Tuple arguments, Tuple* out, TupleList* out_list) {
    LocalCall call;
    call.operation = operation;
    call.arguments = std::move(arguments);
    // Taken before the hook below runs, so a context that the hook changes does not alter what was
    // recorded for this call.
    call.had_context = get_session_context(call.context);
    // The answer is a copy and the script's lock is free again here, so the hook may script or
    // call this server without deadlock. A script it sets counts from the next call.
    const LocalAnswer a = record(operation, call);
    if (a.during) a.during(*this);
    // Outputs are filled whatever the status is, so a test can pair an error status with data.
    if (out) {
        Tuple fill = a.fill;
        out->splice(fill);
    }
    if (out_list) {
        List<Tuple> fill = a.fill_list;
        out_list->splice(fill);
    }
    return a.status;
}

namespace {
Tuple args() { return Tuple(); }
Tuple with_tuple(const char* name, const Tuple& v) {
    Tuple t;
    // The recorded call is kept after the caller's argument may be gone, so the nested tuple goes
    // in as an owned copy.
    t.set_tuple(name, owned_copy(v));
    return t;
}
Tuple with_int(const char* name, int32_t v) {
    Tuple t;
    t.set_int(name, v);
    return t;
}
Tuple with_string(const char* name, const AString& v) {
    Tuple t;
    t.set_astring(name, v);
    return t;
}
}  // namespace

int32_t LocalServer::getZELConfiguration(Tuple& configuration) {
    return answer("getZELConfiguration", args(), &configuration);
}
int32_t LocalServer::setZELConfiguration(const Tuple& configuration) {
    return answer("setZELConfiguration", with_tuple("configuration", configuration));
}
int32_t LocalServer::resetZELConfiguration() { return answer("resetZELConfiguration", args()); }
int32_t LocalServer::setLogLevel(const int32_t& component, const int32_t& level) {
    Tuple t;
    t.set_int("component", component);
    t.set_int("level", level);
    return answer("setLogLevel", t);
}
int32_t LocalServer::getInstrumentCharacteristics(Tuple& characteristics) {
    return answer("getInstrumentCharacteristics", args(), &characteristics);
}
int32_t LocalServer::setInstrumentCharacteristics(const Tuple& characteristics) {
    return answer("setInstrumentCharacteristics", with_tuple("characteristics", characteristics));
}
int32_t LocalServer::startMeasure(const Tuple& customData, const bool& autoStop) {
    Tuple t = with_tuple("customData", customData);
    t.set_bool("autoStop", autoStop);
    return answer("startMeasure", t);
}
int32_t LocalServer::requestStopMeasure() { return answer("requestStopMeasure", args()); }
int32_t LocalServer::startCalibration() { return answer("startCalibration", args()); }
int32_t LocalServer::abort() { return answer("abort", args()); }
int32_t LocalServer::startSpectrumAcquisitionByDuration(const TimePeriod& duration) {
    Tuple t;
    t.set_time_period("duration", duration);
    return answer("startSpectrumAcquisitionByDuration", t);
}
int32_t LocalServer::startSpectrumAcquisitionByCounts(const int32_t& counts) {
    return answer("startSpectrumAcquisitionByCounts", with_int("counts", counts));
}
int32_t LocalServer::startAccuracyCheck() { return answer("startAccuracyCheck", args()); }
int32_t LocalServer::getLastMeasure(Tuple& measure) { return answer("getLastMeasure", args(), &measure); }
int32_t LocalServer::getLastMeasures(const int32_t& count, TupleList& measures) {
    // The count is only recorded and does not limit the result: with 3 asked for and 5 scripted,
    // all 5 are added.
    return answer("getLastMeasures", with_int("count", count), nullptr, &measures);
}
int32_t LocalServer::getMeasure(const int32_t& id, Tuple& measure) {
    return answer("getMeasure", with_int("id", id), &measure);
}
int32_t LocalServer::registerObserver(const AString& serviceDescription) {
    return answer("registerObserver", with_string("serviceDescription", serviceDescription));
}
int32_t LocalServer::unregisterObserver(const AString& serviceDescription) {
    return answer("unregisterObserver", with_string("serviceDescription", serviceDescription));
}

}  // namespace rig
