/* C interface of the board access library (libZelno.so / Zelno.dll).
 * Shared by the program's loader and the simulated board; plain C types only. */
#ifndef ZELNO_API_H
#define ZELNO_API_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZELNO_CALL __stdcall
#else
#define ZELNO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t(ZELNO_CALL *ZelnoInstallFn)(const char *path, int32_t flag);
typedef int16_t(ZELNO_CALL *ZelnoVoidFn)(void);
typedef int16_t(ZELNO_CALL *ZelnoSetPortValFn)(int16_t port, int32_t value, uint8_t size);
typedef int16_t(ZELNO_CALL *ZelnoGetPortValFn)(int16_t port, int32_t *value, uint8_t size);
typedef int16_t(ZELNO_CALL *ZelnoGetFn)(int16_t port, int32_t *value, uint8_t cm);
typedef int16_t(ZELNO_CALL *ZelnoSetNibbleFn)(int16_t port, uint8_t selector, uint8_t nibble, uint8_t cm);
typedef int16_t(ZELNO_CALL *ZelnoSetFn)(int16_t port, int32_t value, uint8_t cm);

/* One table of entry points. A null pointer means the function is not available. */
typedef struct ZelnoApi {
    ZelnoInstallFn InstallZelnoDriver;
    ZelnoVoidFn InitializeZelno;
    ZelnoVoidFn GetDrvVer;
    ZelnoSetPortValFn SetPortVal;
    ZelnoVoidFn ShutdownZelno;
    ZelnoGetFn GetConfig;
    ZelnoGetFn GetHWVer;
    ZelnoSetNibbleFn SetNibble;
    ZelnoSetFn SetAdr;
    ZelnoSetFn SetDat;
    ZelnoGetFn GetDat;
    ZelnoGetPortValFn GetPortVal;
    ZelnoVoidFn RemoveZelnoDriver;
} ZelnoApi;

#ifdef __cplusplus
}
#endif

#endif
