// The commands of `zelno`: every input checked first, then the board, then the output.
#pragma once

#include "base/Clock.h"
#include "banks/Banks.h"
#include "board/ZelnoIO.h"
#include "cli/Options.h"
#include "cli/Session.h"
#include "ops/WritePlan.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <functional>
#include <span>

namespace zelno::cli {

struct Environment {
    QString programFolder;                  // the board library and Zelno.ini
    const std::atomic<bool> *stop = nullptr;
    std::FILE *out = stdout;                // data and JSON
    std::FILE *err = stderr;                // messages, errors, the progress bar
    bool terminal = false;                  // err is a terminal: a progress bar may be drawn
    Clock *clock = nullptr;
    board::ZelnoIO *io = nullptr;                  // entry points already set; null: load from programFolder
    // One process per port, with the locks in the user's runtime folder. Off: no locks
    // (in-process tests).
    bool lockPorts = false;
};

// Parses `args` (without the program name), runs, and gives the exit status.
int runCommandLine(const QStringList &args, Environment &env);

// What a write did so far; kept up to date, so a failure can still say it.
struct WriteOutcome {
    uint64_t plannedBytes = 0;
    std::vector<uint32_t> erased;
    bool chipErased = false;
    uint64_t programmed = 0;
    bool verified = false;
    Comparison verify;
    std::vector<uint8_t> readBack;   // the bank as the verify pass read it
};

struct WriteSteps {
    WriteMode mode = WriteMode::Smart;
    bool blankCheck = false;   // after the erase, before programming (--full)
    bool verify = true;
    int maxDiffs = 16;
};

// Writes `target` (the bank's bytes) into the bank of the board `s` has identified.
// Sectors that straddle the bank's edge get their outside bytes back. Throws CliError.
void writeBank(Session &s, const banks::Bank &bank, std::span<const uint8_t> target, const WriteSteps &steps,
               WriteOutcome &out);

} // namespace zelno::cli
