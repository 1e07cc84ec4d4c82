// PLACEHOLDER until the registration is written.
#include "notifications/registration.h"
namespace zel_dotnet {
namespace notifications {
int32_t register_observer(const char*, const char*, zel_notification_callback, zel_notification_callback,
                          zel_notification_callback) noexcept {
    return 1;
}
int32_t unregister_observer() { return 1; }
}  // namespace notifications
}  // namespace zel_dotnet
