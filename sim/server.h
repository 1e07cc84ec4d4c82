// The server the library binds: the service "zel_server" of class
// "com.sarvel.zel.ZELServer", whose eighteen operations arrive as calls of
// "com.sarvel.zel.ZELServer.<operation>", one call method each.
#pragma once

#include <string>

#include <corvane/corvane.h>

#include "resolver.h"

namespace zelsim {

class State;
class Instrument;
class Observers;
class Faults;

class Server : public corvane::Service {
public:
    static constexpr const char* kClassName = "com.sarvel.zel.ZELServer";
    static constexpr const char* kServiceName = "zel_server";

    Server(State& state, Instrument& instrument, Observers& observers, Faults& faults, double default_lead,
           bool callback_any_host);

    State& state;
    Instrument& instrument;
    Observers& observers;
    Faults& faults;
    const double default_lead;  // mg/cm2 of a sample whose start names none
    const bool callback_any_host;  // a registration may name any host, not only the caller's
    Resolver resolver;  // the host names of registrations, resolved off the call thread
};

// Registers the call method of every operation, once per process.
void install_operations();
// True for the name of one of the eighteen operations.
bool is_operation(const std::string& name);

}  // namespace zelsim
