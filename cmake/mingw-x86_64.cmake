# 64-bit Windows: the same sources, for a machine whose kernel runs no 32-bit
# code (and so no 32-bit wine), where the Windows tests run on this build
# under 64-bit wine instead.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CDKIT_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
find_program(CDKIT_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(CDKIT_WINE64 wine64)
if(CDKIT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CDKIT_WINE64})
endif()
