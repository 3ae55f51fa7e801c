// The bus calls of a byte loop (read, verify, blank check, program) with the entry
// points, the port and the compatibility flag held locally, so that a byte costs its
// library calls and little else. The loops take them again after every progress
// update: a yield may run any handler. A function the library lacks (or any call after
// the shut-down) becomes a call that does nothing, as through ZelnoIO.
#pragma once

#include "app/Flasher.h"

namespace zelno {

class ByteBus {
public:
    explicit ByteBus(Flasher &f) : f_(f) { take(); }

    void take()
    {
        const ZelnoApi &a = f_.io.api();
        const bool up = !f_.io.isShutDown();
        setAdr_ = up && a.SetAdr ? a.SetAdr : &noSet;
        setDat_ = up && a.SetDat ? a.SetDat : &noSet;
        getDat_ = up && a.GetDat ? a.GetDat : &noGet;
        setNibble_ = up && a.SetNibble ? a.SetNibble : &noNibble;
        port_ = int16_t(f_.io.lptBase);
        cm_ = f_.compMode;
    }
    void setAddress(int32_t address) { setAdr_(port_, address, cm_); }
    void write(int32_t data) { setDat_(port_, data, cm_); }
    void read(int32_t &value) { getDat_(port_, &value, cm_); }
    void step() { setNibble_(port_, 9, 9, cm_); }

private:
    static int16_t ZELNO_CALL noSet(int16_t, int32_t, uint8_t) { return 0; }
    static int16_t ZELNO_CALL noGet(int16_t, int32_t *, uint8_t) { return 0; }
    static int16_t ZELNO_CALL noNibble(int16_t, uint8_t, uint8_t, uint8_t) { return 0; }

    Flasher &f_;
    ZelnoSetFn setAdr_ = nullptr;
    ZelnoSetFn setDat_ = nullptr;
    ZelnoGetFn getDat_ = nullptr;
    ZelnoSetNibbleFn setNibble_ = nullptr;
    int16_t port_ = 0;
    uint8_t cm_ = 0;
};

// The progress display of a range run without a division per byte: counts down to
// the next position p with p mod step = 0. `first` is the position of the first byte
// (the offset 0, or the absolute address for the blank check).
class ProgressCountdown {
public:
    ProgressCountdown(Flasher &f, int32_t length, int64_t first = 0) : f_(f)
    {
        f_.progressBegin(length);
        step_ = f_.progressStep;
        left_ = int32_t((step_ - first % step_) % step_);
    }
    // True when the progress was shown (and the window had its yield) before this byte.
    bool due()
    {
        if (left_ != 0) [[likely]] {
            --left_;
            return false;
        }
        f_.progressShow();
        left_ = step_ - 1;
        return true;
    }

    // After due() for a byte: how many bytes from it on, at most `remaining`, need no
    // further test, and counts them as done. Loops run them without a test per byte.
    int32_t quietRun(int32_t remaining)
    {
        const int32_t run = remaining < left_ + 1 ? remaining : left_ + 1;
        left_ -= run - 1;
        return run;
    }

private:
    Flasher &f_;
    int32_t step_ = 1;
    int32_t left_ = 0;
};

} // namespace zelno
