# Shared part of the toolchain files for Windows with Debian's mingw-w64:
# CDKIT_MINGW_TRIPLE names the target. The -posix compilers are named
# explicitly: the plain names point at the win32 thread model, which lacks
# std::mutex. Everything is linked statically, so a program imports only
# KERNEL32 and msvcrt and runs without the compiler's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CDKIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CDKIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CDKIT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CDKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
