# The Windows build beside the Linux one, so that the test command builds
# and tests both: each is a child build of this tree with a mingw-w64
# toolchain file (ExternalProject), in build/windows-ARCH/.
#
# build/windows-i686 is the programs' own setting, 32-bit Windows. Where
# wine can run 32-bit programs its tests run on it. A machine whose kernel
# runs no 32-bit code at all (wine32 then fails with "Exec format error")
# tests the same sources built for 64-bit Windows under 64-bit wine instead,
# in build/windows-x86_64; the 32-bit build is still made and its files
# checked. Where a compiler or wine is missing, the tests that need it are
# skipped and say why.
option(CDKIT_WINDOWS "Also build the programs for Windows and test them under wine" ON)
if(NOT CDKIT_WINDOWS)
  return()
endif()
include(ExternalProject)

find_program(CDKIT_MINGW_I686 i686-w64-mingw32-g++-posix)
find_program(CDKIT_MINGW_X86_64 x86_64-w64-mingw32-g++-posix)
find_program(CDKIT_WINE32 wine)
find_program(CDKIT_WINE64 NAMES wine64 PATHS /usr/lib/wine)

# wine --version needs no prefix: it only shows that the loader runs here.
function(cdkit_wine_runs wine result)
  set(${result} FALSE PARENT_SCOPE)
  if(wine)
    execute_process(COMMAND ${wine} --version RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
cdkit_wine_runs("${CDKIT_WINE32}" wine32_runs)
cdkit_wine_runs("${CDKIT_WINE64}" wine64_runs)

# cdkit_add_windows_build(ARCH): build/windows-ARCH, with its test suites.
function(cdkit_add_windows_build arch)
  ExternalProject_Add(windows_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/windows-${arch}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()

set(CDKIT_WINDOWS_BUILDS "")
set(CDKIT_WINDOWS_TEST_ARCH "")
set(CDKIT_WINDOWS_SKIPPED "")
if(NOT CDKIT_MINGW_I686)
  set(CDKIT_WINDOWS_SKIPPED
    "no i686-w64-mingw32-g++-posix (Debian: g++-mingw-w64-i686-posix): no Windows build")
elseif(wine32_runs)
  set(CDKIT_WINDOWS_TEST_ARCH i686)
  set(CDKIT_WINDOWS_RUNNER ${CDKIT_WINE32})
elseif(NOT CDKIT_WINE32 AND NOT CDKIT_WINE64)
  set(CDKIT_WINDOWS_SKIPPED "no wine (Debian: wine wine32:i386): the Windows build is not run")
elseif(wine64_runs AND CDKIT_MINGW_X86_64)
  set(CDKIT_WINDOWS_TEST_ARCH x86_64)
  set(CDKIT_WINDOWS_RUNNER ${CDKIT_WINE64})
  set(CDKIT_WINDOWS_SKIPPED
    "wine cannot start a 32-bit program on this machine (its kernel runs no 32-bit code):\
 the Windows tests run on the 64-bit Windows build under wine64 instead")
else()
  set(CDKIT_WINDOWS_SKIPPED
    "wine cannot start a 32-bit program on this machine, and there is no 64-bit wine with\
 x86_64-w64-mingw32-g++-posix to test the Windows build with instead")
endif()

# The 32-bit build makes its test suites even where they cannot run: they
# compile our records against the system headers' for 32-bit Windows.
if(CDKIT_MINGW_I686)
  cdkit_add_windows_build(i686)
  list(APPEND CDKIT_WINDOWS_BUILDS ${CMAKE_BINARY_DIR}/windows-i686)
endif()
if(CDKIT_WINDOWS_TEST_ARCH STREQUAL "x86_64")
  cdkit_add_windows_build(x86_64)
  list(APPEND CDKIT_WINDOWS_BUILDS ${CMAKE_BINARY_DIR}/windows-x86_64)
endif()
if(CDKIT_WINDOWS_SKIPPED)
  message(STATUS "Windows: ${CDKIT_WINDOWS_SKIPPED}")
endif()
