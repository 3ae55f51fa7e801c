// Running an operation on the board, for both front ends: the driver start with its
// attempts and version check, the search (bounded or endless), the flash-access bracket,
// unlock bypass, the end-of-run echo and what a lost board means. A front end passes its
// hooks: the window yields to its events and shows its pictures, the command line looks
// at its stop flag (and interrupts by throwing from the hook).
#pragma once

#include "base/Clock.h"
#include "board/BoardConnection.h"
#include "board/ZelnoIO.h"
#include "flash/ChipBus.h"
#include "flashtable/ChipTables.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zelno::ops {

// Install and initialise share one budget of attempts; only this version is driven.
inline constexpr int kDriverAttempts = 5;
inline constexpr int16_t kDriverVersion = 220;

enum class DriverStart { Started, NotInstalled, NotInitialised, NoVersion, WrongVersion };

// The path handed to InstallZelnoDriver: the program folder, the platform's separator
// (a library on Linux gets a path it can open) and Zelno.sys.
QByteArray driverPath(const QString &programFolder);

struct DriverHooks {
    // Runs before and after the call of every attempt.
    std::function<void()> aroundCall;
};

// `lastResult` keeps what the last install or initialise call returned; `version` what
// GetDrvVer gave. A call that cannot be made counts as a failed attempt.
DriverStart startDriver(board::ZelnoIO &io, const QString &programFolder, const DriverHooks &hooks,
                        int16_t &lastResult, int16_t &version);

struct SearchHooks {
    std::function<void()> yield;            // between the reads of the stability check
    std::function<void()> waitingMessage;   // once, when the first pass found no board
    std::function<void()> notFound;         // after a pass without a board, time left
    std::function<bool(int32_t)> claimPort; // may this process drive the port?
    std::function<void(int32_t)> releasePort;
};

// What the board says of itself once a search found it.
struct BoardFacts {
    int32_t raw = 0;        // GetHWVer's value; one the library leaves alone stays as it was
    int32_t revision = 0;
    int32_t switches = 0;   // the bank the switches choose
};

enum class AfterSearch { Ready, PortSetUpFailed, HardwareFailed };

// A production line's pace: the pause between two search passes (short, but no busy
// loop), and the wait for a board to be unplugged.
constexpr double kPassPause = 0.2;
constexpr double kUnplugPoll = 0.1;
constexpr int kUnplugMisses = 2;   // one missed echo may be a glitch

// An identified chip as the tables know it: its entry and its sector starts (none for an
// unknown chip).
struct KnownChip {
    std::optional<flashtable::Chip> entry;
    std::vector<int32_t> layout;
};
KnownChip lookUpChip(const flashtable::Tables &tables, int32_t id);

// The board on the port, the chip on the board, and whether the chip's state is known.
class BoardLink {
public:
    // `chipStateKnown` false: the first run starts with bypass exit and reset (an earlier
    // process may have been killed in the middle of a command).
    BoardLink(board::ZelnoIO &io, Clock &clock, const uint8_t &compMode, bool chipStateKnown);

    board::ZelnoIO &io;
    flash::ChipBus chip;
    board::Connection connection;

    int16_t port() const { return int16_t(io.lptBase); }
    void setSearchHooks(const SearchHooks &hooks);
    // Negative `seconds`: for ever; 0: one pass. On Yes, io.lptBase is the board's port.
    board::Connection::Found search(double seconds, int32_t &value) { return connection.search(seconds, value); }
    // The start after a search found the board: with `setUpPort` the port is set up first
    // (SetPortVal 0xFF, one byte, on the port the board answered on; what it returned in
    // `portResult`), then the hardware value is read with its revision and switches. It
    // stops at the first call that cannot be made; without `setUpPort` that counts every
    // call since the last clearFailure.
    AfterSearch afterSearch(bool setUpPort, BoardFacts &facts, int16_t *portResult = nullptr);

    // Flash access on; the first run after a lost board or an unfinished command starts
    // clean with bypass exit and reset.
    void accessOn();
    void accessOff();
    // The end of a run: access off, then one echo pass. A board that no longer answers is
    // lost: what the run read is not valid, and the chip's state is unknown.
    bool endOfRun();
    // The chip may sit in the middle of a command (a time-out, an unplugged board).
    void chipStateUnknown() { chipNeedsReset_ = true; }
    // Until the board on the port has missed kUnplugMisses echoes in a row: `check` before
    // each echo (a front end's stop or yield; it may throw), `pause` after it. The next
    // board's chip then starts clean.
    void waitForUnplug(const std::function<void()> &check, const std::function<void(double)> &pause);
    // The program ends in the middle of a run, as a stopped run ends: the chip out of
    // unlock bypass (or a failed program, or autoselect) with bypass exit and the reset
    // command, then flash access off. A chip still erasing ignores every write and is
    // sent none: it finishes on its own. Nothing when access is off already.
    void leave();

private:
    const uint8_t &cm_;
    bool chipNeedsReset_;
    bool accessOn_ = false;
};

// Flash access for a scope: on at the start, off on every way out; close() ends it with
// the end-of-run echo.
class AccessFrame {
public:
    explicit AccessFrame(BoardLink &link) : link_(link) { link_.accessOn(); }
    ~AccessFrame()
    {
        if (open_)
            link_.accessOff();
    }
    AccessFrame(const AccessFrame &) = delete;
    AccessFrame &operator=(const AccessFrame &) = delete;
    // False: the board stopped answering.
    bool close()
    {
        open_ = false;
        return link_.endOfRun();
    }

private:
    BoardLink &link_;
    bool open_ = true;
};

// Unlock bypass for a scope: left on every way out, before anything is reported.
class Bypass {
public:
    explicit Bypass(flash::ChipBus &chip) : chip_(chip) { chip_.bypassEntry(); }
    ~Bypass() { chip_.bypassExit(); }
    Bypass(const Bypass &) = delete;
    Bypass &operator=(const Bypass &) = delete;

private:
    flash::ChipBus &chip_;
};

} // namespace zelno::ops
