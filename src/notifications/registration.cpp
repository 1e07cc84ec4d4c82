#include "notifications/registration.h"

#include <limits>
#include <new>
#include <sstream>

#include "core/client_state.h"
#include "core/server_proxy.h"
#include "notifications/dispatch.h"

namespace zel_dotnet {
namespace notifications {

namespace {

constexpr const char* kObserverName = "zel_dotnet_observer";
constexpr const char* kListeningPrefix = "TCPIP:0.0.0.0:";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void empty(std::stringstream& text) {
    text.str(std::string());
    text.clear();
}

mw::ServiceManager& manager_of(const core::ClientState& s) {
    auto* manager = dynamic_cast<mw::ServiceManager*>(s.service_manager.get_());
    if (!manager) mw::fail_empty_reference();
    return *manager;
}

}  // namespace

int64_t observer_port(const char* port_text) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    const char* p = port_text;
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulated as a magnitude that stops growing at the limit, so no
    // length of digits overflows.
    int64_t magnitude = 0;
    const int64_t limit = negative ? -kMin : kMax;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return (negative ? -magnitude : magnitude) + 1;
}

ObserverTexts observer_texts(const char* host, const char* port_text) {
    const int64_t port = observer_port(port_text);
    std::ostringstream listening;
    listening << kListeningPrefix << port;
    std::ostringstream description;
    description << kObserverName << "@TCPIP:" << host << ":" << port;
    return {listening.str(), description.str()};
}

int32_t local_registration(const char* host, const char* port, zel_notification_callback status,
                           zel_notification_callback spectrum, zel_notification_callback detection) {
    core::ClientState& s = core::client_state();
    const ObserverTexts texts = observer_texts(host, port);
    if (!s.observer_description.is_empty()) return kAlreadyRegistered;

    mw::ServiceManager& manager = manager_of(s);
    bool opened = false;
    try {
        s.listening_address << texts.listening_address;  // empty while unregistered
        opened = manager.open_endpoint(texts.listening_address.c_str());
        if (!opened) {
            empty(s.listening_address);
            return kEndpointNotOpened;
        }

        ZELObserver* observer = nullptr;
        try {
            observer = new ZELObserver(spectrum, status, detection);
        } catch (const std::bad_alloc&) {
            observer = nullptr;
        }
        s.observer.set_(observer);  // releases the observer of an earlier registration
        if (!observer) {
            manager.close_endpoint(texts.listening_address.c_str());
            empty(s.listening_address);
            return kObserverNotCreated;
        }
        observer->set_name(kObserverName);
        (void)observer->publish(s.service_manager);  // a refusal goes unnoticed
        s.observer_description = mw::AString(texts.description);
        return kRegistered;
    } catch (...) {
        // The description is set last, so it is still empty here.
        if (opened) {
            try {
                manager.close_endpoint(texts.listening_address.c_str());
            } catch (...) {
                // Nothing more can be done for the endpoint.
            }
        }
        empty(s.listening_address);
        throw;
    }
}

int32_t register_observer(const char* host, const char* port, zel_notification_callback status,
                          zel_notification_callback spectrum, zel_notification_callback detection) noexcept {
    constexpr int32_t kNotRegistered = 1;
    constexpr int32_t kLocalOnly = 2;
    core::ClientState& s = core::client_state();
    try {
        core::first_call_startup();
        if (!host || !port) return kNotRegistered;
        if (local_registration(host, port, status, spectrum, detection) != kRegistered) return kNotRegistered;
    } catch (...) {
        return kNotRegistered;  // undone by the local registration
    }
    if (!s.connected) return kLocalOnly;
    int32_t answer = 0;
    try {
        answer = core::proxy::registerObserver(s.server, s.observer_description);
    } catch (...) {
        return kLocalOnly;  // the server could not be told; the local registration stays
    }
    if (answer < 0) {
        // The server refused: nothing will call the observer, so the local
        // side is withdrawn and the next call can register again.
        withdraw_locally(s);
        return answer;
    }
    return 0;
}

int32_t unregister_observer() {
    core::ClientState& s = core::client_state();
    if (s.observer_description.is_empty()) return 1;
    if (!s.connected) return 2;
    manager_of(s).close_endpoint(s.listening_address.str().c_str());
    empty(s.listening_address);
    // The local side is withdrawn whatever the server answers; a refusal is
    // passed on all the same.
    const int32_t status = core::proxy::unregisterObserver(s.server, s.observer_description);
    s.observer_description.clear();
    return core::proxy::refused_or_zero(status);
}

void withdraw_locally(core::ClientState& s) noexcept {
    try {
        auto* manager = dynamic_cast<mw::ServiceManager*>(s.service_manager.get_());
        if (!manager) return;
        // First, so that no call finds it while the endpoint closes.
        if (auto* observer = dynamic_cast<mw::Service*>(s.observer.get_())) manager->unpublish(observer);
        const std::string address = s.listening_address.str();
        if (!address.empty()) manager->close_endpoint(address.c_str());
        empty(s.listening_address);
        s.observer_description.clear();
    } catch (...) {
        // A failure raised by the middleware: nothing more can be withdrawn.
    }
}

}  // namespace notifications
}  // namespace zel_dotnet
