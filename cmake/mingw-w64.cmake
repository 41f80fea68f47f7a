# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with mingw-w64 on Linux. The posix thread model gives
# std::thread; the runtime and zlib are linked statically so that each .exe runs on its own,
# and tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static archive, not the import library of zlib1.dll.
set(ZLIB_LIBRARY /usr/${BW_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib for the target")
set(ZLIB_INCLUDE_DIR /usr/${BW_MINGW_TRIPLE}/include CACHE PATH "zlib headers for the target")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(BW_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BW_WINE})
