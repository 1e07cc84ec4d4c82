// The process's service manager: endpoints and published services.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvane/fault.h"
#include "corvane/service.h"
#include "internal.h"

namespace corvane {

struct ServiceManager::Impl {
    struct Endpoint {
        Address addr;
        bool ready;  // false while the transport is still being asked to listen
    };
    using ServiceKey = std::pair<std::string, std::string>;  // (class, service name)

    // Guards the members below. Never held while the transport runs or while
    // a service is released, so neither can call back into a held lock (the
    // transport's I/O thread calls find, a handler may close an endpoint).
    mutable std::mutex lock;
    std::vector<Endpoint> endpoints;
    std::map<ServiceKey, AutoRef<Service>> services;

    std::vector<Endpoint>::iterator find_endpoint(const Address& a) {
        for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
            if (detail::same_endpoint(it->addr, a)) return it;
        return endpoints.end();
    }
};

ServiceManager::ServiceManager() : impl_(new Impl()) {}

ServiceManager::~ServiceManager() { delete impl_; }

ServiceManager* ServiceManager::auto_create() {
    // Never destroyed, and it holds a reference to itself, so no counted
    // reference ever deletes it and no static destructor order matters.
    static ServiceManager* manager = [] {
        auto* m = new ServiceManager();
        m->attach();
        return m;
    }();
    return manager;
}

bool ServiceManager::open_endpoint(const char* address) {
    detail::fault_point(fault::Op::OpenEndpoint);
    Address addr;
    if (!parse_address(address, addr)) return false;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        if (impl_->find_endpoint(addr) != impl_->endpoints.end()) return false;
        // Reserved, so that a concurrent open of the same address fails.
        impl_->endpoints.push_back(Impl::Endpoint{addr, false});
    }
    bool listening = true;
    if (detail::Transport* t = detail::transport()) {
        try {
            listening = t->listen(*this, addr);
        } catch (...) {
            listening = false;
        }
    }
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->find_endpoint(addr);
    if (it == impl_->endpoints.end()) return false;  // only this call removes its reservation
    if (!listening) {
        impl_->endpoints.erase(it);
        return false;
    }
    it->ready = true;
    return true;
}

bool ServiceManager::close_endpoint(const char* address) {
    detail::fault_point(fault::Op::CloseEndpoint);
    Address addr;
    if (!parse_address(address, addr)) return false;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        auto it = impl_->find_endpoint(addr);
        if (it == impl_->endpoints.end() || !it->ready) return false;
        addr = it->addr;  // the text it was opened with
        impl_->endpoints.erase(it);
    }
    if (detail::Transport* t = detail::transport()) t->unlisten(addr);
    return true;
}

bool ServiceManager::is_endpoint_open(const char* address) const {
    Address addr;
    if (!parse_address(address, addr)) return false;
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->find_endpoint(addr);
    return it != impl_->endpoints.end() && it->ready;
}

std::vector<std::string> ServiceManager::endpoints() const {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(impl_->lock);
    for (const auto& e : impl_->endpoints)
        if (e.ready) out.push_back(e.addr.text());
    return out;
}

int32_t ServiceManager::publish(Service* service) {
    detail::fault_point(fault::Op::Publish);
    if (!service) return error::EmptyReference;
    AutoRef<Service> held(service);
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        AutoRef<Service>& slot =
            impl_->services[Impl::ServiceKey(service->class_name().str(), service->name().str())];
        // The service published before under this pair ends up in `held`,
        // released after the lock is dropped.
        std::swap(slot, held);
    }
    return 0;
}

bool ServiceManager::unpublish(Service* service) {
    if (!service) return false;
    AutoRef<Service> dropped;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        // By identity: the service may have been renamed since it was published.
        for (auto it = impl_->services.begin(); it != impl_->services.end(); ++it) {
            if (it->second.get() != service) continue;
            dropped = std::move(it->second);
            impl_->services.erase(it);
            break;
        }
    }
    return !dropped.is_empty();
}

AutoRef<Service> ServiceManager::find(const char* class_name, const char* service_name) const {
    const Impl::ServiceKey key(class_name ? class_name : "", service_name ? service_name : "");
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->services.find(key);
    return it == impl_->services.end() ? AutoRef<Service>() : it->second;
}

void ServiceManager::serve_any_peer(bool any) { any_peer_.store(any); }

// ---- Service::publish --------------------------------------------------------

int32_t Service::publish(ServiceManager* manager) {
    if (!manager) {
        detail::fault_point(fault::Op::Publish);
        return error::NotConnected;
    }
    return manager->publish(this);  // counts the Publish occurrence
}

int32_t Service::publish(const AutoRefBase& manager) {
    return publish(dynamic_cast<ServiceManager*>(manager.get_()));
}

}  // namespace corvane
