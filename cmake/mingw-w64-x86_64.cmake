# Cross build for 64-bit Windows with Debian's mingw-w64 compilers
# (packages g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The programs run under Wine on this machine, so tests (and anything else
# CMake runs from the build) go through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VMZ_MINGW_PREFIX x86_64-w64-mingw32)
# The "posix" flavour of the compilers: its C++ library has the full
# <chrono> and <thread> support of the native one.
set(CMAKE_C_COMPILER ${VMZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VMZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VMZ_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VMZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VMZ_WINE wine)
if(VMZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VMZ_WINE})
endif()
