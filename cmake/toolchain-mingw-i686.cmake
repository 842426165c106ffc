# 32-bit Windows build with Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686).
#
# The "posix" flavour of the compiler is the one whose C++ library has
# std::mutex and std::thread; its thread support (winpthread), the compiler's
# runtime (libgcc) and the C++ library are all linked statically, so the DLLs
# and programs need nothing beyond the Windows system DLLs and the C runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORNDAL_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORNDAL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORNDAL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORNDAL_MINGW_PREFIX}-windres)
set(CMAKE_AR ${ORNDAL_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORNDAL_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ORNDAL_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(ORNDAL_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ORNDAL_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ORNDAL_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ORNDAL_STATIC_RUNTIME}")

set(CMAKE_FIND_ROOT_PATH /usr/${ORNDAL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
