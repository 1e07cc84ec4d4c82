/*
 * Starts a test server process, or joins one already running, and drives it with requests whose
 * class name begins with "rig.Control.". Binding polls until control_ holds a reference, and the
 * other requests depend on that. Notifying only queues a message on the server, so a caller
 * notifies first and then polls for the delivery's status.
 */
#include "server_process.h"

using namespace corvane;

namespace rig {

ServerProcess::ServerProcess() {
    // A port that was free a moment ago may be taken by the time the server
    // opens it: then the server ends at once, and another is tried.
    for (int attempt = 0; attempt < 3 && !bound(); ++attempt) {
        port_ = std::to_string(nettest::free_port());
        child_ = nettest::Child::spawn(nettest::program_path("zel_test_server"), {port_});
        if (!child_) return;
        bind(20000);  // a cold Wine start is slow
    }
}

ServerProcess::ServerProcess(const std::string& port) : port_(port) { bind(5000); }

// A joined server has no child_ and is left running for the process that started it.
ServerProcess::~ServerProcess() {
    if (!child_) return;
    if (bound()) {
        Tuple reply;
        try {
            control("shutdown", Tuple(), reply);
        } catch (int) {
        }
        child_->wait_for(5000);
    }
    control_ = AutoRefBase();
}

bool ServerProcess::bind(int ms) {
    const std::string name = "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port_;
    const long long give_up = nettest::now_ms() + ms;
    while (!bound() && nettest::now_ms() < give_up) {
        control_ = Service::bind(name.c_str());
        if (bound()) break;
        if (child_ && child_->waitable() && child_->wait_for(0)) break;  // it ended: port taken
        nettest::sleep_ms(50);
    }
    return bound();
}

// Needs a bound control_. The class name selects the request, so it is set on a copy of the
// fields. An int thrown by the call passes through to the caller.
int32_t ServerProcess::control(const char* what, const Tuple& fields, Tuple& reply) {
    Tuple request(fields);
    request.set_class_name(Symbol(std::string("rig.Control.") + what));
    return static_cast<Service*>(control_.get_())->call(request, reply);
}

bool ServerProcess::notify(const std::string& description, const Tuple& message) {
    Tuple fields, reply;
    fields.set_astring("description", AString(description));
    fields.set_tuple("message", message);
    try {
        return control("notify", fields, reply) == 0;
    } catch (int) {
        return false;
    }
}

// `count` starts at 1 and is the total since the server started, whoever asked: 3 waits for
// statuses[2]. A failed poll leaves the list empty and is retried until the deadline.
int32_t ServerProcess::delivered(std::size_t count, int ms) {
    const long long give_up = nettest::now_ms() + ms;
    for (;;) {
        Array<int> statuses;
        Tuple reply;
        try {
            if (control("notified", Tuple(), reply) == 0) reply.get_array_int("statuses", statuses);
        } catch (int) {
        }
        if (statuses.size() >= count) return statuses[count - 1];
        if (nettest::now_ms() >= give_up) return kNoAnswer;
        nettest::sleep_ms(20);
    }
}

// `observer_port` is used as given, so the caller adds the one: port text 5000 needs 5001 here.
std::string observer_description(const std::string& host, int observer_port) {
    return "zel_dotnet_observer@TCPIP:" + host + ":" + std::to_string(observer_port);
}

Tuple status_message() {
    Tuple status;
    status.set_astring("id", "ZEL_STATUS");
    status.set_int("status", 3);
    Tuple conditions;
    conditions.set_double("temperature", 35.5);
    status.set_tuple("conditions", conditions);
    return status;
}

}  // namespace rig
