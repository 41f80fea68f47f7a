# SPDX-License-Identifier: GPL-3.0-or-later
# One INTERFACE target carries the language level, the warning, sanitizer and fuzzing flags;
# every target links it.
add_library(bw_flags INTERFACE)
target_compile_features(bw_flags INTERFACE cxx_std_20)
target_compile_options(bw_flags INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>
  $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual>
  $<$<CXX_COMPILER_ID:MSVC>:/W4 /utf-8>
  # GCC 12 reports overlapping copies inside std::string that cannot happen (its bug 105329),
  # at -O2 and above; with warnings as errors that would fail correct code.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
# The Qt targets turn no byte string into text unnoticed: every conversion names its encoding.
add_library(bw_qt_flags INTERFACE)
target_compile_definitions(bw_qt_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)

if(BW_WERROR)
  target_compile_options(bw_flags INTERFACE $<$<CXX_COMPILER_ID:MSVC>:/WX> $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-Werror>)
endif()
if(BW_SANITIZE)
  target_compile_options(bw_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(bw_flags INTERFACE -fsanitize=address,undefined)
endif()
if(BW_FUZZ)
  target_compile_options(bw_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A program whose entry is wmain on Windows (the wide command line, through bw_wide_main);
# mingw needs -municode.
function(bw_wide_entry target)
  target_link_libraries(${target} PRIVATE bw_wide_main)
  if(WIN32 AND MINGW)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# Puts an executable into the program folder (or its bin/ with BIN).
function(bw_program_output target)
  cmake_parse_arguments(ARG "BIN" "" "" ${ARGN})
  if(ARG_BIN)
    set(dir "${BW_BIN_DIR}")
  else()
    set(dir "${BW_PROGRAM_DIR}")
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")
  foreach(cfg Debug Release RelWithDebInfo MinSizeRel)
    string(TOUPPER ${cfg} CFG)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY_${CFG} "${dir}")
  endforeach()
endfunction()

# A path of the build machine as the tests see it: under Wine the root of the Linux file
# system is drive Z:, written with the native separator (doubled for a C string literal).
function(bw_target_path out path)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    string(REPLACE "/" "\\\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A GoogleTest executable of the tests/ tree.
#
# SERIAL_UNDER_WINE names, as a --gtest_filter pattern ("*" for all), the tests that gather
# entropy for keys or signatures. Built for Windows they run alone: libgcrypt's entropy poll
# lists every handle of the system, and Wine's server can crash when other processes end
# meanwhile (wineserver 8.0, SIGSEGV in get_system_handles). Every program of the run then hangs on its pipe to the dead
# server or starts a server of its own. The window's tests that wait for the foreground window
# run alone for another reason: the windows of tests running beside them take it.
function(bw_test name)
  cmake_parse_arguments(ARG "" "SERIAL_UNDER_WINE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main bw_flags)
  bw_target_path(data "${PROJECT_SOURCE_DIR}/tests/data")
  bw_target_path(program "${BW_PROGRAM_DIR}")
  bw_target_path(bin "${BW_BIN_DIR}")
  bw_target_path(standin "${BW_STANDIN_BUILDER}")
  target_compile_definitions(${name} PRIVATE
    BW_TEST_DATA="${data}" BW_PROGRAM_DIR="${program}" BW_BIN_DIR="${bin}"
    BW_STANDIN_BUILDER="${standin}")
  add_dependencies(${name} bw_standin_builder)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Built for Windows, the tests are listed when ctest starts, in its Wine prefix, rather than
  # by the build in the user's; they run on the Qt platform their caller names.
  if(CMAKE_CROSSCOMPILING)
    set(mode PRE_TEST)
    set(platform)
  else()
    set(mode POST_BUILD)
    set(platform ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  # A run that falls back to the user's state folder must not write into the real one.
  set(properties ${platform}
    ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/tests/state")
  if(CMAKE_CROSSCOMPILING AND ARG_SERIAL_UNDER_WINE STREQUAL "*")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${mode}
      PROPERTIES ${properties} RUN_SERIAL TRUE)
  elseif(CMAKE_CROSSCOMPILING AND ARG_SERIAL_UNDER_WINE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${mode}
      TEST_FILTER "-${ARG_SERIAL_UNDER_WINE}" PROPERTIES ${properties})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${mode}
      TEST_FILTER "${ARG_SERIAL_UNDER_WINE}" TEST_LIST ${name}_SERIAL_TESTS
      PROPERTIES ${properties} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${mode} PROPERTIES
      ${properties})
  endif()
endfunction()

# One library per folder, from the sources it lists (the folder's own, not its subfolders'). The
# include root is the project root, so headers are included as "folder/file.h".
function(bw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE bw_flags ${ARG_PRIVATE})
endfunction()

# Adds the named per-system sources to `target`: each name from win32/ or posix/, whichever
# system the build is for; both folders hold a file of every name.
function(bw_system_sources target)
  if(WIN32)
    set(system win32)
  else()
    set(system posix)
  endif()
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/${system}/")
  target_sources(${target} PRIVATE ${ARGN})
endfunction()
