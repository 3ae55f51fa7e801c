# 32-bit Windows with mingw-w64 (i686): the product. Qt for it: scripts/build-qt-windows.sh.
set(ZELNO_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
