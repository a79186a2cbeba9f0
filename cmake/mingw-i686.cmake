# 32-bit Windows (the programs' own setting):
#   cmake -B build-win --toolchain cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CDKIT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Built programs run under wine where this machine has it.
find_program(CDKIT_WINE wine)
if(CDKIT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CDKIT_WINE})
endif()
