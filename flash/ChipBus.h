// The chip's command set over the board library: the bus cycles of the 29LV800 family
// in byte mode, the identification, and the status polls after a program or an erase.
// It knows nothing of the window: it reports results, and its few waits reach the rest
// of the program only through the `yield` hook.
#pragma once

#include "base/Clock.h"
#include "board/ZelnoIO.h"

#include <cstdint>
#include <functional>

namespace zelno::flash {

// How long an erase may take before it counts as hung, in seconds.
inline constexpr double kEraseLimit = 35.0;

struct ChipCodes {
    int32_t manufacturer = 0;
    int32_t device = 0;
    int32_t id() const { return manufacturer * 256 + device; }
    // Both codes 0xFF is what floating port lines give.
    bool floating() const { return manufacturer == 0xFF && device == 0xFF; }
};

class ChipBus {
public:
    // `compMode`: the compatibility flag passed with every bus call, read at each call.
    ChipBus(board::ZelnoIO &io, Clock &clock, const uint8_t &compMode) : io_(io), clock_(clock), cm_(compMode) {}

    // Lets the rest of the program run during a program poll that sees DQ5.
    std::function<void()> yield;

    board::ZelnoIO &io() { return io_; }
    Clock &clock() { return clock_; }
    uint8_t compMode() const { return cm_; }

    // Single cycles on the board's port (io().lptBase).
    void setAddress(int32_t address) { io_.SetAdr(port(), address, cm_); }
    void write(int32_t data) { io_.SetDat(port(), data, cm_); }
    void read(int32_t &value) { io_.GetDat(port(), &value, cm_); }
    void step() { io_.SetNibble(port(), 9, 9, cm_); }
    void writeAt(int32_t data, int32_t address) { setAddress(address); write(data); }

    // Command sequences.
    void unlockCycles();
    void autoselectSequence();
    void resetCommand();
    void chipEraseSequence();
    void sectorEraseSequence(int32_t sectorAddress);
    void bypassEntry();
    void bypassExit();
    void byteProgramSequence(int32_t address, int32_t data);

    // Autoselect, the two codes, then the reset command. Codes that `known` does not know
    // may come from a chip still busy with an erase (a program ended in the middle of
    // one): it ignores the autoselect and answers with toggling status bits. Such a chip
    // is waited for within the erase limit (`every` as in erasePoll) and asked again.
    ChipCodes identify(const std::function<bool(int32_t id)> &known = {}, const std::function<void()> &every = {});

    // Poll after one programmed byte; `v` receives the reads. False = byte failed.
    // With `firstReadDone` the caller has made the first read into `v` already.
    bool programPoll(int32_t data, int32_t &v, bool firstReadDone = false);
    // Poll after an erase sequence: true = done (`elapsed` seconds set), false = the
    // erase limit ran out. `every` runs every 35,000 polls (the window yields there).
    bool erasePoll(double &elapsed, const std::function<void()> &every = {});

    // An erase was started and not seen to end: the chip ignores every write until it is
    // done. A later sequence with unlock cycles takes the chip as ready again.
    bool erasing() const { return erasing_; }

private:
    ChipCodes readCodes();

    int16_t port() const { return int16_t(io_.lptBase); }

    board::ZelnoIO &io_;
    Clock &clock_;
    const uint8_t &cm_;
    bool erasing_ = false;
};

} // namespace zelno::flash
