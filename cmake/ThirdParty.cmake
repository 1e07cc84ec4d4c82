# Header-only libraries from the host system, exposed one by one.
#
# The cross build must never see /usr/include as a whole (its C library
# headers are the host's), so each library's headers are linked into a
# folder of their own in the build tree and only that folder is added.
set(ZEL_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${ZEL_THIRD_PARTY_INCLUDE})

function(zel_expose_headers target)
  # Remaining arguments: paths under /usr/include (files or folders).
  foreach(item IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${item})
      message(FATAL_ERROR "/usr/include/${item} is missing: run scripts/bootstrap.sh")
    endif()
    if(NOT EXISTS ${ZEL_THIRD_PARTY_INCLUDE}/${item})
      file(CREATE_LINK /usr/include/${item} ${ZEL_THIRD_PARTY_INCLUDE}/${item} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${ZEL_THIRD_PARTY_INCLUDE})
endfunction()

# Standalone asio (libasio-dev).
zel_expose_headers(zel_asio asio.hpp asio)
target_compile_definitions(zel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(WIN32)
  target_compile_definitions(zel_asio INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)
  target_link_libraries(zel_asio INTERFACE ws2_32 mswsock)
endif()

# msgpack-cxx (libmsgpack-cxx-dev), without Boost.
zel_expose_headers(zel_msgpack msgpack.hpp msgpack)
target_compile_definitions(zel_msgpack INTERFACE MSGPACK_NO_BOOST)

# nlohmann-json (nlohmann-json3-dev): the simulator's state and zelctl's JSON.
zel_expose_headers(zel_json nlohmann)

# CLI11 (libcli11-dev): zelctl's and zel-sim's arguments, with their help
# wrapped to 80 columns (cmake/cli11/zel_help_format.h).
zel_expose_headers(zel_cli11 CLI)
target_include_directories(zel_cli11 INTERFACE ${CMAKE_CURRENT_LIST_DIR}/cli11)
