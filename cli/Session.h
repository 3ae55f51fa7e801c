// One board run of the command line over the operations: the driver start, the search,
// the identification, the steps on the chip (ops/FlashSteps.h) and what the write
// engine (ops/WriteEngine.h) takes, with the command line's progress and stop flag.
// Errors are thrown as CliError with their exit status and the command line's words; a
// requested stop ends a loop at its next chunk.
#pragma once

#include "base/Clock.h"
#include "base/Text.h"
#include "banks/Banks.h"
#include "board/PortLock.h"
#include "board/ZelnoIO.h"
#include "cli/Exit.h"
#include "flashtable/ChipTables.h"
#include "ops/BoardRun.h"
#include "ops/FlashSteps.h"
#include "ops/WriteEngine.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno::cli {

// The steps and the write engine are the operations'; here they keep their short names.
using ops::Comparison;
using ops::Difference;
using ops::WriteMode;
using ops::WritePlan;
using WriteSteps = ops::WriteSteps;
using WriteOutcome = ops::WriteResult;

// Where the long loops report how far they are. The default shows nothing.
class StageProgress {
public:
    virtual ~StageProgress() = default;
    // total 0: no byte count (an erase), only the time running.
    virtual void begin(const QString &label, uint64_t total) { (void)label, (void)total; }
    virtual void advance(uint64_t bytes) { (void)bytes; }
    virtual void end() {}
};

class Session {
public:
    // Bytes between two looks at the stop flag and two progress updates.
    static constexpr uint32_t kChunk = ops::FlashSteps::kChunk;

    // `compat`: compatibility mode 1 in every board call, else 0.
    Session(board::ZelnoIO &io, Clock &clock, const flashtable::Tables &tables, const std::atomic<bool> &stop,
            bool compat = false);
    ~Session();   // shuts the driver down once it was started
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    StageProgress *progress = nullptr;
    std::function<void(const QString &)> message;   // what happens, for the user (stderr)
    // The ports this process may drive; none: no locks. A search passes over a port
    // another process holds.
    board::PortLocks *locks = nullptr;

    // Loads the library from `folder` (unless the io already has its entry points),
    // installs and initialises the driver (5 attempts shared, as the window does) and
    // checks its version. Throws NoDriver.
    void startDriver(const QString &folder);
    // ShutdownZelno, once, when the driver was started.
    void shutdown();

    // The window's search over `port` or both ports, for `seconds` (0: one pass,
    // negative: no limit). Then the port set-up and the hardware value. A port held by
    // another process is passed over; when no board answered elsewhere, that is the
    // error (PortInUse). A port given is kept locked; of both, only the board's is.
    void find(std::optional<int32_t> port, double seconds);
    // Until the board on the found port stops answering (it was unplugged).
    void waitForUnplug();
    // The chip's codes, its table entry and layout.
    void identify();

    // Without --bank: the bank the window would select.
    banks::Bank defaultBank() const;

    // The steps on the chip (ops/FlashSteps.h); a failure is thrown as CliError.
    std::vector<uint8_t> read(uint32_t start, uint32_t length, ops::Step step = ops::Step::Read);
    // Addresses that differ are read again before they count. An empty `expected`
    // means all 0xFF (blank check). `readBack`, when given, receives what the bank holds.
    Comparison compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs,
                       ops::Step step, std::vector<uint8_t> *readBack = nullptr);
    // What the write engine (ops/WriteEngine.h, run by RunContext::write) takes of the
    // identified chip: its layout; this session's progress and stop flag, with the plan
    // told as a message.
    ops::ChipLayout chipLayout() const { return ops::ChipLayout{chip.has_value(), layout}; }
    ops::WriteHooks writeHooks() const;
    // Why a step or a write failed, in the command line's words.
    CliError errorOf(const ops::RunFailure &failure, const banks::Bank &bank) const;

    // Throws Interrupted when a stop was asked for.
    void checkStop() const;
    // Sleeps, looking at the stop flag.
    void pause(double seconds) const;

    int32_t port() const { return io_.lptBase; }
    // The board and chip as this session drives them (its compatibility mode included).
    ops::BoardLink &link() { return link_; }
    int16_t driverVersion = 0;
    int32_t hwRaw = 0;
    int32_t hwRevision = 0;
    int32_t switches = 0;
    int32_t chipId = -1;
    std::optional<flashtable::Chip> chip;
    std::vector<int32_t> layout;   // sector starts; empty for an unknown chip

private:
    void loadLibrary(const QString &folder);
    void say(const QString &text) const;
    CliError lost(const QString &what);
    ops::StepHooks stepHooks() const;
    void check(const ops::FlashSteps &run, bool done) const;

    board::ZelnoIO &io_;
    Clock &clock_;
    const flashtable::Tables &tables_;
    const std::atomic<bool> &stop_;
    const uint8_t cm_;   // before link_, which keeps a reference to it
    // Starts with the chip's state unknown: an earlier run may have been killed in unlock
    // bypass, so the first run starts clean; so does the next run after a lost board.
    ops::BoardLink link_;
    bool started_ = false;
};

// "256K-1 (0x00000..0x3FFFF)"
inline QString bankText(const banks::Bank &b)
{
    return zelno::bankText(b.name, b.start, b.length);
}

} // namespace zelno::cli
