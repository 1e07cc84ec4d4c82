// The process's service manager: endpoints and published services. Its
// exported operations answer codes and never throw (see corvane/errors.h).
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
    std::map<ServiceKey, AutoRef<Service>, detail::TextPairLess> services;

    std::vector<Endpoint>::iterator find_endpoint(const Address& a) {
        for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
            if (detail::same_endpoint(it->addr, a)) return it;
        return endpoints.end();
    }
};

ServiceManager::ServiceManager() : impl_(new Impl()) {}

ServiceManager::~ServiceManager() { delete impl_; }

ServiceManager* ServiceManager::auto_create() noexcept {
    // Never destroyed, and it holds a reference to itself, so no counted
    // reference ever deletes it and no static destructor order matters.
    static ServiceManager* manager = [] {
        auto* m = new ServiceManager();
        m->attach();
        return m;
    }();
    return manager;
}

int32_t ServiceManager::open_endpoint_(const char* address, bool& ok) noexcept {
    ok = false;
    if (const int32_t code = detail::fault_hit(fault::Op::OpenEndpoint, nullptr)) return code;
    try {
        ok = open(address);
    } catch (...) {
        ok = false;  // out of memory: not opened
    }
    return 0;
}

bool ServiceManager::open(const char* address) {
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

int32_t ServiceManager::close_endpoint_(const char* address, bool& ok) noexcept {
    ok = false;
    if (const int32_t code = detail::fault_hit(fault::Op::CloseEndpoint, nullptr)) return code;
    try {
        ok = close(address);
    } catch (...) {
        ok = false;
    }
    return 0;
}

bool ServiceManager::close(const char* address) {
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

bool ServiceManager::is_endpoint_open(const char* address) const noexcept {
    try {
        Address addr;
        if (!parse_address(address, addr)) return false;
        std::lock_guard<std::mutex> g(impl_->lock);
        auto it = impl_->find_endpoint(addr);
        return it != impl_->endpoints.end() && it->ready;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> ServiceManager::endpoints() const {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(impl_->lock);
    for (const auto& e : impl_->endpoints)
        if (e.ready) out.push_back(e.addr.text());
    return out;
}

int32_t ServiceManager::publish_(Service* service) noexcept {
    if (!service) return error::EmptyReference;
    try {
        return insert(service);
    } catch (...) {
        return error::Internal;
    }
}

int32_t ServiceManager::insert(Service* service) {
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

bool ServiceManager::unpublish(Service* service) noexcept {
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
    const detail::TextPairView key(class_name ? class_name : "", service_name ? service_name : "");
    std::lock_guard<std::mutex> g(impl_->lock);
    auto it = impl_->services.find(key);
    return it == impl_->services.end() ? AutoRef<Service>() : it->second;
}

}  // namespace corvane
