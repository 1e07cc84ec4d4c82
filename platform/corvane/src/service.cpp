// init, the call-method table, session contexts, bind and the address
// syntax: the parts of services that live in corvane.dll. Every function
// here answers codes and never throws (see corvane/errors.h).
#include "corvane/service.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "corvane/fault.h"
#include "internal.h"

namespace corvane {

namespace detail {

int32_t init(int, char**) noexcept {
    if (const int32_t code = fault_hit(fault::Op::Init, nullptr)) return code;
    // Everything else is created on first use; making the manager here only
    // means it exists before the first endpoint or publish.
    ServiceManager::auto_create();
    return 0;
}

}  // namespace detail

// ---- call-method table -------------------------------------------------------

namespace {

using MethodKey = std::pair<std::string, std::string>;  // (service class, method)

struct Registered {
    Service::CallMethod* method;
    detail::InvokeEntry entry;
};

struct CallTable {
    std::mutex lock;
    std::map<MethodKey, Registered, detail::TextPairLess> methods;
};

// Never destroyed: call methods live in static storage of other libraries,
// whose destructors may run after this library's.
CallTable& call_table() {
    static CallTable* table = new CallTable();
    return *table;
}

}  // namespace

namespace detail {

void register_call_method(Service::CallMethod* method, InvokeEntry entry) noexcept {
    try {
        CallTable& t = call_table();
        std::lock_guard<std::mutex> g(t.lock);
        t.methods[MethodKey(method->class_name().str(), method->method_name().str())] = Registered{method, entry};
    } catch (...) {
        // Out of memory: the method stays unknown and its calls answer NoSuchMethod.
    }
}

void unregister_call_method(Service::CallMethod* method) noexcept {
    try {
        CallTable& t = call_table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.methods.find(MethodKey(method->class_name().str(), method->method_name().str()));
        if (it != t.methods.end() && it->second.method == method) t.methods.erase(it);
    } catch (...) {
    }
}

int32_t dispatch_local(Service& target, const Tuple& request, Tuple& reply, int32_t& status) noexcept {
    Registered found{nullptr, nullptr};
    try {
        CallTable& t = call_table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.methods.find(detail::TextPairView(target.class_name().str(), request.class_name().str()));
        if (it != t.methods.end()) found = it->second;
    } catch (...) {
        return error::Internal;
    }
    if (!found.method) {
        status = error::NoSuchMethod;
        return 0;
    }
    // The handler runs outside the table's lock, so it may call, register
    // or unregister call methods itself.
    return found.entry(*found.method, &target, request, reply, status);
}

// ---- session contexts --------------------------------------------------------

namespace {

// The calling thread's session context; null when it has none. A plain
// pointer, freed at thread exit by a pthread key's destructor: i686 MinGW
// GCC 12 runs the destructors of thread_local objects with the wrong
// calling convention when a thread ends (GCC bug 83562), so no thread_local
// here may have a destructor.
thread_local Tuple* t_context = nullptr;

void free_context(void* p) { delete static_cast<Tuple*>(p); }

pthread_key_t context_key() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, free_context);
        return k;
    }();
    return key;
}

void replace_context(Tuple* t) {
    Tuple* old = t_context;
    t_context = t;
    pthread_setspecific(context_key(), t);
    delete old;
}

// Whether a field of `t`, or of a tuple within it, was set by reference.
bool holds_references(const Tuple& t) {
    for (std::size_t i = 0; const Field* f = t.detail_field(i); ++i) {
        if (f->is_ref()) return true;
        if (f->type == Type::Tuple && holds_references(f->tuple())) return true;
        if (f->type == Type::TupleList)
            for (const Tuple& e : std::get<List<Tuple>>(f->value))
                if (holds_references(e)) return true;
    }
    return false;
}

}  // namespace

bool get_session_context(Tuple& out) noexcept {
    if (!t_context) return false;
    try {
        // A caller that saves the context into the same tuple around every
        // call has its storage reused: nothing is allocated the second time.
        assign_reusing(out, *t_context);
    } catch (...) {
        return false;
    }
    return true;
}

void set_session_context(const Tuple& context) noexcept {
    try {
        // Putting back the context the thread already has (what a caller that
        // saved it around a call does) copies nothing. Not for contexts that
        // hold references, whose copies keep the caller's referents.
        if (t_context && !holds_references(context) && !holds_references(*t_context) && *t_context == context)
            return;
        if (t_context)
            *t_context = context;
        else
            replace_context(new Tuple(context));
    } catch (...) {
        replace_context(nullptr);  // out of memory: no context rather than a torn one
    }
}

void clear_session_context() noexcept { replace_context(nullptr); }

}  // namespace detail

// ---- addresses ---------------------------------------------------------------

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Digits only, at least one, value in [lo, hi].
bool parse_number(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > hi) return false;
    }
    if (v < lo) return false;
    out = v;
    return true;
}

}  // namespace

std::string Address::text() const { return "TCPIP:" + host + ":" + std::to_string(port); }

bool parse_address(const char* text, Address& out) {
    static constexpr char prefix[] = "TCPIP:";
    constexpr std::size_t prefix_size = sizeof prefix - 1;
    if (!text) return false;
    const std::string s(text);
    if (s.compare(0, prefix_size, prefix) != 0) return false;
    const std::size_t colon = s.rfind(':');
    if (colon < prefix_size) return false;  // only the prefix's colon
    std::string host = s.substr(prefix_size, colon - prefix_size);
    if (host.empty()) return false;
    long port = 0;
    if (!parse_number(s.substr(colon + 1), 1, 65535, port)) return false;
    out.host = std::move(host);
    out.port = static_cast<int>(port);
    return true;
}

bool is_loopback_host(const std::string& host) {
    if (iequal(host, "localhost") || host == "::1") return true;
    // Dotted quad 127.x.y.z.
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = host.find('.', start);
        const bool last = part == 3;
        if (last != (dot == std::string::npos)) return false;
        const std::string digits =
            host.substr(start, last ? std::string::npos : dot - start);
        long v = 0;
        if (!parse_number(digits, 0, 255, v)) return false;
        if (part == 0 && v != 127) return false;
        start = dot + 1;
    }
    return true;
}

namespace detail {

bool same_endpoint(const Address& a, const Address& b) {
    return a.port == b.port && iequal(a.host, b.host);
}

}  // namespace detail

// ---- bind --------------------------------------------------------------------

namespace {

// Whether an endpoint opened at `endpoint` answers a request for `wanted`.
bool endpoint_answers(const Address& endpoint, const Address& wanted) {
    if (endpoint.port != wanted.port) return false;
    if (iequal(endpoint.host, wanted.host)) return true;
    if (!is_loopback_host(wanted.host)) return false;
    return endpoint.host == "0.0.0.0" || is_loopback_host(endpoint.host);
}

}  // namespace

namespace detail {

namespace {

AutoRefBase resolve(const char* name) {
    if (!name) return AutoRefBase();
    // "<class>:<service>@<address>"; class names contain dots, never colons.
    const std::string s(name);
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return AutoRefBase();
    const std::size_t at = s.find('@', colon + 1);
    if (at == std::string::npos || at == colon + 1) return AutoRefBase();
    const std::string class_name = s.substr(0, colon);
    const std::string service_name = s.substr(colon + 1, at - colon - 1);
    Address addr;
    if (!parse_address(s.c_str() + at + 1, addr)) return AutoRefBase();

    ServiceManager* manager = ServiceManager::auto_create();
    for (const std::string& text : manager->endpoints()) {
        Address endpoint;
        if (!parse_address(text.c_str(), endpoint) || !endpoint_answers(endpoint, addr)) continue;
        AutoRef<Service> local = manager->find(class_name.c_str(), service_name.c_str());
        if (local) return std::move(local);
        break;
    }
    if (detail::Transport* t = detail::transport()) return t->bind(class_name, service_name, addr);
    return AutoRefBase();
}

}  // namespace

int32_t bind(const char* name, AutoRefBase& out) noexcept {
    note_bind_name(name);
    if (const int32_t code = fault_hit(fault::Op::Bind, nullptr)) return code;
    try {
        out = resolve(name);
    } catch (int code) {
        out = AutoRefBase();
        return code;
    } catch (...) {
        out = AutoRefBase();
    }
    return 0;
}

}  // namespace detail

}  // namespace corvane
