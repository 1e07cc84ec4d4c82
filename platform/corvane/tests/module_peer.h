// A second module for module_test.cpp: it calls services and raises from
// handlers on its own side of a module boundary.
#pragma once

#include <cstdint>

#include "corvane/corvane.h"

#if defined(_WIN32)
#  if defined(MODULE_PEER_BUILDING)
#    define MODULE_PEER_API __declspec(dllexport)
#  else
#    define MODULE_PEER_API __declspec(dllimport)
#  endif
#else
#  define MODULE_PEER_API __attribute__((visibility("default")))
#endif

// Answers what the call raised (0 for nothing) and, when it returned, its status.
extern "C" MODULE_PEER_API int32_t peer_call(corvane::Service* service, const char* method, int32_t* status);
// A service of `class_name` built in this module, whose call method for
// "<class_name>.raise" raises -61 and for "<class_name>.ok" answers 7.
extern "C" MODULE_PEER_API corvane::Service* peer_make_service(const char* class_name);
extern "C" MODULE_PEER_API void peer_drop_service();
// What Service::bind raised here (0 for nothing).
extern "C" MODULE_PEER_API int32_t peer_bind(const char* name);
// What reading `field` of `tuple` as an int raised here (0 for nothing).
extern "C" MODULE_PEER_API int32_t peer_read_int(const corvane::Tuple* tuple, const char* field);
