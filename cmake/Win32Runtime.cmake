# How the GCC runtime reaches the Windows binaries.
#
# By default libgcc, libstdc++ and winpthread are linked statically into
# every module, so each DLL and EXE stands alone. Each module then has an
# unwinder of its own (i686 DWARF-2), which cannot unwind another module's
# frames: no exception may cross a module boundary. corvane is built for
# that (see platform/corvane/include/corvane/errors.h), and so must be
# every module that calls into another.
#
# ZEL_WIN32_STATIC_RUNTIME=OFF links libgcc and winpthread as DLLs instead
# (libstdc++ stays static) and copies them beside the binaries; only for
# diagnosing unwinding problems, never for what ships.
option(ZEL_WIN32_STATIC_RUNTIME "Link libgcc, libstdc++ and winpthread statically into every Windows module" ON)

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
