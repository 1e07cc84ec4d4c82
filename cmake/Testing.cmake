# Test helpers shared by every directory.
#
# zel_add_gtest(<name> SOURCES <files...> [LIBS <targets...>])
#   An executable linked with GoogleTest's main. On Linux each test case is
#   its own ctest entry; when cross-compiling, the whole binary is one entry
#   run through the cross-compiling emulator (Wine), in the build tree's own
#   Wine prefix, which the fixture test `wine_prefix` creates first.
#
# zel_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
#   A Google Benchmark executable, built on Linux only and not a ctest entry:
#   run it by hand from bin/.
#
# Both builds expose the same targets, GTest::gtest and GTest::gtest_main
# (and GTest::gmock, GTest::gmock_main): on Linux from the installed package,
# in the cross build compiled from /usr/src/googletest with the cross compiler.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  set(ZEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${ZEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${ZEL_GOOGLETEST_SOURCE} is missing: run scripts/bootstrap.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Only matters to MSVC; keeps GoogleTest on the same C runtime as the tests.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # SYSTEM: our warning flags are not GoogleTest's business.
  add_subdirectory(${ZEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest
                   EXCLUDE_FROM_ALL SYSTEM)

  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(ZEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ZEL_WINE_PREFIX})
    add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init)
    set_tests_properties(wine_prefix PROPERTIES
      FIXTURES_SETUP wine TIMEOUT 300 LABELS wine)
    add_test(NAME wine_prefix_shutdown COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --shutdown)
    set_tests_properties(wine_prefix_shutdown PROPERTIES
      FIXTURES_CLEANUP wine TIMEOUT 60 LABELS wine)
    set(ZEL_WINE_FIXTURE wine)
  endif()
else()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()

function(zel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS wine)
    if(ZEL_WINE_FIXTURE)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ZEL_WINE_FIXTURE})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

function(zel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# Win32 build: every .dll and .exe in bin/ may import only Windows system
# DLLs, the project's own DLLs and the GCC runtime DLLs that the runtime
# choice (cmake/Win32Runtime.cmake) ships beside them. Runs on the host.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(ZEL_ALLOWED_IMPORTS
    # Windows system DLLs
    kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll gdi32.dll
    ole32.dll oleaut32.dll ws2_32.dll mswsock.dll iphlpapi.dll ntdll.dll
    bcrypt.dll crypt32.dll secur32.dll rpcrt4.dll shlwapi.dll version.dll
    winmm.dll dbghelp.dll
    # the .NET runtime, which the binding's assemblies (bindings/dotnet) import
    mscoree.dll
    # the project's own DLLs
    corvane.dll zel-dotnet.dll zel_abi_probe.dll corvane_module_peer.dll
    # the runtime shipped beside them
    ${ZEL_WIN32_RUNTIME_DLLS})
  add_test(NAME win32_self_contained
    COMMAND ${CMAKE_COMMAND}
      -DDIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
      -DOBJDUMP=${ZEL_OBJDUMP}
      "-DALLOWED=${ZEL_ALLOWED_IMPORTS}"
      -P ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake)
  set_tests_properties(win32_self_contained PROPERTIES TIMEOUT 120)
endif()
