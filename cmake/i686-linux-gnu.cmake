# 32-bit x86 Linux with Debian's cross compiler (crossbuild-essential-i386) and the i386
# packages of Qt 5 and GoogleTest (dpkg --add-architecture i386). Programs run under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Multiarch: the library architecture picks /usr/lib/i386-linux-gnu for libraries and
# CMake packages; moc is the build machine's.
find_program(ZELNO_QEMU_I386 qemu-i386)
if(ZELNO_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELNO_QEMU_I386})
endif()
