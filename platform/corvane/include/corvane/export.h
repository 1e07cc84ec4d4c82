// Symbol visibility for the corvane shared library.
//
// CORVANE_API marks what corvane.dll exports. CORVANE_VISIBLE marks the
// classes that the headers define inline for every module (their type
// information must be one type across modules on Linux, where each shared
// object would otherwise hide its own copy).
#pragma once

#if defined(_WIN32)
#  if defined(CORVANE_BUILDING)
#    define CORVANE_API __declspec(dllexport)
#  else
#    define CORVANE_API __declspec(dllimport)
#  endif
#  define CORVANE_VISIBLE
#else
#  define CORVANE_API __attribute__((visibility("default")))
#  define CORVANE_VISIBLE __attribute__((visibility("default")))
#endif
