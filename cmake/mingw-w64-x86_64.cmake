# Cross-compiles Keldaran for 64-bit Windows with Debian's mingw-w64 (the
# POSIX-threads flavour, which GoogleTest needs for std::thread and
# std::mutex). Use with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELDARAN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELDARAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELDARAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELDARAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELDARAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on this machine through wine, for the tests and for
# GoogleTest's test discovery.
find_program(KELDARAN_WINE NAMES wine64 wine)
if(KELDARAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDARAN_WINE})
endif()
