// A measure lasts the acquisition settings' longest calibration duration
// (acq.calibration.maxDuration); with auto-stop it may end sooner.
#include "acquisition_time.h"

#include <memory>

#include "layout.h"
#include "record_json.h"
#include "times.h"
#include "zel_dotnet.h"

namespace zelctl {

double acquisition_seconds() {
    auto config = std::make_unique<InstrumentConfigurationRecord>();
    const int32_t r = zel_get_configuration(config.get());
    free_texts(configuration_layout(), config.get());
    return r == 0 ? seconds_of(config->acq.calibration.maxDuration) : 0.0;
}

}  // namespace zelctl
