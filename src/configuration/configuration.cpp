#include "configuration/configuration.h"
namespace zel_dotnet {
namespace configuration {
int32_t get_configuration(InstrumentConfigurationRecord*) { return 2; }
int32_t set_configuration(const InstrumentConfigurationRecord&) { return 2; }
}  // namespace configuration
}  // namespace zel_dotnet
