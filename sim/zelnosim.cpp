// The simulated board and its 29LV800-family chip (byte mode).
//
// The chip is a command state machine: write cycles walk through the unlock and
// command sequences; program and erase start an "embedded operation" during which
// reads return status bits instead of data. Time only matters while such an
// operation runs, so the idle read and write paths never look at the clock.
#include "sim/zelnosim.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace zelnosim {

namespace {

// Simulates a port-attached board with a 1 MiB flash chip behind a C function table. The functions
// from api() forward to one process-wide Board, whose methods count the call, compare the port
// with answerPort and pass data cycles on to Impl. There writeCycle walks the command sequences
// and may start an Op, and readCycle returns data, ID bytes or status bits. No thread runs an
// operation: the next access calls settle, which compares the clock with the stored end times.
// Impl::reset sets up the state and loads the image, which is saved after an erase, on leaving
// flash access, at shutdown and on destruction. Nothing here takes a lock.
constexpr uint32_t kChipSize = 0x100000;
// Addresses wrap at the end of the chip: 0xFFFFF + 1 masked gives 0. The masking keeps the address
// register a valid index into mem.
constexpr uint32_t kAddressMask = 0xFFFFF;
constexpr int kNoPort = INT_MIN;      // no int16_t port ever equals it
constexpr int kDefaultPort = 0x378;

// Datasheet figures (typical), scaled by the time factor.
constexpr double kProgramTime = 9e-6;
constexpr double kProgramLimit = 300e-6;   // maximum byte program time: DQ5 after this
constexpr double kSectorEraseTime = 0.7;   // per sector
constexpr double kChipEraseTime = 14.0;
constexpr double kEraseWindow = 50e-6;     // time-out for further sector addresses

constexpr int kSectors = 19;
constexpr int kMaxSectors = 64;   // a custom layout's limit: one bit each in an erase
// Fifteen sectors of 64 KiB, then 32, 8, 8 and 16 KiB at the top. The starts must rise, because
// sectorOf searches them in order and completeErase takes the next start as the end of a sector.
constexpr uint32_t kTopStarts[kSectors] = {
    0x00000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000,
    0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000, 0xF8000, 0xFA000, 0xFC000};
// The mirrored layout: 16, 8, 8 and 32 KiB at the bottom, then fifteen sectors of 64 KiB.
constexpr uint32_t kBottomStarts[kSectors] = {
    0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000,
    0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};

// A steady clock does not jump when the wall clock is set, so a running operation neither ends
// early nor stretches.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void warn(const std::string &line)
{
    std::fprintf(stderr, "zelnosim: %s\n", line.c_str());
}

} // namespace

// Holds the board, its chip and the image file state behind Board's `d` pointer. The default
// values alone are not a usable state: `starts` is empty until reset has run, and sectorOf needs
// at least one entry.
struct Board::Impl {
    // Mode says what a read returns and which commands are taken when no operation runs. It is
    // separate from Step, so a program in Bypass can finish and leave the chip in Bypass.
    enum class Mode : uint8_t { Read, Autoselect, Bypass };
    // Position inside a command sequence.
    enum class Step : uint8_t {
        // The three steps ProgramData, BypassProgramData and BypassExit, together with
        // BypassErase, are consumed by finishStep; the others belong to commandCycle.
        Idle, Unlock1, Unlock2, EraseSetup, EraseUnlock1, EraseUnlock2, ProgramData,
        BypassProgramData, BypassExit, BypassErase
    };
    enum class OpKind : uint8_t { None, Program, Erase };

    // The running embedded operation.
    struct Op {
        // None means that the chip is free. Assigning a fresh Op() is how an operation is ended or
        // dropped.
        OpKind kind = OpKind::None;
        bool timed = false;       // started at a time factor > 0
        bool fails = false;       // program: the wanted byte cannot be reached
        bool exceeded = false;    // program: DQ5 is up, waiting for a reset command
        bool chip = false;        // erase: whole chip
        uint8_t data = 0;         // program: byte written
        // Bit i stands for starts[i]. The 64 bits are the reason for the limit in kMaxSectors.
        uint64_t sectors = 0;     // erase: bit per sector
        double windowEnd = 0;     // sector erase: end of the window for more sectors
        double doneAt = 0;
        // For a program that fails: the time at which `exceeded` is set. An erase does not use it.
        double limitAt = 0;
    };

    // A working copy, not just the input of reset: setPort, setTimeFactor and plugIn change it,
    // and Board::settings() shows those changes.
    Settings s;
    std::vector<uint8_t> mem = std::vector<uint8_t>(kChipSize, 0xFF);

    // The board.
    int answerPort = kNoPort;     // port the board answers on right now
    int homePort = kDefaultPort;  // port a plug-in goes to when settings.port is 0
    bool plugged = true;
    bool shut = false;
    uint8_t nibble = 0;
    bool access = false;
    uint32_t address = 0;
    long calls = 0;
    long unplugAt = -1;           // unplug once calls exceeds this
    long plugAt = -1;
    // The earliest of the four event times, so boardCall needs a single comparison in the usual
    // case. LONG_MAX means nothing is due.
    long nextEvent = LONG_MAX;
    int initCalls = 0;

    // The chip.
    Mode mode = Mode::Read;
    Step step = Step::Idle;
    bool bottomBoot = false;
    Op op;
    // dq6 and dq2 hold the current level of the two toggling status bits. They live outside Op, so
    // the toggling carries on from one operation to the next.
    uint8_t dq6 = 0;
    uint8_t dq2 = 0;
    // The time settle last read. statusRead and busyWrite use it instead of asking the clock
    // again, so one access sees one time.
    double lastNow = 0;
    bool eraseHangs = false;
    std::vector<std::pair<uint32_t, uint8_t>> stuck;
    int readFailures = 0;
    uint8_t readFailureValue = 0;
    uint64_t protectedMask = 0;   // bit per sector of `starts`
    bool ignoresAutoselect = false;
    double flipRate = 0;
    uint32_t flipThreshold = 0;   // a draw below it flips a bit; 0 = never
    uint64_t flipState = 1;
    double callSeconds = 0;
    std::function<double()> now = steadySeconds;
    std::vector<uint32_t> starts;   // sector starts in use: the boot layout or a custom one

    // Counters for the statistics file, since reset.
    long chipErases = 0;
    // One entry per sector erase command, holding the sector's start; a sector erased twice
    // appears twice.
    std::vector<uint32_t> erasedSectors;
    long programmedBytes = 0;
    long boards = 1;

    // Replugging: after a run the board goes away and a fresh one comes.
    long replugCalls = -1;
    int replugLeft = 0;
    long replugUnplugAt = -1;
    long replugPlugAt = -1;

    // The image file.
    bool imageUsable = false;
    bool dirty = false;

    bool tracing = false;
    std::vector<Call> trace;

    // ---- board ----

    void updateAnswer()
    {
        // answerPort combines three conditions into one number for the port comparison in the
        // calls. Whoever changes `shut`, `plugged` or `s.port` must call this afterwards.
        answerPort = (!shut && plugged && s.port != 0) ? s.port : kNoPort;
    }

    // A time of -1 means not scheduled. This must run after a change to one of the four times, or
    // boardCall goes on using the old nextEvent.
    void updateNextEvent()
    {
        nextEvent = LONG_MAX;
        if (unplugAt >= 0)
            nextEvent = std::min(nextEvent, unplugAt);
        if (plugAt >= 0)
            nextEvent = std::min(nextEvent, plugAt);
        if (replugUnplugAt >= 0)
            nextEvent = std::min(nextEvent, replugUnplugAt);
        if (replugPlugAt >= 0)
            nextEvent = std::min(nextEvent, replugPlugAt);
    }

    // Runs before the port is compared, so an event takes effect in the very call that triggers
    // it. With unplugAt at 3, calls 1 to 3 are answered and call 4 finds the board gone.
    void boardCall()
    {
        ++calls;
        if (calls > nextEvent) [[unlikely]]
            fireEvents();
        if (callSeconds > 0) [[unlikely]]
            slowCall();
    }

    // A slow port: the call takes its time (busy, as a port access does).
    void slowCall() const
    {
        // Reads the real clock rather than `now`, so a replaced time source does not change how
        // long a call takes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(callSeconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    // The next draw of the flip generator (xorshift64*: small, fast, the same everywhere).
    uint32_t flipDraw()
    {
        // The state must not be 0, since shifts and xors would keep it there; reset makes sure of
        // that.
        flipState ^= flipState >> 12;
        flipState ^= flipState << 25;
        flipState ^= flipState >> 27;
        return static_cast<uint32_t>((flipState * 0x2545F4914F6CDD1DULL) >> 32);
    }

    uint8_t maybeFlip(uint8_t v)
    {
        // The first draw decides whether to flip, the second picks one of the eight bits. Only the
        // returned value changes; mem keeps the right byte.
        if (flipDraw() < flipThreshold)
            v ^= static_cast<uint8_t>(1u << (flipDraw() & 7));
        return v;
    }

    bool isProtected(uint32_t a) const
    {
        return (protectedMask >> sectorOf(a)) & 1;
    }

    // Handles what is due at this call and marks it as done with -1. The port and the next event
    // are worked out once at the end, when the flags and times are final.
    void fireEvents()
    {
        if (unplugAt >= 0 && calls > unplugAt) {
            plugged = false;
            unplugAt = -1;
        }
        if (plugAt >= 0 && calls > plugAt) {
            plugIn();
            plugAt = -1;
        }
        if (replugUnplugAt >= 0 && calls > replugUnplugAt) {
            plugged = false;
            replugUnplugAt = -1;
            // The fresh board comes after the same number of calls. With replugCalls at 100 and
            // access switched off in call 500, call 601 unplugs the board and call 702 plugs in
            // the new one.
            replugPlugAt = calls + replugCalls;
            --replugLeft;
        }
        if (replugPlugAt >= 0 && calls > replugPlugAt) {
            replugPlugAt = -1;
            plugIn();
            freshBoard();
        }
        updateAnswer();
        updateNextEvent();
    }

    // With a port of 0 the board could not answer even when plugged in, so it goes to homePort.
    // Callers must follow with updateAnswer.
    void plugIn()
    {
        plugged = true;
        if (s.port == 0)
            s.port = homePort;
    }

    // Flash access went off after a run: the board goes once `replugCalls` board calls
    // pass with access off. Access on again first means the run goes on: no unplug.
    void accessChanged(bool on)
    {
        if (on)
            replugUnplugAt = -1;
        else if (replugLeft > 0 && replugPlugAt < 0)
            replugUnplugAt = calls + replugCalls;
        updateNextEvent();
    }

    // Another board on the same port: its chip erased, its state at power-on.
    void freshBoard()
    {
        std::fill(mem.begin(), mem.end(), 0xFF);
        // The erased contents differ from the image file now, so the next save replaces the old
        // board's data.
        dirty = true;
        mode = Mode::Read;
        step = Step::Idle;
        op = Op();
        nibble = 0;
        access = false;
        ++boards;
    }

    // 0 unplugs at once, a positive count allows that many more board calls, and a negative one
    // cancels a planned unplug without changing whether the board is plugged in.
    void unplugAfter(long n)
    {
        unplugAt = -1;
        if (n == 0)
            plugged = false;
        else if (n > 0)
            unplugAt = calls + n;
        updateAnswer();
        updateNextEvent();
    }

    void plugInAfter(long n)
    {
        plugAt = -1;
        if (n == 0) {
            plugIn();
        } else if (n > 0) {
            // Waiting for a plug-in means the board is absent from now on, even if it was plugged
            // in before. A negative count merely cancels the plan.
            plugged = false;
            plugAt = calls + n;
        }
        updateAnswer();
        updateNextEvent();
    }

    // What a and b hold depends on the function: an argument, the result or the value read, as the
    // caller passes them.
    void record(Call::Fn fn, int16_t port, int32_t a, int32_t b, uint8_t cm)
    {
        trace.push_back(Call{fn, port, a, b, cm});
    }

    // ---- chip: reads ----

    uint8_t stuckMask(uint32_t a) const
    {
        uint8_t m = 0;
        for (const auto &[sa, sm] : stuck)
            if (sa == a)
                m |= sm;
        return m;
    }

    // Searches from the last sector down to the first start that is not above the address. In the
    // top layout 0xF9000 passes 0xFC000 and 0xFA000 and stops at 0xF8000, index 16. Index 0 ends
    // the search whatever the address.
    int sectorOf(uint32_t a) const
    {
        int i = int(starts.size()) - 1;
        while (i > 0 && starts[size_t(i)] > a)
            --i;
        return i;
    }

    // The order of the checks matters: a running operation hides both ID bytes and data, and
    // neither status nor autoselect reads use up readFailures. A forced failure returns its value
    // as it is, without stuck bits or flips.
    uint8_t readCycle(uint32_t a)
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
        // mem holds what was programmed; stuck bits are cleared in the value on its way out, so
        // they do not get into the image file.
        uint8_t v = mem[a];
        if (!stuck.empty()) [[unlikely]]
            v &= static_cast<uint8_t>(~stuckMask(a));
        if (flipThreshold) [[unlikely]]
            v = maybeFlip(v);
        return v;
    }

    uint8_t autoselectRead(uint32_t a) const
    {
        // A1, A0 (word address) pick the code; A-1 picks the byte of the word.
        const bool highByte = a & 1;
        // Address 0 gives the manufacturer, 2 the device and 3 the fixed 0x22. Address 0xF8004
        // selects case 2 and asks about the sector at 0xF8000.
        switch ((a >> 1) & 3) {
        case 0: return highByte ? 0x00 : s.manufacturer;
        case 1: return highByte ? 0x22 : s.device;
        case 2: return !highByte && isProtected(a) ? 0x01 : 0x00;   // sector protect verify
        default: return 0x00;
        }
    }

    // Builds the byte that a polling program sees. Bit 6 changes on each status read, so two reads
    // in a row differ while the operation runs. Reading the status therefore changes the state.
    uint8_t statusRead(uint32_t a)
    {
        dq6 ^= 0x40;
        uint8_t v = dq6;
        if (op.kind == OpKind::Program) {
            // Bit 7 is the inverse of the written bit 7 until the program ends. For data 0x55,
            // starting with dq6 at 0, reads give 0xC0, 0x80, 0xC0; once the limit has passed, bit
            // 5 is added and they alternate between 0xE0 and 0xA0.
            v |= static_cast<uint8_t>(~op.data & 0x80);
            if (op.exceeded)
                v |= 0x20;
        } else {
            // Bit 3 tells that the window for more sectors has closed. busyWrite uses the same
            // comparison, so the status and the accepted commands agree.
            if (!op.timed || lastNow >= op.windowEnd)
                v |= 0x08;
            // Bit 2 toggles only for reads inside a sector being erased, which lets a program find
            // out which sectors are affected.
            if (op.chip || (op.sectors >> sectorOf(a)) & 1)
                dq2 ^= 0x04;
            v |= dq2;
        }
        return v;
    }

    // ---- chip: embedded operations ----

    // Brings a running operation up to date with the time source.
    void settle()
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
                // A failing program does not finish by itself: at limitAt it only raises
                // `exceeded`, and busyWrite then waits for 0xF0.
                if (t >= op.limitAt)
                    op.exceeded = true;
            } else if (t >= op.doneAt) {
                finishOp();
            }
        } else if (!eraseHangs && t >= op.doneAt) {
            completeErase();
        }
    }

    // Also ends an erase that was aborted in its window. Bypass survives, so a program in bypass
    // mode can go on with the next byte without new unlock cycles.
    void finishOp()
    {
        op = Op();
        step = Step::Idle;
        if (mode != Mode::Bypass)
            mode = Mode::Read;
    }

    // Called when the command arrives, so the counters include erases that are later aborted or
    // that touch protected sectors. The address is unused for a chip erase.
    void countErase(bool chip, uint32_t a)
    {
        if (chip)
            ++chipErases;
        else
            erasedSectors.push_back(starts[size_t(sectorOf(a))]);
    }

    // Changes mem at once and uses Op only to hide the result until the time is up. Programming
    // can clear bits but not set them, so a byte that needs a 1 where the chip holds 0 fails.
    void startProgram(uint32_t a, uint8_t data)
    {
        ++programmedBytes;
        if (protectedMask && isProtected(a)) [[unlikely]] {
            // Refused by the chip: the byte stays, the chip is back in read mode at once.
            if (mode == Mode::Autoselect)
                mode = Mode::Read;
            return;
        }
        const uint8_t old = mem[a];
        // `reached` is what a read could return afterwards. Old 0xF0 with data 0x0F gives 0x00,
        // which is not 0x0F, so the program fails. An erased 0xFF with data 0x0F gives 0x0F and
        // succeeds, unless one of those four set bits is stuck at 0.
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
            // Without simulated time a good program is over here and no Op is left behind. A
            // failing one is kept with `exceeded` already set, so the caller still sees the error
            // status.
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
        // At a factor of 1 a good byte is done after 9 microseconds, and a failing one shows bit 5
        // after 300. A change of the factor later does not move these times.
        op.doneAt = t + kProgramTime * f;
        op.limitAt = t + kProgramLimit * f;
    }

    // Only describes the erase in Op; mem keeps its contents until completeErase runs, which is
    // why an abort in the window loses no data.
    void startErase(bool chip, uint32_t a)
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
                // With protected sectors a chip erase becomes a list of the sectors, so that the
                // mask below can take some out. The parameter `chip` still chooses the timing
                // further down.
                op.chip = false;
                op.sectors = allSectors();
            }
            op.sectors &= ~protectedMask;
            // Dropping the Op leaves the chip readable at once, with the contents unchanged.
            if (!op.sectors) {
                op = Op();
                return;
            }
        }
        const double f = s.timeFactor;
        if (f <= 0) {
            // With a factor of 0 the erase happens inside the write call. When erases hang, the Op
            // stays untimed and reads keep returning status bits.
            if (!eraseHangs)
                completeErase();
            return;
        }
        op.timed = true;
        const double t = now();
        lastNow = t;
        if (chip) {
            // A chip erase has no window: setting its end to now makes busyWrite ignore further
            // sector commands.
            op.windowEnd = t;
            op.doneAt = t + kChipEraseTime * f;
        } else {
            op.windowEnd = t + kEraseWindow * f;
            op.doneAt = op.windowEnd + kSectorEraseTime * f;
        }
    }

    uint64_t allSectors() const
    {
        // Shifting a 64-bit value by 64 is undefined in C++, so 64 sectors are handled apart.
        // Nineteen sectors give 0x7FFFF.
        return starts.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << starts.size()) - 1;
    }

    // Fills the chosen sectors, frees the chip and saves straight away, because an erase is a
    // large change that should outlast a crash of the program.
    void completeErase()
    {
        if (op.chip) {
            std::fill(mem.begin(), mem.end(), 0xFF);
        } else {
            const size_t n = starts.size();
            for (size_t i = 0; i < n; ++i) {
                if (!((op.sectors >> i) & 1))
                    continue;
                // The last sector has no following start and runs to the end of the chip: 0xFC000
                // to 0x100000 in the top layout.
                const uint32_t end = i + 1 < n ? starts[i + 1] : kChipSize;
                std::fill(mem.begin() + starts[i], mem.begin() + end, 0xFF);
            }
        }
        finishOp();
        // Set before the save, so that a failed write leaves the change marked for a later
        // attempt.
        dirty = true;
        writeImage();
    }

    // A write while an embedded operation runs.
    void busyWrite(uint32_t a, uint8_t data)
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
        // writeCycle has just called settle, so lastNow is the present time for a timed erase. An
        // untimed one is here because it hangs.
        if (op.chip || !op.timed || lastNow >= op.windowEnd)
            return;   // erase running: commands are ignored
        if (data == 0x30) {
            op.sectors |= uint64_t(1) << sectorOf(a);
            countErase(false, a);
            // Another sector restarts the window and the erase time is worked out anew. With three
            // sectors at a factor of 1 the erase ends 2.1 seconds after the new window closes. A
            // repeated sector sets no new bit and adds no time.
            op.windowEnd = lastNow + kEraseWindow * s.timeFactor;
            const int n = std::popcount(op.sectors);
            op.doneAt = op.windowEnd + n * kSectorEraseTime * s.timeFactor;
        } else {
            // Any other command inside the window aborts the erase.
            finishOp();
        }
    }

    // ---- chip: the command state machine ----

    void writeCycle(uint32_t a, uint8_t data)
    {
        if (op.kind != OpKind::None) [[unlikely]] {
            // The operation may have ended since the last access. If so, this write is an ordinary
            // cycle and goes on below.
            settle();
            if (op.kind != OpKind::None) {
                busyWrite(a, data);
                return;
            }
        }
        // Must come before the command decoding: the byte after a program command is data whatever
        // its value. Programming 0xF0 would otherwise be taken for a reset.
        if (finishStep(a, data))
            return;
        if (mode == Mode::Bypass)
            return bypassCycle(data);
        commandCycle(a, data);
    }

    // The cycle that completes a program, a bypass exit or a bypass erase.
    bool finishStep(uint32_t a, uint8_t data)
    {
        switch (step) {
        case Step::ProgramData:
        case Step::BypassProgramData:
            // The step is cleared first, since the sequence is complete even if startProgram
            // refuses or fails the byte.
            step = Step::Idle;
            startProgram(a, data);
            return true;
        case Step::BypassExit:
            step = Step::Idle;
            // A different value uses up the exit sequence and leaves the chip in bypass mode.
            if (data == 0x00 || data == 0xF0)
                mode = Mode::Read;
            return true;
        // The second byte chooses between chip and sector erase; a value other than those two is
        // dropped without an effect.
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

    // In unlock bypass only program, erase and exit are accepted; anything else is ignored.
    void bypassCycle(uint8_t data)
    {
        // Addresses are not checked here. Since 0xF0 is not in the list, leaving bypass takes 0x90
        // followed by 0x00 or 0xF0.
        if (data == 0xA0)
            step = Step::BypassProgramData;
        else if (data == 0x90)
            step = Step::BypassExit;
        else if (data == 0x80)
            step = Step::BypassErase;
    }

    // Reset, the unlock cycles and the commands that follow them.
    void commandCycle(uint32_t a, uint8_t data)
    {
        if (data == 0xF0) {   // reset, at any point of a sequence
            mode = Mode::Read;
            step = Step::Idle;
            return;
        }
        const uint32_t ca = a & 0xFFF;   // upper address bits are don't care for commands
        switch (step) {
        case Step::Idle:
            // An example of a full sequence is 0xAA to 0xAAA, 0x55 to 0x555, 0xA0 to 0xAAA, then
            // the data byte to its own address. Address 0x80AAA would do as well as 0xAAA.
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
                // When the chip ignores autoselect, the sequence still completes but the mode
                // stays, so reads go on returning memory.
                if (!ignoresAutoselect)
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
            // Erase needs a second pair of unlock cycles after 0x80; a wrong one falls out of the
            // switch and cancels the sequence.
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
            // No check of ca here, because the address of this cycle names the sector. The chip
            // erase above needs 0xAAA.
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

    // ---- image file ----

    void loadImage()
    {
        // Both flags start as false, so an early return leaves a chip in memory only. The caller
        // must have filled mem with 0xFF beforehand, since several paths return without touching
        // it.
        imageUsable = false;
        dirty = false;
        if (s.imageFile.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path path(s.imageFile);
        const auto st = fs::status(path, ec);
        // Some libraries set ec for a missing file as well, so the type decides whether this is an
        // error or a new chip.
        if (ec && st.type() != fs::file_type::not_found) {
            warn("cannot read image file " + s.imageFile + ": " + ec.message() +
                 ": the chip starts erased and the file is left alone");
            return;
        }
        if (st.type() == fs::file_type::not_found) {
            imageUsable = true;   // an erased chip; the file appears on the first write-back
            return;
        }
        if (ec || st.type() != fs::file_type::regular) {
            warn("image file " + s.imageFile + " is not a regular file: the chip starts erased and the file is left alone");
            return;
        }
        const auto size = fs::file_size(path, ec);
        if (ec || size != kChipSize) {
            warn("image file " + s.imageFile + " has " + (ec ? std::string("unknown") : std::to_string(size)) +
                 " bytes, not 1048576: the chip starts erased and the file is left alone");
            return;
        }
        std::FILE *f = std::fopen(s.imageFile.c_str(), "rb");
        const bool ok = f && std::fread(mem.data(), 1, kChipSize, f) == kChipSize;
        if (f)
            std::fclose(f);
        if (!ok) {
            // fread may have stored part of the file before it failed, and a half-loaded chip must
            // not pass for an erased one.
            std::fill(mem.begin(), mem.end(), 0xFF);
            warn("cannot read image file " + s.imageFile + ": the chip starts erased and the file is left alone");
            return;
        }
        imageUsable = true;
    }

    // Puts `tmp` in place of `target` in one step. std::rename does not replace an existing
    // file on Windows; the filesystem library's rename does, everywhere.
    static bool replaceFile(const std::string &tmp, const std::string &target, std::string &why)
    {
        std::error_code ec;
        std::filesystem::rename(tmp, target, ec);
        if (ec)
            why = ec.message();
        return !ec;
    }

    // Replaces the image file in one step: a temporary file beside it, then rename.
    bool writeImage()
    {
        // Does not look at `dirty`: a caller that wants to save changes only uses saveIfDirty.
        if (!imageUsable)
            return false;
        const std::string tmp = s.imageFile + ".tmp";
        if (s.makeImageFolder) {
            std::error_code ec;
            const std::filesystem::path folder = std::filesystem::path(s.imageFile).parent_path();
            // create_directories returns false without an error for a folder that exists, hence
            // the final test of ec. An empty folder part means the current directory.
            if (!folder.empty() && !std::filesystem::is_directory(folder, ec) &&
                !std::filesystem::create_directories(folder, ec) && ec) {
                warn("cannot make the folder of image file " + s.imageFile + ": " + ec.message());
                return false;
            }
        }
        std::FILE *f = std::fopen(tmp.c_str(), "wb");
        bool ok = f != nullptr;
        if (ok) {
            ok = std::fwrite(mem.data(), 1, kChipSize, f) == kChipSize;
            ok = std::fflush(f) == 0 && ok;
#if defined(__unix__) || defined(__APPLE__)
            // Without the sync before the rename, a power loss could leave the image's name on a
            // file whose data had not reached the disk.
            ok = ok && ::fsync(fileno(f)) == 0;
#endif
            ok = std::fclose(f) == 0 && ok;
        }
        std::string why = ok ? std::string() : std::strerror(errno);
        if (ok && !replaceFile(tmp, s.imageFile, why))
            ok = false;
        if (!ok) {
            // The old image is still in place after a failure; only the temporary file goes.
            // `dirty` keeps its value, so a later save can try again.
            std::remove(tmp.c_str());
            warn("cannot write image file " + s.imageFile + ": " + why);
            return false;
        }
        dirty = false;
        return true;
    }

    void saveIfDirty()
    {
        if (dirty && imageUsable)
            writeImage();
    }

    // ---- statistics ----

    // One "name=value" line each; addresses in hex. Replaced as a whole.
    void writeStats() const
    {
        if (s.statsFile.empty())
            return;
        std::string text;
        auto line = [&text](const char *name, const std::string &value) {
            text += std::string(name) + "=" + value + "\n";
        };
        std::string sectors;
        for (const uint32_t a : erasedSectors) {
            char buf[16];
            // A comma, 0x, five digits and the terminator need 9 of the 16 bytes. The comma goes
            // before an entry, so the list has none at either end, and it is empty when no sector
            // was erased.
            std::snprintf(buf, sizeof buf, "%s0x%05X", sectors.empty() ? "" : ",", unsigned(a));
            sectors += buf;
        }
        line("chip_erases", std::to_string(chipErases));
        line("sector_erases", std::to_string(erasedSectors.size()));
        line("erased_sectors", sectors);
        line("programmed_bytes", std::to_string(programmedBytes));
        line("boards", std::to_string(boards));
        line("access_at_shutdown", access ? "1" : "0");
        line("bypass_at_shutdown", mode == Mode::Bypass ? "1" : "0");
        line("busy_at_shutdown", op.kind != OpKind::None ? "1" : "0");
        const std::string tmp = s.statsFile + ".tmp";
        std::FILE *f = std::fopen(tmp.c_str(), "wb");
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose writes out what is still buffered and can fail, so its result counts before the
        // rename.
        if (f)
            ok = std::fclose(f) == 0 && ok;
        std::string why;
        if (ok)
            ok = replaceFile(tmp, s.statsFile, why);
        if (!ok) {
            std::remove(tmp.c_str());
            warn("cannot write statistics file " + s.statsFile);
        }
    }

    // Starts at 0, rises strictly, stays on the chip, at most kMaxSectors entries.
    static bool validLayout(const std::vector<uint32_t> &list)
    {
        // Starting at 0 guarantees that sectorOf finds a sector for every address. The strict rise
        // rules out empty sectors and duplicates.
        if (list.empty() || list.size() > size_t(kMaxSectors) || list[0] != 0)
            return false;
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i] <= list[i - 1] || list[i] >= kChipSize)
                return false;
        return true;
    }

    // ---- power-on ----

    void reset(const Settings &settings)
    {
        // Must come before the settings are replaced: the save needs the old imageFile name and
        // the old contents of mem.
        saveIfDirty();
        s = settings;
        // NaN, infinity and negative factors mean no simulated time, so the code below can rely on
        // a finite factor of 0 or more.
        if (!std::isfinite(s.timeFactor) || s.timeFactor < 0)
            s.timeFactor = 0;
        std::fill(mem.begin(), mem.end(), 0xFF);
        homePort = s.port != 0 ? s.port : kDefaultPort;
        plugged = true;
        shut = false;
        nibble = 0;
        access = false;
        address = 0;
        calls = 0;
        unplugAt = plugAt = -1;
        initCalls = 0;
        mode = Mode::Read;
        step = Step::Idle;
        op = Op();
        dq6 = dq2 = 0;
        lastNow = 0;
        // An explicit layout wins; a negative bootLayout leaves the choice to the device code,
        // where 0x5B means the bottom layout.
        bottomBoot = s.bootLayout >= 0 ? s.bootLayout == 1 : s.device == 0x5B;
        // A custom list that breaks the rules is passed over without a message and the boot layout
        // is used.
        if (validLayout(s.sectorStarts))
            starts = s.sectorStarts;
        else if (bottomBoot)
            starts.assign(std::begin(kBottomStarts), std::end(kBottomStarts));
        else
            starts.assign(std::begin(kTopStarts), std::end(kTopStarts));
        chipErases = 0;
        erasedSectors.clear();
        programmedBytes = 0;
        boards = 1;
        replugCalls = s.replugAfterCalls;
        replugLeft = s.replugAfterCalls > 0 ? std::max(0, s.replugCycles) : 0;
        replugUnplugAt = replugPlugAt = -1;
        // The time source and the tracing go back to their defaults, so both must be set again
        // after a reset.
        now = steadySeconds;
        tracing = false;
        trace.clear();
        trace.shrink_to_fit();

        eraseHangs = s.eraseHangs;
        stuck.clear();
        for (const auto &[a, m] : s.stuckAtZero)
            stuck.emplace_back(a & kAddressMask, m);
        readFailures = std::max(0, s.readFailures);
        readFailureValue = s.readFailureValue;
        protectedMask = 0;
        for (uint32_t p : s.protectedSectors) {
            // Needs `starts`, which is why the layout is chosen earlier. 0xF8000 is a start in the
            // top layout and sets bit 16; 0xF9000 lies inside that sector and only causes the
            // warning.
            const int i = sectorOf(p & kAddressMask);
            if (starts[size_t(i)] == (p & kAddressMask))
                protectedMask |= uint64_t(1) << i;
            else
                {
                char text[16];
                std::snprintf(text, sizeof text, "%05X", unsigned(p));
                warn(std::string("protected address ") + text + " is not a sector start: ignored");
            }
        }
        ignoresAutoselect = s.ignoresAutoselect;
        flipRate = std::clamp(s.flipRate, 0.0, 1.0);
        // Scales the chance to the 32-bit range of a draw: 0.5 gives 2147483648. A chance of 1
        // would give 2 to the 32nd, which does not fit, so it is held at 4294967295.
        flipThreshold = static_cast<uint32_t>(std::min(flipRate * 4294967296.0, 4294967295.0));
        // The same seed gives the same series of flips after each reset.
        flipState = 0x9E3779B97F4A7C15ULL ^ s.flipSeed;
        if (!flipState)
            flipState = 1;
        callSeconds = std::max(0.0, s.callSeconds);

        // Comes after mem has been erased, so a chip without a usable file starts out at 0xFF.
        loadImage();
        updateAnswer();
        updateNextEvent();
        // Run after the basic port state is set, because both functions change it. 0 acts at once,
        // and a negative setting means no event.
        if (s.unplugAfterCalls >= 0)
            unplugAfter(s.unplugAfterCalls);
        if (s.plugInAfterCalls >= 0)
            plugInAfter(s.plugInAfterCalls);
    }
};

// ---------------------------------------------------------------------------

Board::Board() : d(new Impl)
{
    d->reset(Settings());
}

Board::Board(const Settings &s) : d(new Impl)
{
    d->reset(s);
}

Board::~Board()
{
    // Saves pending changes but writes no statistics; those come from ShutdownZelno alone. The
    // save must precede the delete.
    d->saveIfDirty();
    delete d;
}

void Board::reset(const Settings &s)
{
    d->reset(s);
}

const Settings &Board::settings() const
{
    return d->s;
}

// ---- settings from the environment ----

namespace {

const char *envValue(const char *name)
{
    const char *v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

void badValue(const char *name, const char *value, const char *expected)
{
    warn(std::string("ignoring ") + name + "=\"" + value + "\": expected " + expected);
}

std::string trimmed(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

bool parseHex(const std::string &raw, unsigned long long max, unsigned long long &out)
{
    std::string t = trimmed(raw);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    // The limit of 16 digits keeps the value within 64 bits; `max` is then checked on the finished
    // number.
    if (t.empty() || t.size() > 16)
        return false;
    unsigned long long v = 0;
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    if (v > max)
        return false;
    out = v;
    return true;
}

bool parseDec(const std::string &raw, long long min, long long max, long long &out)
{
    const std::string t = trimmed(raw);
    if (t.empty() || t.size() > 18)
        return false;
    size_t i = 0;
    const bool neg = t[0] == '-';
    if (neg || t[0] == '+')
        i = 1;
    if (i == t.size())
        return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        v = v * 10 + (t[i] - '0');
    }
    // The sign is applied after the digits have been added up, so the range check sees the signed
    // value: "-5" fails for a minimum of 0.
    if (neg)
        v = -v;
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

bool parseFactor(const std::string &raw, double &out)
{
    const std::string t = trimmed(raw);
    if (t.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v) || v < 0 || v > 1e6)
        return false;
    out = v;
    return true;
}

// Addresses in hex, separated by commas.
bool parseAddressList(const std::string &t, std::vector<uint32_t> &out)
{
    std::vector<uint32_t> list;
    size_t pos = 0;
    // A comma at the end leaves one empty item, for which parseHex returns false, so the whole
    // list is refused and `out` keeps its old contents.
    while (pos <= t.size()) {
        size_t comma = t.find(',', pos);
        if (comma == std::string::npos)
            comma = t.size();
        unsigned long long a = 0;
        if (!parseHex(t.substr(pos, comma - pos), kAddressMask, a))
            return false;
        list.push_back(static_cast<uint32_t>(a));
        pos = comma + 1;
    }
    out = std::move(list);
    return true;
}

// "address:mask" in hex, several separated by commas.
bool parseStuck(const std::string &raw, std::vector<std::pair<uint32_t, uint8_t>> &out)
{
    std::vector<std::pair<uint32_t, uint8_t>> list;
    size_t pos = 0;
    while (pos <= raw.size()) {
        size_t comma = raw.find(',', pos);
        if (comma == std::string::npos)
            comma = raw.size();
        const std::string item = raw.substr(pos, comma - pos);
        const size_t colon = item.find(':');
        unsigned long long a = 0, m = 0;
        if (colon == std::string::npos || !parseHex(item.substr(0, colon), kAddressMask, a) ||
            !parseHex(item.substr(colon + 1), 0xFF, m))
            return false;
        list.emplace_back(static_cast<uint32_t>(a), static_cast<uint8_t>(m));
        pos = comma + 1;
    }
    // Moved out only after the last pair has parsed, so a mistake in one pair discards the others
    // too.
    out = std::move(list);
    return true;
}

} // namespace

namespace {

// A variable of 0 or 1.
void envFlag(const char *name, bool &out)
{
    long long n = 0;
    if (const char *v = envValue(name)) {
        if (parseDec(v, 0, 1, n))
            out = n == 1;
        else
            badValue(name, v, "0 or 1");
    }
}

// The board and its driver.
void boardFromEnvironment(Settings &s)
{
    unsigned long long h = 0;
    long long n = 0;
    if (const char *v = envValue("ZELNO_SIM_PORT")) {
        if (parseHex(v, 0x7FFF, h))
            s.port = static_cast<int>(h);
        else
            badValue("ZELNO_SIM_PORT", v, "a port in hex such as 378, 278 or 0 (absent)");
    }
    if (const char *v = envValue("ZELNO_SIM_HWVER")) {
        if (parseHex(v, 0xFFFFFFFFull, h))
            s.hwValue = static_cast<int32_t>(static_cast<uint32_t>(h));
        else
            badValue("ZELNO_SIM_HWVER", v, "a hardware value in hex such as 0A");
    }
    if (const char *v = envValue("ZELNO_SIM_DRVVER")) {
        if (parseDec(v, 0, 32767, n))
            s.driverVersion = static_cast<int16_t>(n);
        else
            badValue("ZELNO_SIM_DRVVER", v, "a decimal version from 0 to 32767 such as 220");
    }
    if (const char *v = envValue("ZELNO_SIM_INIT_FAILS")) {
        if (parseDec(v, 0, 1000000, n))
            s.initFailures = static_cast<int>(n);
        else
            badValue("ZELNO_SIM_INIT_FAILS", v, "a decimal count from 0 to 1000000");
    }
    envFlag("ZELNO_SIM_INSTALL_FAILS", s.installFails);
}

// The chip and its timing.
void chipFromEnvironment(Settings &s)
{
    unsigned long long h = 0;
    if (const char *v = envValue("ZELNO_SIM_CHIP")) {
        if (parseHex(v, 0xFFFF, h)) {
            s.manufacturer = static_cast<uint8_t>(h >> 8);
            s.device = static_cast<uint8_t>(h & 0xFF);
        } else {
            badValue("ZELNO_SIM_CHIP", v, "a chip ID of 4 hex digits such as 015B or 04DA");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_BOOT")) {
        std::string t = trimmed(v);
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        if (t == "top")
            s.bootLayout = 0;
        else if (t == "bottom")
            s.bootLayout = 1;
        else
            badValue("ZELNO_SIM_BOOT", v, "top or bottom");
    }
    if (const char *v = envValue("ZELNO_SIM_TIME_FACTOR")) {
        double f = 0;
        if (parseFactor(v, f))
            s.timeFactor = f;
        else
            badValue("ZELNO_SIM_TIME_FACTOR", v, "a decimal factor from 0 to 1000000 such as 0, 0.1 or 1");
    }
    // Unset: the user's own simulated chip, kept between runs. Set but empty: a fresh
    // chip in memory only.
    if (const char *v = std::getenv("ZELNO_SIM_IMAGE")) {
        s.imageFile = v;
    } else {
        s.imageFile = Board::defaultImageFile();
        s.makeImageFolder = true;
        if (s.imageFile.empty())
#ifdef _WIN32
            warn("no data folder for the simulated chip (LOCALAPPDATA is not set): the chip is kept in memory only");
#else
            warn("no data folder for the simulated chip (HOME is not set): the chip is kept in memory only");
#endif
    }
}

// Faults on request.
void faultsFromEnvironment(Settings &s)
{
    long long n = 0;
    if (const char *v = envValue("ZELNO_SIM_UNPLUG_AFTER")) {
        if (parseDec(v, 0, LLONG_MAX / 4, n))
            s.unplugAfterCalls = static_cast<long>(n);
        else
            badValue("ZELNO_SIM_UNPLUG_AFTER", v, "a decimal number of board calls");
    }
    if (const char *v = envValue("ZELNO_SIM_PLUG_AFTER")) {
        if (parseDec(v, 0, LLONG_MAX / 4, n))
            s.plugInAfterCalls = static_cast<long>(n);
        else
            badValue("ZELNO_SIM_PLUG_AFTER", v, "a decimal number of board calls");
    }
    envFlag("ZELNO_SIM_ERASE_HANGS", s.eraseHangs);
    if (const char *v = envValue("ZELNO_SIM_STUCK")) {
        if (!parseStuck(v, s.stuckAtZero))
            badValue("ZELNO_SIM_STUCK", v, "address:mask in hex, comma separated, such as 1234:01,FFFFF:80");
    }
    if (const char *v = envValue("ZELNO_SIM_READ_FAILS")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        long long count = 0;
        unsigned long long value = 0;
        // The count and the optional value are both checked before either is stored. "3" means
        // three reads of 0x00, "3:FF" three reads of 0xFF.
        if (parseDec(t.substr(0, colon), 0, INT_MAX, count) &&
            (colon == std::string::npos || parseHex(t.substr(colon + 1), 0xFF, value))) {
            s.readFailures = static_cast<int>(count);
            s.readFailureValue = static_cast<uint8_t>(value);
        } else {
            badValue("ZELNO_SIM_READ_FAILS", v, "a decimal count, optionally with :value in hex, such as 3 or 3:FF");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_PROTECT")) {
        if (!parseAddressList(v, s.protectedSectors))
            badValue("ZELNO_SIM_PROTECT", v, "sector starts in hex, comma separated, such as F8000,FC000");
    }
    envFlag("ZELNO_SIM_NO_AUTOSELECT", s.ignoresAutoselect);
    if (const char *v = envValue("ZELNO_SIM_FLIPS")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        double rate = 0;
        long long seed = 1;
        if (parseFactor(t.substr(0, colon), rate) && rate <= 1 &&
            (colon == std::string::npos || parseDec(t.substr(colon + 1), 0, UINT32_MAX, seed))) {
            s.flipRate = rate;
            s.flipSeed = static_cast<uint32_t>(seed);
        } else {
            badValue("ZELNO_SIM_FLIPS", v, "a chance per read from 0 to 1, optionally with :seed in decimal, such as 0.001 or 0.001:7");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_CALL_US")) {
        double us = 0;
        if (parseFactor(v, us))
            s.callSeconds = us / 1e6;
        else
            badValue("ZELNO_SIM_CALL_US", v, "microseconds per board call in decimal, such as 2 or 0.5");
    }
}

} // namespace

std::string Board::defaultImageFile()
{
#ifdef _WIN32
    const char *base = envValue("LOCALAPPDATA");
    if (!base)
        return std::string();
    return std::string(base) + "\\zelno-flasher\\simulated-chip.bin";
#else
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    std::string base;
    if (const char *x = envValue("XDG_DATA_HOME"); x && x[0] == '/')
        base = x;
    else if (const char *home = envValue("HOME"))
        base = std::string(home) + "/.local/share";
    else
        return std::string();
    return base + "/zelno-flasher/simulated-chip.bin";
#endif
}

Settings Board::settingsFromEnvironment()
{
    Settings s;
    boardFromEnvironment(s);
    chipFromEnvironment(s);
    faultsFromEnvironment(s);
    if (const char *v = envValue("ZELNO_SIM_SECTORS")) {
        std::vector<uint32_t> list;
        // validLayout runs on a local list, so a refused layout leaves sectorStarts untouched and
        // reset falls back on the boot layout.
        if (parseAddressList(v, list) && Impl::validLayout(list))
            s.sectorStarts = std::move(list);
        else
            badValue("ZELNO_SIM_SECTORS", v, "sector starts in hex, comma separated, 0 first and rising, at most 64");
    }
    if (const char *v = envValue("ZELNO_SIM_REPLUG")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        long long calls = 0, cycles = 1;
        if (parseDec(t.substr(0, colon), 1, LLONG_MAX / 4, calls) &&
            (colon == std::string::npos || parseDec(t.substr(colon + 1), 0, INT_MAX, cycles))) {
            s.replugAfterCalls = static_cast<long>(calls);
            s.replugCycles = static_cast<int>(cycles);
        } else {
            badValue("ZELNO_SIM_REPLUG", v, "a decimal number of board calls, optionally with :cycles, such as 100 or 100:2");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_STATS"))
        s.statsFile = v;
    return s;
}

// ---- plugging and faults ----

void Board::setPort(int port)
{
    d->s.port = port;
    // Port 0 takes the board away but keeps homePort, so a later plug-in brings it back to the
    // last real port.
    if (port != 0) {
        d->homePort = port;
        d->plugged = true;
    }
    d->updateAnswer();
}

void Board::unplugAfterCalls(long calls)
{
    d->unplugAfter(calls);
}

void Board::plugInAfterCalls(long calls)
{
    d->plugInAfter(calls);
}

void Board::setStuckAtZero(uint32_t address, uint8_t mask)
{
    // Adds to the faults already set; only a reset removes them. The mask marks the bits that read
    // as 0.
    d->stuck.emplace_back(address & kAddressMask, mask);
}

void Board::setEraseHangs(bool hangs)
{
    // Switching this off does not finish a hanging erase by itself; the next access or busy() call
    // does.
    d->eraseHangs = hangs;
}

void Board::setReadFailures(int count, uint8_t wrongValue)
{
    d->readFailures = std::max(0, count);
    d->readFailureValue = wrongValue;
}

void Board::setTimeFactor(double factor)
{
    // Affects operations started later, and a running sector erase if another sector is added in
    // its window.
    d->s.timeFactor = (std::isfinite(factor) && factor > 0) ? factor : 0.0;
}

void Board::setTimeSource(std::function<double()> now)
{
    // An empty function restores the steady clock, so `now` can be called without a check.
    d->now = now ? std::move(now) : std::function<double()>(steadySeconds);
}

// ---- inspection ----

std::vector<uint8_t> &Board::memory() { return d->mem; }
bool Board::flashAccess() const { return d->access; }
bool Board::inBypass() const { return d->mode == Impl::Mode::Bypass; }
bool Board::inAutoselect() const { return d->mode == Impl::Mode::Autoselect; }

// Not const, because settling can complete an erase and write the image. A caller can poll this
// without disturbing the toggling status bits.
bool Board::busy()
{
    if (d->op.kind != Impl::OpKind::None)
        d->settle();
    return d->op.kind != Impl::OpKind::None;
}

uint32_t Board::addressRegister() const { return d->address; }
bool Board::shutDown() const { return d->shut; }
long Board::callCount() const { return d->calls; }
void Board::setTracing(bool on) { d->tracing = on; }
const std::vector<Call> &Board::trace() const { return d->trace; }
void Board::clearTrace() { d->trace.clear(); }
// Saves even when `dirty` is clear, which matters because changes made through memory() do not set
// that flag.
bool Board::flushImage() { return d->writeImage(); }

// ---- the C interface ----

int16_t Board::InstallZelnoDriver(const char *, int32_t flag)
{
    const int16_t r = d->s.installFails ? 0 : 1;
    if (d->tracing) [[unlikely]]
        d->record(Call::Install, 0, flag, r, 0);
    return r;
}

int16_t Board::InitializeZelno()
{
    // The counter rises on each call, also after success. With initFailures at 2 the first two
    // calls return 0 and the third returns 1.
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
    // The image and the statistics come before the state changes: writeStats reports `access` as
    // it was when the shutdown was called.
    d->writeImage();
    d->writeStats();
    d->shut = true;
    // Set directly and not through accessChanged, so a shutdown schedules no replugging.
    d->access = false;
    d->updateAnswer();
    if (d->tracing) [[unlikely]]
        d->record(Call::Shutdown, 0, 1, 0, 0);
    return 1;
}

int16_t Board::GetConfig(int16_t port, int32_t *value, uint8_t cm)
{
    d->boardCall();
    // The call returns 1 even when no board answers; the value kNoBoardValue is what tells the
    // caller.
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
            // Selector 8 with nibble 11 switches flash access on, and another nibble switches it
            // off. GetConfig reads the last nibble back.
            const bool on = nibble == 11;
            // Leaving flash access ends a run: keep what it programmed.
            if (d->access && !on)
                d->saveIfDirty();
            // accessChanged hears about real changes only, so repeating the same nibble does not
            // move a planned unplug.
            if (d->access != on) {
                d->access = on;
                d->accessChanged(on);
            }
        } else if (selector == 9 && nibble == 9) {
            // Selector 9 with nibble 9 steps the address register, and 0xFFFFF wraps to 0. It
            // works without flash access.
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
    // Without access the byte is dropped before it reaches the chip, so it cannot disturb a
    // command sequence. The address is not advanced; the caller does that with SetAdr or
    // SetNibble.
    if (port == d->answerPort && d->access)
        d->writeCycle(d->address, static_cast<uint8_t>(data));
    if (d->tracing) [[unlikely]]
        d->record(Call::SetDat, port, data, 0, cm);
    return 1;
}

int16_t Board::GetDat(int16_t port, int32_t *value, uint8_t cm)
{
    d->boardCall();
    // A read can change the chip's state: it settles a running operation, toggles status bits and
    // uses up forced read failures.
    const int32_t v = (port == d->answerPort && d->access) ? d->readCycle(d->address) : kNoBoardValue;
    if (value)
        *value = v;
    if (d->tracing) [[unlikely]]
        d->record(Call::GetDat, port, v, 0, cm);
    return 1;
}

int16_t Board::GetPortVal(int16_t port, int32_t *value, uint8_t size)
{
    // The raw port is not simulated: the value is the same as for a missing board, and the call
    // does not count as a board call.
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
    // Built on first use, so the environment is read once and later changes to the variables have
    // no effect. As a static object it is destroyed at normal exit, which saves pending changes.
    static Board b(Board::settingsFromEnvironment());
    return b;
}

namespace {

// Plain functions are needed because a function table with the ZELNO_CALL convention cannot hold
// member functions. They pass arguments and results through unchanged.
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
    // The braces set all entries to null first. Filling the table does not create the board; the
    // first call through one of its functions does, unless board() was used earlier.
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
