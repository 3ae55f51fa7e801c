// The simulated board's 29LV800-family chip (byte mode).
//
// The chip is a command state machine: write cycles walk through the unlock and
// command sequences; program and erase start an "embedded operation" during which
// reads return status bits instead of data. Time only matters while such an
// operation runs, so the idle read and write paths never look at the clock.
#include "sim/BoardImpl.h"

#include <algorithm>
#include <bit>

namespace zelnosim {

namespace {

// Datasheet figures (typical), scaled by the time factor.
constexpr double kProgramTime = 9e-6;
constexpr double kProgramLimit = 300e-6;   // maximum byte program time: DQ5 after this
constexpr double kSectorEraseTime = 0.7;   // per sector
constexpr double kChipEraseTime = 14.0;
constexpr double kEraseWindow = 50e-6;     // time-out for further sector addresses

} // namespace

uint32_t Board::Impl::flipDraw()
{
    flipState ^= flipState >> 12;
    flipState ^= flipState << 25;
    flipState ^= flipState >> 27;
    return static_cast<uint32_t>((flipState * 0x2545F4914F6CDD1DULL) >> 32);
}

uint8_t Board::Impl::maybeFlip(uint8_t v)
{
    if (flipDraw() < flipThreshold)
        v ^= static_cast<uint8_t>(1u << (flipDraw() & 7));
    return v;
}

bool Board::Impl::isProtected(uint32_t a) const
{
    return (protectedMask >> sectorOf(a)) & 1;
}

uint8_t Board::Impl::stuckMask(uint32_t a) const
{
    uint8_t m = 0;
    for (const auto &[sa, sm] : stuck)
        if (sa == a)
            m |= sm;
    return m;
}

int Board::Impl::sectorOf(uint32_t a) const
{
    int i = int(starts.size()) - 1;
    while (i > 0 && starts[size_t(i)] > a)
        --i;
    return i;
}

uint8_t Board::Impl::readCycle(uint32_t a)
{
    if (op.kind != OpKind::None) [[unlikely]] {
        settle();
        if (op.kind != OpKind::None)
            return statusRead(a);
    }
    if (mode == Mode::Autoselect) [[unlikely]]
        return autoselectRead(a);
    if (readFailures > 0) [[unlikely]] {
        --readFailures;
        return readFailureValue;
    }
    uint8_t v = mem[a];
    if (!stuck.empty()) [[unlikely]]
        v &= static_cast<uint8_t>(~stuckMask(a));
    if (flipThreshold) [[unlikely]]
        v = maybeFlip(v);
    return v;
}

uint8_t Board::Impl::autoselectRead(uint32_t a) const
{
    // A1, A0 (word address) pick the code; A-1 picks the byte of the word.
    const bool highByte = a & 1;
    switch ((a >> 1) & 3) {
    case 0: return highByte ? 0x00 : s.manufacturer;
    case 1: return highByte ? 0x22 : s.device;
    case 2: return !highByte && isProtected(a) ? 0x01 : 0x00;   // sector protect verify
    default: return 0x00;
    }
}

uint8_t Board::Impl::statusRead(uint32_t a)
{
    dq6 ^= 0x40;
    uint8_t v = dq6;
    if (op.kind == OpKind::Program) {
        v |= static_cast<uint8_t>(~op.data & 0x80);
        if (op.exceeded)
            v |= 0x20;
    } else {
        if (!op.timed || lastNow >= op.windowEnd)
            v |= 0x08;
        if (op.chip || (op.sectors >> sectorOf(a)) & 1)
            dq2 ^= 0x04;
        v |= dq2;
    }
    return v;
}

void Board::Impl::settle()
{
    if (!op.timed) {
        // Instant operations are still here only when they fail or hang.
        if (op.kind == OpKind::Erase && !eraseHangs)
            completeErase();
        return;
    }
    const double t = now();
    lastNow = t;
    if (op.kind == OpKind::Program) {
        if (op.exceeded)
            return;
        if (op.fails) {
            if (t >= op.limitAt)
                op.exceeded = true;
        } else if (t >= op.doneAt) {
            finishOp();
        }
    } else if (!eraseHangs && t >= op.doneAt) {
        completeErase();
    }
}

void Board::Impl::finishOp()
{
    op = Op();
    step = Step::Idle;
    if (mode != Mode::Bypass)
        mode = Mode::Read;
}

void Board::Impl::countErase(bool chip, uint32_t a)
{
    if (chip)
        ++chipErases;
    else
        erasedSectors.push_back(starts[size_t(sectorOf(a))]);
}

void Board::Impl::startProgram(uint32_t a, uint8_t data)
{
    ++programmedBytes;
    if (protectedMask && isProtected(a)) [[unlikely]] {
        // Refused by the chip: the byte stays, the chip is back in read mode at once.
        if (mode == Mode::Autoselect)
            mode = Mode::Read;
        return;
    }
    const uint8_t old = mem[a];
    const uint8_t reached = static_cast<uint8_t>(old & data & ~stuckMask(a));
    // The pulses clear what they can even when the byte fails.
    mem[a] = static_cast<uint8_t>(old & data);
    if (mem[a] != old)
        dirty = true;
    if (mode == Mode::Autoselect)
        mode = Mode::Read;
    const bool fails = reached != data;
    const double f = s.timeFactor;
    if (f <= 0) {
        if (!fails)
            return;
        op = Op();
        op.kind = OpKind::Program;
        op.data = data;
        op.fails = true;
        op.exceeded = true;
        return;
    }
    op = Op();
    op.kind = OpKind::Program;
    op.timed = true;
    op.data = data;
    op.fails = fails;
    const double t = now();
    lastNow = t;
    op.doneAt = t + kProgramTime * f;
    op.limitAt = t + kProgramLimit * f;
}

void Board::Impl::startErase(bool chip, uint32_t a)
{
    if (mode == Mode::Autoselect)
        mode = Mode::Read;
    op = Op();
    op.kind = OpKind::Erase;
    op.chip = chip;
    if (!chip)
        op.sectors = uint64_t(1) << sectorOf(a);
    countErase(chip, a);
    if (protectedMask) [[unlikely]] {
        // Protected sectors stay as they are; with nothing left the erase ends at once.
        if (chip) {
            op.chip = false;
            op.sectors = allSectors();
        }
        op.sectors &= ~protectedMask;
        if (!op.sectors) {
            op = Op();
            return;
        }
    }
    const double f = s.timeFactor;
    if (f <= 0) {
        if (!eraseHangs)
            completeErase();
        return;
    }
    op.timed = true;
    const double t = now();
    lastNow = t;
    if (chip) {
        op.windowEnd = t;
        op.doneAt = t + kChipEraseTime * f;
    } else {
        op.windowEnd = t + kEraseWindow * f;
        op.doneAt = op.windowEnd + kSectorEraseTime * f;
    }
}

uint64_t Board::Impl::allSectors() const
{
    return starts.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << starts.size()) - 1;
}

void Board::Impl::completeErase()
{
    if (op.chip) {
        std::fill(mem.begin(), mem.end(), 0xFF);
    } else {
        const size_t n = starts.size();
        for (size_t i = 0; i < n; ++i) {
            if (!((op.sectors >> i) & 1))
                continue;
            const uint32_t end = i + 1 < n ? starts[i + 1] : kChipSize;
            std::fill(mem.begin() + starts[i], mem.begin() + end, 0xFF);
        }
    }
    finishOp();
    dirty = true;
    writeImage();
}

void Board::Impl::busyWrite(uint32_t a, uint8_t data)
{
    if (op.kind == OpKind::Program) {
        // Only a reset gets the chip out of a program that ran into its limit.
        if (op.exceeded && data == 0xF0) {
            op = Op();
            step = Step::Idle;
            mode = Mode::Read;
        }
        return;
    }
    if (op.chip || !op.timed || lastNow >= op.windowEnd)
        return;   // erase running: commands are ignored
    if (data == 0x30) {
        op.sectors |= uint64_t(1) << sectorOf(a);
        countErase(false, a);
        op.windowEnd = lastNow + kEraseWindow * s.timeFactor;
        const int n = std::popcount(op.sectors);
        op.doneAt = op.windowEnd + n * kSectorEraseTime * s.timeFactor;
    } else {
        // Any other command inside the window aborts the erase.
        finishOp();
    }
}

void Board::Impl::writeCycle(uint32_t a, uint8_t data)
{
    if (op.kind != OpKind::None) [[unlikely]] {
        settle();
        if (op.kind != OpKind::None) {
            busyWrite(a, data);
            return;
        }
    }
    if (finishStep(a, data))
        return;
    if (mode == Mode::Bypass)
        return bypassCycle(data);
    commandCycle(a, data);
}

bool Board::Impl::finishStep(uint32_t a, uint8_t data)
{
    switch (step) {
    case Step::ProgramData:
    case Step::BypassProgramData:
        step = Step::Idle;
        startProgram(a, data);
        return true;
    case Step::BypassExit:
        step = Step::Idle;
        if (data == 0x00 || data == 0xF0)
            mode = Mode::Read;
        return true;
    case Step::BypassErase:
        step = Step::Idle;
        if (data == 0x10)
            startErase(true, a);
        else if (data == 0x30)
            startErase(false, a);
        return true;
    default:
        return false;
    }
}

void Board::Impl::bypassCycle(uint8_t data)
{
    if (data == 0xA0)
        step = Step::BypassProgramData;
    else if (data == 0x90)
        step = Step::BypassExit;
    else if (data == 0x80)
        step = Step::BypassErase;
}

void Board::Impl::commandCycle(uint32_t a, uint8_t data)
{
    if (data == 0xF0) {   // reset, at any point of a sequence
        mode = Mode::Read;
        step = Step::Idle;
        return;
    }
    const uint32_t ca = a & 0xFFF;   // upper address bits are don't care for commands
    switch (step) {
    case Step::Idle:
        if (ca == 0xAAA && data == 0xAA)
            return void(step = Step::Unlock1);
        break;
    case Step::Unlock1:
        if (ca == 0x555 && data == 0x55)
            return void(step = Step::Unlock2);
        break;
    case Step::Unlock2:
        if (ca != 0xAAA)
            break;
        if (data == 0x90) {
            if (!s.ignoresAutoselect)
                mode = Mode::Autoselect;
            return void(step = Step::Idle);
        }
        if (data == 0xA0)
            return void(step = Step::ProgramData);
        if (data == 0x80)
            return void(step = Step::EraseSetup);
        if (data == 0x20) {
            mode = Mode::Bypass;
            return void(step = Step::Idle);
        }
        break;
    case Step::EraseSetup:
        if (ca == 0xAAA && data == 0xAA)
            return void(step = Step::EraseUnlock1);
        break;
    case Step::EraseUnlock1:
        if (ca == 0x555 && data == 0x55)
            return void(step = Step::EraseUnlock2);
        break;
    case Step::EraseUnlock2:
        if (data == 0x10 && ca == 0xAAA) {
            step = Step::Idle;
            return startErase(true, a);
        }
        if (data == 0x30) {
            step = Step::Idle;
            return startErase(false, a);
        }
        break;
    default:
        break;
    }
    // An invalid cycle puts the chip back into read mode.
    mode = Mode::Read;
    step = Step::Idle;
}

} // namespace zelnosim
