// The board library's C interface: the calls on a Board, the process-wide board and the
// entry points that reach it.
#include "sim/BoardImpl.h"

namespace zelnosim {

int16_t Board::InstallZelnoDriver(const char *, int32_t flag)
{
    const int16_t r = d->s.installFails ? 0 : 1;
    if (d->tracing) [[unlikely]]
        d->record(Call::Install, 0, flag, r, 0);
    return r;
}

int16_t Board::InitializeZelno()
{
    const int16_t r = d->initCalls++ < d->s.initFailures ? 0 : 1;
    if (r) {
        // A driver started again after a shutdown reaches the board again.
        d->shut = false;
        d->updateAnswer();
    }
    if (d->tracing) [[unlikely]]
        d->record(Call::Init, 0, r, 0, 0);
    return r;
}

int16_t Board::GetDrvVer()
{
    const int16_t r = d->s.driverVersion;
    if (d->tracing) [[unlikely]]
        d->record(Call::DrvVer, 0, r, 0, 0);
    return r;
}

int16_t Board::SetPortVal(int16_t port, int32_t value, uint8_t size)
{
    if (d->tracing) [[unlikely]]
        d->record(Call::SetPortVal, port, value, size, 0);
    return 1;
}

int16_t Board::ShutdownZelno()
{
    d->writeImage();
    d->writeStats();
    d->shut = true;
    d->access = false;
    d->updateAnswer();
    if (d->tracing) [[unlikely]]
        d->record(Call::Shutdown, 0, 1, 0, 0);
    return 1;
}

int16_t Board::GetConfig(int16_t port, int32_t *value, uint8_t cm)
{
    d->boardCall();
    const int32_t v = port == d->answerPort ? d->nibble : kNoBoardValue;
    if (value)
        *value = v;
    if (d->tracing) [[unlikely]]
        d->record(Call::GetConfig, port, v, 0, cm);
    return 1;
}

int16_t Board::GetHWVer(int16_t port, int32_t *value, uint8_t cm)
{
    d->boardCall();
    const int32_t v = port == d->answerPort ? d->s.hwValue : kNoBoardValue;
    if (value)
        *value = v;
    if (d->tracing) [[unlikely]]
        d->record(Call::GetHWVer, port, v, 0, cm);
    return 1;
}

int16_t Board::SetNibble(int16_t port, uint8_t selector, uint8_t nibble, uint8_t cm)
{
    d->boardCall();
    if (port == d->answerPort) {
        if (selector == 8) {
            d->nibble = nibble;
            const bool on = nibble == 11;
            // Leaving flash access ends a run: keep what it programmed.
            if (d->access && !on)
                d->saveIfDirty();
            if (d->access != on) {
                d->access = on;
                d->accessChanged(on);
            }
        } else if (selector == 9 && nibble == 9) {
            d->address = (d->address + 1) & kAddressMask;
        }
    }
    if (d->tracing) [[unlikely]]
        d->record(Call::SetNibble, port, selector, nibble, cm);
    return 1;
}

int16_t Board::SetAdr(int16_t port, int32_t address, uint8_t cm)
{
    d->boardCall();
    if (port == d->answerPort)
        d->address = static_cast<uint32_t>(address) & kAddressMask;
    if (d->tracing) [[unlikely]]
        d->record(Call::SetAdr, port, address, 0, cm);
    return 1;
}

int16_t Board::SetDat(int16_t port, int32_t data, uint8_t cm)
{
    d->boardCall();
    if (port == d->answerPort && d->access)
        d->writeCycle(d->address, static_cast<uint8_t>(data));
    if (d->tracing) [[unlikely]]
        d->record(Call::SetDat, port, data, 0, cm);
    return 1;
}

int16_t Board::GetDat(int16_t port, int32_t *value, uint8_t cm)
{
    d->boardCall();
    const int32_t v = (port == d->answerPort && d->access) ? d->readCycle(d->address) : kNoBoardValue;
    if (value)
        *value = v;
    if (d->tracing) [[unlikely]]
        d->record(Call::GetDat, port, v, 0, cm);
    return 1;
}

int16_t Board::GetPortVal(int16_t port, int32_t *value, uint8_t size)
{
    if (value)
        *value = kNoBoardValue;
    if (d->tracing) [[unlikely]]
        d->record(Call::GetPortVal, port, kNoBoardValue, size, 0);
    return 1;
}

int16_t Board::RemoveZelnoDriver()
{
    if (d->tracing) [[unlikely]]
        d->record(Call::Remove, 0, 1, 0, 0);
    return 1;
}

// ---- the process-wide board ----

Board &board()
{
    static Board b(Board::settingsFromEnvironment());
    return b;
}

namespace {

int16_t ZELNO_CALL apiInstall(const char *path, int32_t flag) { return board().InstallZelnoDriver(path, flag); }
int16_t ZELNO_CALL apiInit() { return board().InitializeZelno(); }
int16_t ZELNO_CALL apiDrvVer() { return board().GetDrvVer(); }
int16_t ZELNO_CALL apiSetPortVal(int16_t p, int32_t v, uint8_t s) { return board().SetPortVal(p, v, s); }
int16_t ZELNO_CALL apiShutdown() { return board().ShutdownZelno(); }
int16_t ZELNO_CALL apiGetConfig(int16_t p, int32_t *v, uint8_t cm) { return board().GetConfig(p, v, cm); }
int16_t ZELNO_CALL apiGetHWVer(int16_t p, int32_t *v, uint8_t cm) { return board().GetHWVer(p, v, cm); }
int16_t ZELNO_CALL apiSetNibble(int16_t p, uint8_t s, uint8_t n, uint8_t cm) { return board().SetNibble(p, s, n, cm); }
int16_t ZELNO_CALL apiSetAdr(int16_t p, int32_t a, uint8_t cm) { return board().SetAdr(p, a, cm); }
int16_t ZELNO_CALL apiSetDat(int16_t p, int32_t v, uint8_t cm) { return board().SetDat(p, v, cm); }
int16_t ZELNO_CALL apiGetDat(int16_t p, int32_t *v, uint8_t cm) { return board().GetDat(p, v, cm); }
int16_t ZELNO_CALL apiGetPortVal(int16_t p, int32_t *v, uint8_t s) { return board().GetPortVal(p, v, s); }
int16_t ZELNO_CALL apiRemove() { return board().RemoveZelnoDriver(); }

} // namespace

ZelnoApi api()
{
    ZelnoApi a{};
    a.InstallZelnoDriver = apiInstall;
    a.InitializeZelno = apiInit;
    a.GetDrvVer = apiDrvVer;
    a.SetPortVal = apiSetPortVal;
    a.ShutdownZelno = apiShutdown;
    a.GetConfig = apiGetConfig;
    a.GetHWVer = apiGetHWVer;
    a.SetNibble = apiSetNibble;
    a.SetAdr = apiSetAdr;
    a.SetDat = apiSetDat;
    a.GetDat = apiGetDat;
    a.GetPortVal = apiGetPortVal;
    a.RemoveZelnoDriver = apiRemove;
    return a;
}

} // namespace zelnosim
