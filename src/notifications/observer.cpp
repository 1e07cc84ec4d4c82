#include "notifications/observer.h"

using ::zel_dotnet::mw::AutoRef;
using ::zel_dotnet::mw::Service;
using ::zel_dotnet::mw::Symbol;
using ::zel_dotnet::mw::Tuple;
using com::sarvel::zel::NotificationObserver;

__NotificationObserver_onMessage::__NotificationObserver_onMessage()
    : CallMethod(NotificationObserver::kClassName, kMethodName) {}

__NotificationObserver_onMessage::~__NotificationObserver_onMessage() = default;

int32_t __NotificationObserver_onMessage::invoke(AutoRef<Service> target, const Tuple& request, Tuple& reply) {
    (void)reply;
    static const Symbol kMessage("message");
    // The method is registered for the observer class, but any service built
    // with that class name reaches it: only a real observer is called.
    auto* observer = dynamic_cast<NotificationObserver*>(target.get());
    if (!observer) return 0;
    const Tuple* message = nullptr;  // read in place, while the request lives
    request.get_tuple(kMessage, message);
    return observer->onMessage(*message);
}

namespace zel_dotnet {
namespace notifications {

__NotificationObserver_onMessage& on_message_method() {
    // Made once per process, destroyed at unload after the client state.
    static __NotificationObserver_onMessage method;
    return method;
}

}  // namespace notifications
}  // namespace zel_dotnet
