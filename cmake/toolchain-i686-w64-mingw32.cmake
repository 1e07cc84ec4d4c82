# Cross build for 32-bit Windows with the MinGW-w64 posix-thread compilers.
#
# Everything is looked up in the MinGW sysroot only: host headers and
# libraries (/usr/include, /usr/lib) must never reach a Windows binary.
# How the GCC runtime is linked is decided in cmake/Win32Runtime.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZEL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZEL_MINGW_TRIPLET}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${ZEL_MINGW_TRIPLET}-ranlib CACHE FILEPATH "Archive indexer")

set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Microsoft record layout, spelled out: bit-fields packed as the Microsoft
# compilers do. Doubles and 64-bit integers are 8-aligned inside structs by
# the i686 Windows ABI itself; platform/winrt/tests/abi_test.cpp checks it.
set(CMAKE_C_FLAGS_INIT "-mms-bitfields")
set(CMAKE_CXX_FLAGS_INIT "-mms-bitfields")
