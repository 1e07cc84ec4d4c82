// Counted references, services, call methods, session contexts, bind and
// the address syntax.
#include "corvane/service.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corvane/fault.h"
#include "internal.h"

namespace corvane {

int32_t init(int, char**) {
    detail::fault_point(fault::Op::Init);
    // Everything else is created on first use; making the manager here only
    // means it exists before the first endpoint or publish.
    ServiceManager::auto_create();
    return 0;
}

// ---- RefObject, Interface ----------------------------------------------------

RefObject::~RefObject() = default;

long RefObject::attach() { return ++refs_; }

long RefObject::release() {
    const long n = --refs_;
    if (n == 0) delete this;
    return n;
}

long RefObject::nested_attach() { return attach(); }
long RefObject::nested_release() { return release(); }

long Interface::interface_release() { return release(); }
int32_t Interface::Run() { return 0; }
CriticalSection* Interface::get_cs() { return &cs_; }
bool Interface::is_proxy() const { return false; }

// ---- AutoRefBase -------------------------------------------------------------

AutoRefBase::AutoRefBase(RefObject* object) : object_(object) {
    if (object_) object_->attach();
}

AutoRefBase::AutoRefBase(const AutoRefBase& other) : object_(other.object_) {
    if (object_) object_->attach();
}

AutoRefBase::AutoRefBase(AutoRefBase&& other) noexcept : object_(other.object_) {
    other.object_ = nullptr;
}

AutoRefBase& AutoRefBase::operator=(const AutoRefBase& other) {
    set_(other.object_);
    return *this;
}

AutoRefBase& AutoRefBase::operator=(AutoRefBase&& other) noexcept {
    if (this != &other) {
        RefObject* old = object_;
        object_ = other.object_;
        other.object_ = nullptr;
        if (old) old->release();
    }
    return *this;
}

AutoRefBase::~AutoRefBase() {
    if (object_) object_->release();
}

void AutoRefBase::set_(RefObject* object) {
    // Attach first: taking the object already held must not delete it.
    if (object) object->attach();
    RefObject* old = object_;
    object_ = object;
    if (old) old->release();
}

// ---- call-method table -------------------------------------------------------

namespace {

using MethodKey = std::pair<std::string, std::string>;  // (service class, method)

struct CallTable {
    std::mutex lock;
    std::map<MethodKey, Service::CallMethod*> methods;
};

// Never destroyed: call methods live in static storage of other libraries,
// whose destructors may run after this library's.
CallTable& call_table() {
    static CallTable* table = new CallTable();
    return *table;
}

Service::CallMethod* find_method(const std::string& class_name, const std::string& method) {
    CallTable& t = call_table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.methods.find(MethodKey(class_name, method));
    return it == t.methods.end() ? nullptr : it->second;
}

}  // namespace

Service::CallMethod::CallMethod(const char* class_name, const char* method_name)
    : class_name_(class_name), method_name_(method_name) {
    CallTable& t = call_table();
    std::lock_guard<std::mutex> g(t.lock);
    t.methods[MethodKey(class_name_.str(), method_name_.str())] = this;
}

Service::CallMethod::~CallMethod() {
    CallTable& t = call_table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.methods.find(MethodKey(class_name_.str(), method_name_.str()));
    if (it != t.methods.end() && it->second == this) t.methods.erase(it);
}

bool Service::CallMethod::is_oneway() const { return false; }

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

Tuple current_context() { return t_context ? *t_context : Tuple(); }

// Set by an entry point that has counted the Call occurrence just before it
// forwards to the virtual three-argument call, so that the base's
// three-argument call does not count the same call again. It names the
// target and request, so a nested call made by an override in between is
// counted on its own.
struct Forwarded {
    const Service* target;
    const Tuple* request;
};
thread_local Forwarded t_forwarded{nullptr, nullptr};

int32_t forward_call(Service& target, const Tuple& request, Tuple& reply, const Tuple& context) {
    struct Restore {
        Forwarded saved;
        ~Restore() { t_forwarded = saved; }
    } restore{t_forwarded};
    t_forwarded = Forwarded{&target, &request};
    return target.call(request, reply, context);
}

}  // namespace

// ---- Service -----------------------------------------------------------------

Service::Service(const char* class_name) : class_name_(class_name) {}

Service::~Service() = default;

namespace detail {

void call_fault_point(const Service& target, const Tuple& request) {
    if (t_forwarded.target == &target && t_forwarded.request == &request)
        t_forwarded = Forwarded{nullptr, nullptr};  // counted by the entry point
    else
        fault_point(fault::Op::Call);
}

}  // namespace detail

int32_t Service::call(const Tuple& request, Tuple& reply, const Tuple& /*context*/) {
    detail::call_fault_point(*this, request);
    CallMethod* method = find_method(class_name_.str(), request.class_name().str());
    if (!method) return error::NoSuchMethod;
    // The handler runs outside the table's lock, so it may call, register
    // or unregister call methods itself.
    return method->invoke(AutoRef<Service>(this), request, reply);
}

int32_t Service::call(const Tuple& request, Tuple& reply) {
    detail::fault_point(fault::Op::Call);
    return forward_call(*this, request, reply, current_context());
}

int32_t Service::call(const char* method, const Tuple& request, Tuple& reply, const Tuple& context) {
    detail::fault_point(fault::Op::Call);
    Tuple named(request);
    named.set_class_name(Symbol(method));
    return forward_call(*this, named, reply, context);
}

int32_t Service::call(const char* method, const Tuple& request, Tuple& reply) {
    detail::fault_point(fault::Op::Call);
    Tuple named(request);
    named.set_class_name(Symbol(method));
    return forward_call(*this, named, reply, current_context());
}

Service* Service::get_service() { return this; }

bool Service::get_session_context(Tuple& context) const {
    if (!t_context) return false;
    context = *t_context;
    return true;
}

void Service::set_session_context(const Tuple& context) {
    if (t_context)
        *t_context = context;
    else
        replace_context(new Tuple(context));
}

void Service::get_self_session_context(Tuple& context) const {
    Tuple self("corvane.SessionContext");
    self.set_astring("class", class_name_);
    self.set_astring("service", name_);
    context = std::move(self);
}

void Service::set_self_session_context() {
    Tuple self;
    get_self_session_context(self);
    set_session_context(self);
}

void Service::clear_session_context() { replace_context(nullptr); }

int32_t Service::connect(const char*, const char*) { return error::NotConnected; }

void Service::set_name(const char* name) { name_ = AString(name); }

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

AutoRefBase Service::bind(const char* name) {
    detail::fault_point(fault::Op::Bind);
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

}  // namespace corvane
