// Counted references, services, call methods and the service manager.
//
// These classes are compiled into every module that uses them (only the
// functions in corvane::detail below live in corvane.dll). The operations
// that a service, a call method or the middleware implements may raise;
// each is entered through a trampoline compiled into the module that built
// the object, which turns what it raised into a code, and the public
// operations raise that code again in the caller's module. So no exception
// crosses a module boundary (see corvane/errors.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/errors.h"
#include "corvane/export.h"
#include "corvane/tuple.h"
#include "corvane/values.h"

namespace corvane {

class RefObject;
class AutoRefBase;
class Service;
class ServiceManager;

namespace detail {

// The arguments of one call, whichever overload it came through (a null
// method and a null context select the overloads without them).
struct CallArgs {
    const char* method;
    const Tuple* request;
    Tuple* reply;
    const Tuple* context;
};
// Runs a call on a service inside the module that built it; answers 0 and
// the status, or the code that the call raised.
using CallEntry = int32_t (*)(Service& target, const CallArgs& args, int32_t& status) noexcept;

CORVANE_API int32_t init(int argc, char** argv) noexcept;
CORVANE_API int32_t bind(const char* name, AutoRefBase& out) noexcept;
// The call-method table's dispatch of a call on a local service.
CORVANE_API int32_t dispatch_local(Service& target, const Tuple& request, Tuple& reply, int32_t& status) noexcept;
// The calling thread's session context.
CORVANE_API bool get_session_context(Tuple& out) noexcept;
CORVANE_API void set_session_context(const Tuple& context) noexcept;
CORVANE_API void clear_session_context() noexcept;

}  // namespace detail

// Starts the middleware. Safe to call more than once; answers 0.
inline int32_t init(int argc = 0, char** argv = nullptr) {
    detail::check(detail::init(argc, argv));
    return 0;
}

// A lock a service offers to code that serialises work on it.
class CriticalSection {
public:
    void enter() { m_.lock(); }
    void leave() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

// A reference-counted object. It is created with a count of 0; the first
// counted reference that takes it brings the count to 1, and the release
// that brings the count back to 0 deletes it. Counting is thread-safe.
// Objects are made with `new` and held through counted references.
class CORVANE_VISIBLE RefObject {
public:
    RefObject() noexcept = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;
    virtual ~RefObject() = default;

    virtual long attach() { return ++refs_; }
    virtual long release() {
        const long n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    virtual long nested_attach() { return attach(); }
    virtual long nested_release() { return release(); }

    long ref_count() const noexcept { return refs_.load(); }

private:
    std::atomic<long> refs_{0};
};

class CORVANE_VISIBLE Interface : public RefObject {
public:
    virtual long interface_release() { return release(); }
    virtual int32_t Run() { return 0; }  // services run on the middleware's threads
    virtual CriticalSection* get_cs() { return &cs_; }
    virtual bool is_proxy() const { return false; }  // true for a stand-in of a remote service

private:
    CriticalSection cs_;
};

// A counted reference to a RefObject, empty by default. Taking an object
// attaches it; dropping it (set_, reassignment, destruction) releases it.
class AutoRefBase {
public:
    AutoRefBase() noexcept = default;
    explicit AutoRefBase(RefObject* object) : object_(object) {
        if (object_) object_->attach();
    }
    AutoRefBase(const AutoRefBase& other) : AutoRefBase(other.object_) {}
    AutoRefBase(AutoRefBase&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    AutoRefBase& operator=(const AutoRefBase& other) {
        set_(other.object_);
        return *this;
    }
    AutoRefBase& operator=(AutoRefBase&& other) noexcept {
        if (this != &other) {
            RefObject* old = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            if (old) old->release();
        }
        return *this;
    }
    ~AutoRefBase() {
        if (object_) object_->release();
    }

    RefObject* get_() const noexcept { return object_; }
    // Takes `object` (attaching it) and releases the object held before.
    void set_(RefObject* object) {
        if (object) object->attach();  // first: taking the object already held must not delete it
        RefObject* old = object_;
        object_ = object;
        if (old) old->release();
    }
    bool is_empty() const noexcept { return object_ == nullptr; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    RefObject* object_ = nullptr;
};

// Typed view of a counted reference. T derives from RefObject.
template <class T>
class AutoRef : public AutoRefBase {
public:
    AutoRef() noexcept = default;
    explicit AutoRef(T* object) : AutoRefBase(object) {}
    T* get() const noexcept { return static_cast<T*>(get_()); }
    void set(T* object) { set_(object); }
    // Raises error::EmptyReference on an empty reference.
    T* operator->() const {
        if (is_empty()) raise(error::EmptyReference);
        return get();
    }
};

// A service: an object with a class name and a service name that receives
// calls.
//
// Its nineteen virtual operations, in slot order: the destructor, attach,
// release, nested_attach, nested_release, interface_release, Run, get_cs,
// is_proxy, do_call(request, reply, context), do_call(request, reply),
// get_service, get_session_context, set_session_context,
// get_self_session_context, set_self_session_context, connect,
// do_call(method, request, reply, context), do_call(method, request, reply).
//
// The four `call` operations are what callers use. Each counts one Call
// occurrence for fault control, runs the matching `do_call` in the module
// that built the service, and raises there what it raised. A service
// receives calls by overriding `do_call`: the base versions forward to the
// three-argument one, which finds the CallMethod registered for (the
// service's class name, the request's class name) and runs its handler, or
// answers error::NoSuchMethod without one. The overloads without a context
// pass the calling thread's session context.
//
// Session contexts belong to the calling thread: get_session_context reads
// the current thread's context, set_session_context and
// set_self_session_context replace it. None of these raises.
class CORVANE_VISIBLE Service : public Interface {
public:
    class CallMethod;

    explicit Service(const char* class_name)  // null: empty class name
        : class_name_(class_name), entry_(&Service::entry) {}
    ~Service() override = default;

    int32_t call(const Tuple& request, Tuple& reply, const Tuple& context) {
        return run({nullptr, &request, &reply, &context});
    }
    int32_t call(const Tuple& request, Tuple& reply) { return run({nullptr, &request, &reply, nullptr}); }
    // Calls with the request's class name set to `method`.
    int32_t call(const char* method, const Tuple& request, Tuple& reply, const Tuple& context) {
        return run({method ? method : "", &request, &reply, &context});
    }
    int32_t call(const char* method, const Tuple& request, Tuple& reply) {
        return run({method ? method : "", &request, &reply, nullptr});
    }

    virtual int32_t do_call(const Tuple& request, Tuple& reply, const Tuple& context) {
        (void)context;
        int32_t status = 0;
        detail::check(detail::dispatch_local(*this, request, reply, status));
        return status;
    }
    virtual int32_t do_call(const Tuple& request, Tuple& reply) {
        Tuple context;
        get_session_context(context);
        return do_call(request, reply, context);
    }
    virtual Service* get_service() { return this; }
    // Copies the thread's context into `context`, reusing its storage;
    // false (and `context` untouched) when the thread has none, false too
    // when the copy failed (`context` then holds any of the fields).
    virtual bool get_session_context(Tuple& context) const { return detail::get_session_context(context); }
    virtual void set_session_context(const Tuple& context) { detail::set_session_context(context); }
    // This service's own context: class "corvane.SessionContext" with the
    // fields "class" and "service" (its class and service names).
    virtual void get_self_session_context(Tuple& context) const {
        Tuple self("corvane.SessionContext");
        self.set_astring("class", class_name_);
        self.set_astring("service", name_);
        context = std::move(self);
    }
    virtual void set_self_session_context() {
        Tuple self;
        get_self_session_context(self);
        set_session_context(self);
    }
    // Points a proxy at another address (name "<class>:<service>", address
    // "TCPIP:<host>:<port>"); answers 0 or a negative status, and never
    // raises. A local service cannot be redirected: error::NotConnected.
    virtual int32_t connect(const char* name, const char* address) {
        (void)name;
        (void)address;
        return error::NotConnected;
    }
    virtual int32_t do_call(const char* method, const Tuple& request, Tuple& reply, const Tuple& context) {
        Tuple named(request);
        named.set_class_name(Symbol(method));
        return do_call(named, reply, context);
    }
    virtual int32_t do_call(const char* method, const Tuple& request, Tuple& reply) {
        Tuple named(request);
        named.set_class_name(Symbol(method));
        return do_call(named, reply);
    }

    const AString& class_name() const noexcept { return class_name_; }
    const AString& name() const noexcept { return name_; }
    void set_name(const char* name) { name_ = AString(name); }  // null: empty

    // Makes the service reachable through the manager's endpoints under its
    // class and service name, replacing (and releasing) a service published
    // before under the same pair. Answers 0, or a negative status without a
    // manager.
    int32_t publish(ServiceManager* manager);
    int32_t publish(const AutoRefBase& manager);

    // A reference to the service named "<class>:<service>@TCPIP:<host>:<port>".
    // A service published on this process's manager answers when <host>:<port>
    // is one of the manager's open endpoints; an endpoint opened on 0.0.0.0
    // also answers to the loopback names (localhost, 127.x.x.x, ::1). Any
    // other name goes to the network transport (corvane/net.h). Empty on
    // failure, on a malformed name and on a null text.
    static AutoRefBase bind(const char* name) {
        AutoRefBase out;
        detail::check(detail::bind(name, out));
        return out;
    }

    // Clears the calling thread's session context.
    static void clear_session_context() { detail::clear_session_context(); }

    // For the middleware's own threads: runs a call received for this
    // service without counting it as a caller's call. Never raises.
    int32_t deliver(const Tuple& request, Tuple& reply, const Tuple& context, int32_t& status) noexcept {
        return entry_(*this, {nullptr, &request, &reply, &context}, status);
    }

private:
    int32_t run(const detail::CallArgs& args) {
        detail::fault_point(fault::Op::Call);
        int32_t status = 0;
        detail::check(entry_(*this, args, status));
        return status;
    }

    static int32_t entry(Service& s, const detail::CallArgs& a, int32_t& status) noexcept {
        try {
            if (a.method)
                status = a.context ? s.do_call(a.method, *a.request, *a.reply, *a.context)
                                   : s.do_call(a.method, *a.request, *a.reply);
            else
                status = a.context ? s.do_call(*a.request, *a.reply, *a.context) : s.do_call(*a.request, *a.reply);
            return 0;
        } catch (int code) {
            return code != 0 ? code : error::Internal;
        } catch (...) {
            return error::Internal;
        }
    }

    AString class_name_;
    AString name_;
    detail::CallEntry entry_;  // set by the constructor, in the module that built the service
};

namespace detail {
// Runs a call method's handler inside the module that defined it; answers 0
// and the status, or the code that the handler raised.
using InvokeEntry = int32_t (*)(Service::CallMethod& method, Service* target, const Tuple& request, Tuple& reply,
                                int32_t& status) noexcept;
CORVANE_API void register_call_method(Service::CallMethod* method, InvokeEntry entry) noexcept;
CORVANE_API void unregister_call_method(Service::CallMethod* method) noexcept;
}  // namespace detail

// A process-wide handler for one method of one service class. Construction
// registers it in the call-method table under (class name, method name),
// replacing an earlier registration for the same pair; destruction removes
// it. The middleware calls `invoke` with a counted reference to the target
// service, the request and the reply, and takes its result as the status;
// what `invoke` raises is raised to the caller of `call`.
class CORVANE_VISIBLE Service::CallMethod {
public:
    CallMethod(const char* class_name, const char* method_name)
        : class_name_(class_name), method_name_(method_name) {
        detail::register_call_method(this, &CallMethod::entry);
    }
    CallMethod(const CallMethod&) = delete;
    CallMethod& operator=(const CallMethod&) = delete;
    virtual ~CallMethod() { detail::unregister_call_method(this); }
    virtual bool is_oneway() const { return false; }  // the caller waits for the reply
    virtual int32_t invoke(AutoRef<Service> target, const Tuple& request, Tuple& reply) = 0;

    const AString& class_name() const noexcept { return class_name_; }
    const AString& method_name() const noexcept { return method_name_; }

private:
    static int32_t entry(CallMethod& m, Service* target, const Tuple& request, Tuple& reply,
                         int32_t& status) noexcept {
        try {
            status = m.invoke(AutoRef<Service>(target), request, reply);
            return 0;
        } catch (int code) {
            return code != 0 ? code : error::Internal;
        } catch (...) {
            return error::Internal;
        }
    }

    AString class_name_;
    AString method_name_;
};

// "TCPIP:<host>:<port>" split into its parts (the host ends at the last
// colon). False for a null or malformed text or a port outside 1..65535.
struct CORVANE_API Address {
    std::string host;
    int port = 0;
    std::string text() const;  // "TCPIP:<host>:<port>"
};
CORVANE_API bool parse_address(const char* text, Address& out);
// True for "localhost", 127.0.0.0/8 and "::1".
CORVANE_API bool is_loopback_host(const std::string& host);

// The process's service manager: its published services and its endpoints.
// It lives in corvane.dll; its operations raise only what fault control arms.
class CORVANE_API ServiceManager : public RefObject {
public:
    // The process's manager, created on first use and kept until exit.
    static ServiceManager* auto_create() noexcept;

    // Opens an endpoint "TCPIP:<host>:<port>". False for a null or malformed
    // address, a port outside 1..65535, an address already open, or (with a
    // network transport) an address that cannot be listened on.
    bool open_endpoint(const char* address) {
        bool ok = false;
        detail::check(open_endpoint_(address, ok));
        return ok;
    }
    // Closes an open endpoint; false when it was not open. It has closed by
    // the time this returns, except where nothing may wait for the I/O
    // thread (in DllMain, or while the process exits): then it closes
    // moments later, on that thread.
    bool close_endpoint(const char* address) {
        bool ok = false;
        detail::check(close_endpoint_(address, ok));
        return ok;
    }
    bool is_endpoint_open(const char* address) const noexcept;
    std::vector<std::string> endpoints() const;

    int32_t publish(Service* service) {  // see Service::publish
        detail::fault_point(fault::Op::Publish);
        return publish_(service);
    }
    // Withdraws a published service; false when it was not published.
    bool unpublish(Service* service) noexcept;
    // The published service of that class and service name, or empty.
    AutoRef<Service> find(const char* class_name, const char* service_name) const;

    // By default the network transport delivers calls only from the hosts
    // this process has bound a service on (the whole rule is in
    // corvane/net.h). A server process that must serve any peer says so
    // here; the client library never does.
    void serve_any_peer(bool any) noexcept { any_peer_.store(any); }
    bool serves_any_peer() const noexcept { return any_peer_.load(); }

    struct Impl;

private:
    ServiceManager();
    ~ServiceManager() override;
    int32_t open_endpoint_(const char* address, bool& ok) noexcept;
    int32_t close_endpoint_(const char* address, bool& ok) noexcept;
    bool open(const char* address);
    bool close(const char* address);
    int32_t publish_(Service* service) noexcept;
    int32_t insert(Service* service);
    friend class Service;
    Impl* impl_;
    std::atomic<bool> any_peer_{false};
};

inline int32_t Service::publish(ServiceManager* manager) {
    detail::fault_point(fault::Op::Publish);
    if (!manager) return error::NotConnected;
    return manager->publish_(this);
}

inline int32_t Service::publish(const AutoRefBase& manager) {
    return publish(dynamic_cast<ServiceManager*>(manager.get_()));
}

}  // namespace corvane
