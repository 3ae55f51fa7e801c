// The C entry points of libZelno.so (Zelno.dll on Windows). Everything else in the
// library is hidden, so a program that also links the simulator statically never mixes
// up the two boards.
#include "sim/zelnosim.h"

#ifdef _WIN32
// The extern "C" linkage keeps the plain function names, so a program can look the entry points up
// by name at run time.
#define ZELNO_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility puts just the marked functions back into the dynamic symbol table of a
// library built with hidden symbols.
#define ZELNO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using zelnosim::board;

// Like the entries below, this hands its arguments unchanged to the process-wide board and returns
// that board's result. Whichever entry is called first creates the board, and the board reads its
// settings from the environment at that moment.
ZELNO_EXPORT int16_t ZELNO_CALL InstallZelnoDriver(const char *path, int32_t flag)
{
    return board().InstallZelnoDriver(path, flag);
}

ZELNO_EXPORT int16_t ZELNO_CALL InitializeZelno(void) { return board().InitializeZelno(); }
ZELNO_EXPORT int16_t ZELNO_CALL GetDrvVer(void) { return board().GetDrvVer(); }
ZELNO_EXPORT int16_t ZELNO_CALL ShutdownZelno(void) { return board().ShutdownZelno(); }
ZELNO_EXPORT int16_t ZELNO_CALL RemoveZelnoDriver(void) { return board().RemoveZelnoDriver(); }

ZELNO_EXPORT int16_t ZELNO_CALL SetPortVal(int16_t port, int32_t value, uint8_t size)
{
    return board().SetPortVal(port, value, size);
}

// The simulated board puts its no-board value into *value here, whatever the port, and still
// returns 1.
ZELNO_EXPORT int16_t ZELNO_CALL GetPortVal(int16_t port, int32_t *value, uint8_t size)
{
    return board().GetPortVal(port, value, size);
}

ZELNO_EXPORT int16_t ZELNO_CALL GetConfig(int16_t port, int32_t *value, uint8_t cm)
{
    return board().GetConfig(port, value, cm);
}

ZELNO_EXPORT int16_t ZELNO_CALL GetHWVer(int16_t port, int32_t *value, uint8_t cm)
{
    return board().GetHWVer(port, value, cm);
}

ZELNO_EXPORT int16_t ZELNO_CALL SetNibble(int16_t port, uint8_t selector, uint8_t nibble, uint8_t cm)
{
    return board().SetNibble(port, selector, nibble, cm);
}

ZELNO_EXPORT int16_t ZELNO_CALL SetAdr(int16_t port, int32_t address, uint8_t cm)
{
    return board().SetAdr(port, address, cm);
}

ZELNO_EXPORT int16_t ZELNO_CALL SetDat(int16_t port, int32_t data, uint8_t cm)
{
    return board().SetDat(port, data, cm);
}

ZELNO_EXPORT int16_t ZELNO_CALL GetDat(int16_t port, int32_t *value, uint8_t cm)
{
    return board().GetDat(port, value, cm);
}
