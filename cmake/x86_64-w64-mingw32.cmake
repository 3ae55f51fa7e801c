# 64-bit Windows with mingw-w64 (x86_64): the build whose tests run under 64-bit Wine, and
# the simulated board as a 64-bit Zelno.dll. Qt for it: scripts/build-qt-windows.sh x86_64.
set(ZELNO_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
