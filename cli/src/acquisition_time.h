// How long a measure acquires, from the server's configuration: what the
// live progress bar runs against.
#pragma once

namespace zelctl {

// Seconds; 0 when the configuration cannot be read (the bar is left out).
double acquisition_seconds();

}  // namespace zelctl
