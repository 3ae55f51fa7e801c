// One board run of the command line over the core services: the driver start, the
// search, the identification, and the bank operations in the window's frame (flash
// access on, the run, access off, the end-of-run echo test). Errors are thrown as
// CliError with their exit status; a requested stop ends a loop at its next chunk.
#pragma once

#include "base/Clock.h"
#include "banks/Banks.h"
#include "board/PortLock.h"
#include "board/ZelnoIO.h"
#include "cli/Options.h"
#include "ops/BoardRun.h"
#include "ops/WritePlan.h"
#include "flash/ChipBus.h"
#include "flashtable/ChipTables.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno::cli {

// The smart-write plan is worked out below the command line; here it keeps its short names.
using ops::ByteRun;
using ops::kChipSize;
using ops::layoutProblem;
using ops::planWrite;
using ops::Sector;
using ops::sectorsOverlapping;
using ops::WriteMode;
using ops::WritePlan;

struct CliError {
    Exit exit;
    QString message;
};

// Where the long loops report how far they are. The default shows nothing.
class StageProgress {
public:
    virtual ~StageProgress() = default;
    // total 0: no byte count (an erase), only the time running.
    virtual void begin(const QString &label, uint64_t total) { (void)label, (void)total; }
    virtual void advance(uint64_t bytes) { (void)bytes; }
    virtual void end() {}
};

struct Diff {
    uint32_t address;
    uint8_t expected;
    uint8_t actual;
};

struct Comparison {
    std::vector<Diff> listed;   // the first ones, up to the limit asked for
    uint64_t count = 0;         // all of them
};

class Session {
public:
    // Bytes between two looks at the stop flag and two progress updates.
    static constexpr uint32_t kChunk = 4096;
    // Reads of an address that differed before it counts as different.
    static constexpr int kRereads = 3;

    Session(board::ZelnoIO &io, Clock &clock, const flashtable::Tables &tables, const std::atomic<bool> &stop);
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
    bool driverStarted() const { return started_; }

    // The window's search over `port` or both ports, for `seconds` (0: one pass,
    // negative: no limit). Then the port set-up and the hardware value. A port held by
    // another process is passed over; when no board answered elsewhere, that is the
    // error (PortInUse). A port given is kept locked; of both, only the board's is.
    void find(std::optional<int32_t> port, double seconds);
    // Until the board on the found port stops answering (it was unplugged).
    void waitForUnplug();
    // The chip's codes, its table entry and layout.
    void identify();

    // Without --bank: the whole chip for boards before revision 8 and unknown chips,
    // else the bank the switches select.
    banks::Bank defaultBank() const;

    std::vector<uint8_t> read(uint32_t start, uint32_t length, const QString &label);
    // Reads [start, start + expected.size()) and compares; addresses that differ are
    // read again before they count. An empty `expected` means all 0xFF (blank check).
    // `readBack`, when given, receives what the bank holds (the last read of each byte).
    Comparison compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs,
                       const QString &label, std::vector<uint8_t> *readBack = nullptr);
    void eraseChip();
    void eraseSector(uint32_t start);
    // Programs the plan's runs in unlock bypass mode; `programmed` counts the bytes done,
    // also when it throws.
    void program(const WritePlan &plan, uint64_t &programmed);

    // Throws Interrupted when a stop was asked for.
    void checkStop() const;
    // Sleeps, looking at the stop flag.
    void pause(double seconds) const;

    int32_t port() const { return io_.lptBase; }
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
    void erase(bool wholeChip, uint32_t sector);

    board::ZelnoIO &io_;
    Clock &clock_;
    const flashtable::Tables &tables_;
    const std::atomic<bool> &stop_;
    const uint8_t cm_ = 0;
    // Starts with the chip's state unknown: an earlier run may have been killed in unlock
    // bypass, so the first run starts clean; so does the next run after a lost board.
    ops::BoardLink link_;
    flash::ChipBus &chip_;
    bool started_ = false;
};

// Number forms of the messages and the JSON.
QString hexAddress(uint32_t address);   // "0x40000": at least 5 digits
QString hexByte(uint8_t value);         // "0xFF"
QString bankText(const banks::Bank &b); // "256K-1 (0x00000..0x3FFFF)"

} // namespace zelno::cli
