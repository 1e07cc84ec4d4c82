# Test helpers shared by every directory.
#
# zel_add_gtest(<name> SOURCES <files...> [LIBS <targets...>])
#   An executable linked with GoogleTest's main. On Linux each test case is
#   its own ctest entry; when cross-compiling, the whole binary is one entry
#   run through the cross-compiling emulator (Wine).
find_package(GTest REQUIRED)
include(GoogleTest)

function(zel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
