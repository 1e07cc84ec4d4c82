/*
 * Adds two ints for the test that looks exports up by name.
 */
#include "abi_probe.h"

// The export attribute comes from the header's declaration.
extern "C" int zel_abi_probe_add(int a, int b) { return a + b; }
