#include "core/dates.h"

#include <ctime>

#include <zel_winrt.h>

namespace zel_dotnet {
namespace core {

int64_t to_epoch_seconds(const mw::TimeDate& date) {
    std::tm broken_down = date;
    return static_cast<int64_t>(_mktime64(&broken_down));
}

}  // namespace core
}  // namespace zel_dotnet
