#include "flash/ChipBus.h"

#include <cmath>

namespace zelno::flash {

namespace {
// A byte program on these chips takes microseconds; a board that keeps answering
// "busy" without ever raising DQ5 for this long is not programming any more.
constexpr double kProgramPollLimit = 1.0;
constexpr int kProgramPollClockEvery = 4096;
constexpr int kErasePollYieldEvery = 35000;
} // namespace

void ChipBus::unlockCycles()
{
    erasing_ = false;
    writeAt(0xAA, 0xAAA);
    writeAt(0x55, 0x555);
}

void ChipBus::autoselectSequence()
{
    unlockCycles();
    writeAt(0x90, 0xAAA);
}

void ChipBus::resetCommand()
{
    writeAt(0xF0, 0x000);
}

void ChipBus::chipEraseSequence()
{
    unlockCycles();
    writeAt(0x80, 0xAAA);
    unlockCycles();
    writeAt(0x10, 0xAAA);
    erasing_ = true;
}

void ChipBus::sectorEraseSequence(int32_t sectorAddress)
{
    unlockCycles();
    writeAt(0x80, 0xAAA);
    unlockCycles();
    writeAt(0x30, sectorAddress);
    erasing_ = true;
}

void ChipBus::bypassEntry()
{
    unlockCycles();
    writeAt(0x20, 0xAAA);
}

void ChipBus::bypassExit()
{
    write(0x90);
    write(0xF0);
}

void ChipBus::byteProgramSequence(int32_t address, int32_t data)
{
    unlockCycles();
    writeAt(0xA0, 0xAAA);
    writeAt(data, address);
}

ChipCodes ChipBus::readCodes()
{
    autoselectSequence();
    ChipCodes codes;
    setAddress(0x000);
    read(codes.manufacturer);
    setAddress(0x002);
    read(codes.device);
    return codes;
}

ChipCodes ChipBus::identify(const std::function<bool(int32_t id)> &known, const std::function<void()> &every)
{
    ChipCodes codes = readCodes();
    if (known && !codes.floating() && !known(codes.id())) {
        // The device code once more: in autoselect (or read) mode it stays, while a busy
        // chip toggles DQ6 on every read.
        int32_t again = 0;
        read(again);
        if (((again ^ codes.device) & 0x40) != 0) {
            erasing_ = true;
            // DQ5: the operation has failed and only a reset ends it; else wait for its end.
            double elapsed = 0.0;
            if ((again & 0x20) == 0)
                erasePoll(elapsed, every);
            resetCommand();
            codes = readCodes();
        }
    }
    resetCommand();
    return codes;
}

bool ChipBus::programPoll(int32_t data, int32_t &v, bool firstReadDone)
{
    int spins = 0;
    double started = -1.0;
    for (;;) {
        if (!firstReadDone)
            read(v);
        firstReadDone = false;
        if (((v ^ data) & 0x80) == 0)
            return true;
        if ((v & 0x20) == 0) {
            // Still busy. Look at the clock only now and then: the usual byte is done
            // after a read or two, and the loop must stay as fast as the bus.
            if (++spins == kProgramPollClockEvery) {
                spins = 0;
                const double t = clock_.now();
                if (started < 0.0)
                    started = t;
                else if (t - started > kProgramPollLimit)
                    return false;
            }
            continue;
        }
        read(v);
        if (((v ^ data) & 0x80) == 0)
            return true;
        if (yield)
            yield();
        read(v);
        return (v & 0xFF) == data;
    }
}

bool ChipBus::erasePoll(double &elapsed, const std::function<void()> &every)
{
    int32_t previous = 1;
    int32_t current = 0;
    int32_t polls = 0;
    long reads = 0;
    const double start = clock_.now();
    const double deadline = start + kEraseLimit;
    for (;;) {
        // Two equal reads mean the status bits stopped toggling; a single read can
        // only prove the end by showing the erased value.
        if (current == 0xFF || (reads >= 2 && current == previous))
            break;
        previous = current;
        read(current);
        ++reads;
        if (polls == kErasePollYieldEvery) {
            polls = 0;
            if (every)
                every();
        }
        ++polls;
        if (!(std::floor(deadline) > std::floor(clock_.now())))
            return false;
    }
    elapsed = clock_.now() - start;
    erasing_ = false;
    return true;
}

} // namespace zelno::flash
