// Ctrl-C as a count that the main thread polls: the handler only counts,
// so that a measure can be stopped cleanly and its result kept.
#pragma once

namespace zelctl {

void catch_interrupts();
int interrupts();  // how many Ctrl-C so far

}  // namespace zelctl
