// The simulated board's state and the parts of it that its files share: the board
// (Board.cpp: plugging, faults, power-on), the chip's state machine (Chip.cpp), the image
// and statistics files (Files.cpp); the settings from the environment (Settings.cpp) and
// the C interface (CInterface.cpp) work on it through Board. Internal to the simulation.
#pragma once

#include "sim/zelnosim.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelnosim {

constexpr uint32_t kChipSize = 0x100000;
constexpr uint32_t kAddressMask = 0xFFFFF;
constexpr int kNoPort = INT_MIN;      // no int16_t port ever equals it
constexpr int kDefaultPort = 0x378;
constexpr int kMaxSectors = 64;   // a custom layout's limit: one bit each in an erase

inline double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void warn(const std::string &line)
{
    std::fprintf(stderr, "zelnosim: %s\n", line.c_str());
}

struct Board::Impl {
    enum class Mode : uint8_t { Read, Autoselect, Bypass };
    // Position inside a command sequence.
    enum class Step : uint8_t {
        Idle, Unlock1, Unlock2, EraseSetup, EraseUnlock1, EraseUnlock2, ProgramData,
        BypassProgramData, BypassExit, BypassErase
    };
    enum class OpKind : uint8_t { None, Program, Erase };

    // The running embedded operation.
    struct Op {
        OpKind kind = OpKind::None;
        bool timed = false;       // started at a time factor > 0
        bool fails = false;       // program: the wanted byte cannot be reached
        bool exceeded = false;    // program: DQ5 is up, waiting for a reset command
        bool chip = false;        // erase: whole chip
        uint8_t data = 0;         // program: byte written
        uint64_t sectors = 0;     // erase: bit per sector
        double windowEnd = 0;     // sector erase: end of the window for more sectors
        double doneAt = 0;
        double limitAt = 0;
    };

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
    long nextEvent = LONG_MAX;
    int initCalls = 0;

    // The chip.
    Mode mode = Mode::Read;
    Step step = Step::Idle;
    Op op;
    uint8_t dq6 = 0;
    uint8_t dq2 = 0;
    double lastNow = 0;
    bool eraseHangs = false;
    std::vector<std::pair<uint32_t, uint8_t>> stuck;
    int readFailures = 0;
    uint8_t readFailureValue = 0;
    uint64_t protectedMask = 0;   // bit per sector of `starts`
    uint32_t flipThreshold = 0;   // a draw below it flips a bit; 0 = never
    uint64_t flipState = 1;
    double callSeconds = 0;
    std::function<double()> now = steadySeconds;
    std::vector<uint32_t> starts;   // sector starts in use: the boot layout or a custom one

    // Counters for the statistics file, since reset.
    long chipErases = 0;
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
        answerPort = (!shut && plugged && s.port != 0) ? s.port : kNoPort;
    }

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
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(callSeconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    void record(Call::Fn fn, int16_t port, int32_t a, int32_t b, uint8_t cm)
    {
        trace.push_back(Call{fn, port, a, b, cm});
    }

    void updateNextEvent();
    void fireEvents();
    void plugIn();

    // Flash access went off after a run: the board goes once `replugCalls` board calls
    // pass with access off. Access on again first means the run goes on: no unplug.
    void accessChanged(bool on);

    // Another board on the same port: its chip erased, its state at power-on.
    void freshBoard();

    void unplugAfter(long n);
    void plugInAfter(long n);

    // ---- chip ----

    // The next draw of the flip generator (xorshift64*: small, fast, the same everywhere).
    uint32_t flipDraw();

    uint8_t maybeFlip(uint8_t v);
    bool isProtected(uint32_t a) const;
    uint8_t stuckMask(uint32_t a) const;
    int sectorOf(uint32_t a) const;
    uint8_t readCycle(uint32_t a);
    uint8_t autoselectRead(uint32_t a) const;
    uint8_t statusRead(uint32_t a);

    // Brings a running operation up to date with the time source.
    void settle();

    void finishOp();
    void countErase(bool chip, uint32_t a);
    void startProgram(uint32_t a, uint8_t data);
    void startErase(bool chip, uint32_t a);
    uint64_t allSectors() const;
    void completeErase();

    // A write while an embedded operation runs.
    void busyWrite(uint32_t a, uint8_t data);

    void writeCycle(uint32_t a, uint8_t data);

    // The cycle that completes a program, a bypass exit or a bypass erase.
    bool finishStep(uint32_t a, uint8_t data);

    // In unlock bypass only program, erase and exit are accepted; anything else is ignored.
    void bypassCycle(uint8_t data);

    // Reset, the unlock cycles and the commands that follow them.
    void commandCycle(uint32_t a, uint8_t data);

    // ---- image and statistics files ----

    void loadImage();

    // Replaces `target` in one step by `size` bytes of `data`: a temporary file beside it,
    // flushed to the disk first when `sync`, then renamed. `why` gets a failure's reason.
    static bool writeReplacing(const std::string &target, const void *data, size_t size, bool sync,
                               std::string &why);

    // Replaces the image file in one step.
    bool writeImage();

    void saveIfDirty();

    // One "name=value" line each; addresses in hex. Replaced as a whole.
    void writeStats() const;

    // ---- power-on ----

    // Starts at 0, rises strictly, stays on the chip, at most kMaxSectors entries.
    static bool validLayout(const std::vector<uint32_t> &list);

    void reset(const Settings &settings);
};

} // namespace zelnosim
