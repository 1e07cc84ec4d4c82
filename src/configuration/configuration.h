// The server's configuration, read and written whole: the typed wrappers of
// the configuration classes and the two operations behind
// zel_get_configuration and zel_set_configuration.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"

namespace zel_dotnet {
namespace configuration {

int32_t get_configuration(InstrumentConfigurationRecord* record);
int32_t set_configuration(const InstrumentConfigurationRecord& record);

}  // namespace configuration
}  // namespace zel_dotnet
