/*
 * Runs service calls, binds and tuple reads inside this module and turns an int thrown by them
 * into a return value, so the caller gets a plain code.
 */
#include "module_peer.h"

#include <memory>
#include <string>

using namespace corvane;

namespace {

class Handler : public Service::CallMethod {
public:
    Handler(const std::string& cls, const std::string& method, int32_t answer)
        : CallMethod(cls.c_str(), method.c_str()), answer_(answer) {}
    int32_t invoke(AutoRef<Service>, const Tuple&, Tuple&) override {
        // Negative answers are thrown, others returned: -61 raises, 7 becomes the call's status.
        if (answer_ < 0) corvane::raise(answer_);
        return answer_;
    }

private:
    int32_t answer_;
};

std::unique_ptr<Handler> g_raise;
std::unique_ptr<Handler> g_ok;

// Catches int only; any other exception type passes through to the caller.
template <class F>
int32_t caught(F&& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

int32_t peer_call(Service* service, const char* method, int32_t* status) {
    return caught([&] {
        // If the call raises, the assignment never happens and `*status` keeps the caller's value.
        Tuple reply;
        *status = service->call(Tuple(method), reply);
    });
}

Service* peer_make_service(const char* class_name) {
    const std::string cls(class_name);
    g_raise = std::make_unique<Handler>(cls, cls + ".raise", -61);
    g_ok = std::make_unique<Handler>(cls, cls + ".ok", 7);
    return new Service(class_name);
}

void peer_drop_service() {
    // Destroys both handlers; the service itself is not held here.
    g_raise.reset();
    g_ok.reset();
}

int32_t peer_bind(const char* name) {
    return caught([&] { Service::bind(name); });
}

int32_t peer_read_int(const Tuple* tuple, const char* field) {
    return caught([&] { tuple->get_int(field, 0); });
}
