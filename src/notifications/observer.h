// The local observer service to which the server sends its notifications,
// and the call method through which the middleware delivers them.
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace com {
namespace sarvel {
namespace zel {

// A service of class "com.sarvel.zel.NotificationObserver" that receives
// the server's notifications through `onMessage`. Defined wholly here, like
// ZELServer, so each module carries its own type information.
class NotificationObserver : public ::zel_dotnet::mw::Service {
public:
    using Tuple = ::zel_dotnet::mw::Tuple;

    static constexpr const char* kClassName = "com.sarvel.zel.NotificationObserver";
    // What an observer that handles nothing answers.
    static constexpr int32_t kNotHandled = -1000014;

    NotificationObserver() : Service(kClassName) {}
    ~NotificationObserver() override = default;

    virtual int32_t onMessage(const Tuple& message) {
        (void)message;
        return kNotHandled;
    }
};

}  // namespace zel
}  // namespace sarvel
}  // namespace com

// The handler of "com.sarvel.zel.NotificationObserver.onMessage": hands the
// request's "message" to the target observer and answers its status. A
// target that is empty or not an observer gets nothing and answers 0.
class __NotificationObserver_onMessage : public ::zel_dotnet::mw::Service::CallMethod {
public:
    static constexpr const char* kMethodName = "com.sarvel.zel.NotificationObserver.onMessage";

    __NotificationObserver_onMessage();
    ~__NotificationObserver_onMessage() override;
    int32_t invoke(::zel_dotnet::mw::AutoRef<::zel_dotnet::mw::Service> target,
                   const ::zel_dotnet::mw::Tuple& request, ::zel_dotnet::mw::Tuple& reply) override;
};

namespace zel_dotnet {
namespace notifications {

// The process's one onMessage call method, made on the first call.
__NotificationObserver_onMessage& on_message_method();

}  // namespace notifications
}  // namespace zel_dotnet
