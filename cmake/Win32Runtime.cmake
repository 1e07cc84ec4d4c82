# How the GCC runtime reaches the Windows binaries.
#
# libstdc++ is always linked statically. The middleware signals failures with
# C++ exceptions (a plain int) that leave corvane.dll and are caught in the
# calling module. With the i686 DWARF-2 unwinder that only works when every
# module registers its unwind tables with one shared unwinder, which is
# libgcc_s_dw2-1.dll (it imports libwinpthread-1.dll in turn). So by default
# libgcc and winpthread are shared, and both DLLs are copied beside the
# binaries, as they would be shipped beside the library.
#
# ZEL_WIN32_STATIC_RUNTIME=ON links libgcc and winpthread statically as well:
# every module then stands alone, but each has its own unwinder and no
# exception can cross a DLL boundary (the tests show it: they terminate).
option(ZEL_WIN32_STATIC_RUNTIME "Link libgcc and winpthread statically into every Windows module" OFF)

if(ZEL_WIN32_STATIC_RUNTIME)
  add_link_options(-static)
  set(ZEL_WIN32_RUNTIME_DLLS "")
else()
  add_link_options(-static-libstdc++)
  set(ZEL_WIN32_RUNTIME_DLLS libgcc_s_dw2-1.dll libwinpthread-1.dll)
endif()

foreach(dll IN LISTS ZEL_WIN32_RUNTIME_DLLS)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY ${dll_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
# A stale copy from an earlier shared-runtime configuration would hide a
# missing static link from the self-containedness test's run under Wine.
if(ZEL_WIN32_STATIC_RUNTIME)
  file(REMOVE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/libgcc_s_dw2-1.dll
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/libwinpthread-1.dll)
endif()

find_program(ZEL_OBJDUMP ${ZEL_MINGW_TRIPLET}-objdump REQUIRED)
