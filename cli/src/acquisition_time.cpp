// Placeholder until the server's meaning of the acquisition settings is known.
#include "acquisition_time.h"

namespace zelctl {

double acquisition_seconds() { return 0; }

}  // namespace zelctl
