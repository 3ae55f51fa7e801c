# What both mingw-w64 toolchain files share: Debian's compilers with posix threads
# (std::thread and the sleeps of <thread> need them with GCC 12) for ZELNO_MINGW_ARCH,
# and Qt for Windows (scripts/build-qt-windows.sh) as a place to find packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZELNO_MINGW_ARCH})
set(CMAKE_C_COMPILER ${ZELNO_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELNO_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${ZELNO_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELNO_MINGW_ARCH}-w64-mingw32 ${ZELNO_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
