// Counted references, services, call methods and the service manager.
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

// Starts the middleware. Safe to call more than once; answers 0.
CORVANE_API int32_t init(int argc = 0, char** argv = nullptr);

class ServiceManager;

// A lock a service offers to code that serialises work on it.
class CORVANE_API CriticalSection {
public:
    void enter() { m_.lock(); }
    void leave() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

// A reference-counted object. It is created with a count of 0; the first
// counted reference that takes it brings the count to 1, and the release
// that brings the count back to 0 deletes it. Counting is thread-safe.
class CORVANE_API RefObject {
public:
    RefObject() noexcept = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;
    virtual ~RefObject();

    virtual long attach();
    virtual long release();
    virtual long nested_attach();   // same as attach here
    virtual long nested_release();  // same as release here

    long ref_count() const noexcept { return refs_.load(); }

private:
    std::atomic<long> refs_{0};
};

class CORVANE_API Interface : public RefObject {
public:
    virtual long interface_release();  // same as release
    virtual int32_t Run();             // services run on the middleware's threads: 0
    virtual CriticalSection* get_cs();
    virtual bool is_proxy() const;     // true for a stand-in of a remote service

private:
    CriticalSection cs_;
};

// A counted reference to a RefObject, empty by default. Taking an object
// attaches it; dropping it (set_, reassignment, destruction) releases it.
class CORVANE_API AutoRefBase {
public:
    AutoRefBase() noexcept = default;
    explicit AutoRefBase(RefObject* object);
    AutoRefBase(const AutoRefBase& other);
    AutoRefBase(AutoRefBase&& other) noexcept;
    AutoRefBase& operator=(const AutoRefBase& other);
    AutoRefBase& operator=(AutoRefBase&& other) noexcept;
    ~AutoRefBase();

    RefObject* get_() const noexcept { return object_; }
    // Takes `object` (attaching it) and releases the object held before.
    void set_(RefObject* object);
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
// calls. A local service receives its calls through the call-method table:
// `call` finds the CallMethod registered for (the service's class name, the
// request's class name) and runs its handler, or returns
// error::NoSuchMethod without one. Subclasses that want to receive calls
// directly override the three-argument call(request, reply, context); every
// other overload ends there.
//
// Session contexts belong to the calling thread: get_session_context reads
// the current thread's context, set_session_context and
// set_self_session_context replace it.
class CORVANE_API Service : public Interface {
public:
    class CallMethod;

    explicit Service(const char* class_name);  // null: empty class name
    ~Service() override;

    virtual int32_t call(const Tuple& request, Tuple& reply, const Tuple& context);
    virtual int32_t call(const Tuple& request, Tuple& reply);
    virtual Service* get_service();
    // Copies the thread's context into `context`; false (and `context`
    // untouched) when the thread has none.
    virtual bool get_session_context(Tuple& context) const;
    virtual void set_session_context(const Tuple& context);
    // This service's own context: class "corvane.SessionContext" with the
    // fields "class" and "service" (its class and service names).
    virtual void get_self_session_context(Tuple& context) const;
    virtual void set_self_session_context();
    // Points a proxy at another address (name "<class>:<service>", address
    // "TCPIP:<host>:<port>"); answers 0 or a negative status. A local
    // service cannot be redirected: error::NotConnected.
    virtual int32_t connect(const char* name, const char* address);
    // Calls with the request's class name set to `method`.
    virtual int32_t call(const char* method, const Tuple& request, Tuple& reply, const Tuple& context);
    virtual int32_t call(const char* method, const Tuple& request, Tuple& reply);

    const AString& class_name() const noexcept { return class_name_; }
    const AString& name() const noexcept { return name_; }
    void set_name(const char* name);  // null: empty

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
    // other name goes to the network transport, when there is one. Empty on
    // failure, on a malformed name and on a null text.
    static AutoRefBase bind(const char* name);

    // Clears the calling thread's session context.
    static void clear_session_context();

private:
    AString class_name_;
    AString name_;
};

// A process-wide handler for one method of one service class. Construction
// registers it in the call-method table under (class name, method name),
// replacing an earlier registration for the same pair; destruction removes
// it. The middleware calls `invoke` with a counted reference to the target
// service, the request and the reply, and takes its result as the status.
class CORVANE_API Service::CallMethod {
public:
    CallMethod(const char* class_name, const char* method_name);
    CallMethod(const CallMethod&) = delete;
    CallMethod& operator=(const CallMethod&) = delete;
    virtual ~CallMethod();
    virtual bool is_oneway() const;  // false: the caller waits for the reply
    virtual int32_t invoke(AutoRef<Service> target, const Tuple& request, Tuple& reply) = 0;

    const AString& class_name() const noexcept { return class_name_; }
    const AString& method_name() const noexcept { return method_name_; }

private:
    AString class_name_;
    AString method_name_;
};

// The process's service manager: its published services and its endpoints.
class CORVANE_API ServiceManager : public RefObject {
public:
    // The process's manager, created on first use and kept until exit.
    static ServiceManager* auto_create();

    // Opens an endpoint "TCPIP:<host>:<port>". False for a null or malformed
    // address, a port outside 1..65535, an address already open, or (with a
    // network transport) an address that cannot be listened on.
    bool open_endpoint(const char* address);
    // Closes an open endpoint; false when it was not open.
    bool close_endpoint(const char* address);
    bool is_endpoint_open(const char* address) const;
    std::vector<std::string> endpoints() const;

    int32_t publish(Service* service);  // see Service::publish
    // Withdraws a published service; false when it was not published.
    bool unpublish(Service* service);
    // The published service of that class and service name, or empty.
    AutoRef<Service> find(const char* class_name, const char* service_name) const;

    // By default the network transport delivers calls only from the hosts
    // this process has bound a service on. A server process that must serve
    // any peer says so here; the client library never does.
    void serve_any_peer(bool any);
    bool serves_any_peer() const noexcept { return any_peer_.load(); }

    struct Impl;

private:
    ServiceManager();
    ~ServiceManager() override;
    Impl* impl_;
    std::atomic<bool> any_peer_{false};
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

}  // namespace corvane
