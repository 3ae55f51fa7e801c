// The bus calls of a byte loop (read, verify, blank check, program) with the entry
// points, the port and the compatibility flag held locally, so that a byte costs its
// library calls and little else. The loops take them again after every progress
// update: a yield may run any handler. A function the library lacks (or any call after
// the shut-down) goes through ZelnoIO, which notes the failure and names the function.
#pragma once

#include "flash/ChipBus.h"
#include "flash/Progress.h"

#include <cstdint>
#include <span>

namespace zelno::flash {

class ByteBus {
public:
    explicit ByteBus(ChipBus &chip) : chip_(chip) { take(); }

    void take()
    {
        board::ZelnoIO &io = chip_.io();
        const ZelnoApi &a = io.api();
        const bool up = !io.isShutDown();
        via_ = &io;
        setAdr_ = up && a.SetAdr ? a.SetAdr : &viaSetAdr;
        setDat_ = up && a.SetDat ? a.SetDat : &viaSetDat;
        getDat_ = up && a.GetDat ? a.GetDat : &viaGetDat;
        setNibble_ = up && a.SetNibble ? a.SetNibble : &viaSetNibble;
        port_ = int16_t(io.lptBase);
        cm_ = chip_.compMode();
    }
    void setAddress(int32_t address) { setAdr_(port_, address, cm_); }
    void write(int32_t data) { setDat_(port_, data, cm_); }
    void read(int32_t &value) { getDat_(port_, &value, cm_); }
    void step() { setNibble_(port_, 9, 9, cm_); }
    ChipBus &chip() { return chip_; }

private:
    // The slow way, only for a function the library lacks: the entry points take no
    // context, so the ZelnoIO of the latest take() is held per thread.
    static inline thread_local board::ZelnoIO *via_ = nullptr;
    static int16_t ZELNO_CALL viaSetAdr(int16_t p, int32_t v, uint8_t cm) { return via_->SetAdr(p, v, cm); }
    static int16_t ZELNO_CALL viaSetDat(int16_t p, int32_t v, uint8_t cm) { return via_->SetDat(p, v, cm); }
    static int16_t ZELNO_CALL viaGetDat(int16_t p, int32_t *v, uint8_t cm) { return via_->GetDat(p, v, cm); }
    static int16_t ZELNO_CALL viaSetNibble(int16_t p, uint8_t s, uint8_t n, uint8_t cm)
    {
        return via_->SetNibble(p, s, n, cm);
    }

    ChipBus &chip_;
    ZelnoSetFn setAdr_ = nullptr;
    ZelnoSetFn setDat_ = nullptr;
    ZelnoGetFn getDat_ = nullptr;
    ZelnoSetNibbleFn setNibble_ = nullptr;
    int16_t port_ = 0;
    uint8_t cm_ = 0;
};

// The byte loops. Each sets the address to `start` once and steps it after every
// byte; `v` carries the last value read in and out. They return how far they got.
// They are inline, so each is compiled into the run that calls it, and take the bus
// and the countdown as copies: locals whose address never leaves the loop stay in
// registers across the library calls.

// Reads out.size() bytes into `out`.
inline void readBytes(ByteBus bus, ProgressCountdown progress, int32_t start, std::span<uint8_t> out, int32_t &v)
{
    const int32_t length = int32_t(out.size());
    uint8_t *const buf = out.data();
    bus.setAddress(start);
    for (int32_t i = 0; i < length;) {
        if (progress.due())
            bus.take();
        for (const int32_t end = i + progress.quietRun(length - i); i < end; ++i) {
            bus.read(v);
            buf[i] = uint8_t(v);
            bus.step();
        }
    }
}

// Where a compare loop tells of a read that differed: offset, expected value and value
// read. Called only on that rare path, so it costs the loop nothing while the bytes agree.
struct NoMismatchLog {
    void operator()(int32_t, int32_t, int32_t) const {}
};

// Reads `length` bytes and compares each with expected(i). A read that differs is
// repeated; `retries` such reads are allowed in the whole run before a byte counts as
// different. Returns the index of that byte, or `length` when all agree.
template <typename Expected, typename OnMismatch = NoMismatchLog>
inline int32_t matchBytes(ByteBus bus, ProgressCountdown progress, int32_t start, int32_t length, uint8_t retries,
                          int32_t &v, Expected expected, OnMismatch onMismatch = {})
{
    uint8_t failedReads = 0;   // for the whole run, not per address
    int32_t i = 0;
    bus.setAddress(start);
    for (; i < length; ++i) {
        if (progress.due()) [[unlikely]]
            bus.take();
        const int32_t want = expected(i);
        while (failedReads < retries) {
            bus.read(v);
            if (v == want) [[likely]]
                break;
            ++failedReads;
            onMismatch(i, want, v);
        }
        if (failedReads >= retries) [[unlikely]]
            break;
        bus.step();
    }
    return i;
}

// Compares the chip with `want` (see matchBytes); returns want.size() when all agree.
template <typename OnMismatch = NoMismatchLog>
inline size_t verifyBytes(ByteBus bus, ProgressCountdown progress, int32_t start, std::span<const uint8_t> want,
                          uint8_t retries, int32_t &v, OnMismatch onMismatch = {})
{
    const uint8_t *const buf = want.data();
    return size_t(matchBytes(bus, progress, start, int32_t(want.size()), retries, v,
                             [buf](int32_t i) { return int32_t(buf[i]); }, onMismatch));
}

// Checks `length` bytes for 0xFF (see matchBytes): the count of blank bytes before the
// first one that is not, or `length`.
template <typename OnMismatch = NoMismatchLog>
inline int32_t blankBytes(ByteBus bus, ProgressCountdown progress, int32_t start, int32_t length, uint8_t retries,
                          int32_t &v, OnMismatch onMismatch = {})
{
    return matchBytes(bus, progress, start, length, retries, v, [](int32_t) { return 0xFF; }, onMismatch);
}

// Programs `data` in unlock bypass mode (the caller enters and leaves it), polling each
// byte. Returns the index of the first byte that failed, or data.size().
inline size_t programBytes(ByteBus bus, ProgressCountdown progress, int32_t start, std::span<const uint8_t> data,
                    int32_t &v)
{
    const int32_t length = int32_t(data.size());
    const uint8_t *const buf = data.data();
    int32_t i = 0;
    bus.setAddress(start);
    for (; i < length; ++i) {
        if (progress.due()) [[unlikely]]
            bus.take();
        const int32_t value = buf[i];
        bus.write(0xA0);
        bus.write(value);
        // The poll's first read is made here: most bytes are done by then, and the
        // loop stays at its bus calls.
        bus.read(v);
        if (((v ^ value) & 0x80) != 0) [[unlikely]] {
            const bool done = bus.chip().programPoll(value, v, true);
            bus.take();   // the poll may have yielded
            if (!done)
                break;
        }
        bus.step();
    }
    return size_t(i);
}

} // namespace zelno::flash
