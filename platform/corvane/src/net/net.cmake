# Network transport sources, added to the corvane target.
target_sources(corvane PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply_fault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calling_peer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peer_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sockets.cpp
)
# The codec's reader and writer steps are small functions called for every
# byte of a frame; GCC's default growth limit for the file leaves some of
# them as calls once the file grows (callgrind: about a tenth more
# instructions to decode a list of small tuples).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/codec.cpp PROPERTIES COMPILE_OPTIONS "--param=inline-unit-growth=200")
endif()
# "internal.h" and "net/..." from every source of the library.
target_include_directories(corvane PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(corvane PRIVATE zel_asio zel_msgpack)
if(NOT WIN32)
  # The I/O thread runs the library's code until the process ends, so the
  # library must stay mapped when a host dlcloses it (on Windows the
  # transport pins its DLL when it starts the thread).
  target_link_options(corvane PRIVATE -Wl,-z,nodelete)
endif()
