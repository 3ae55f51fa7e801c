// The board check of both front ends: one run that tells, step by step, what works and
// what does not on the way from the driver to the chip's cells. Nothing is written to
// the chip: the echo, flash access, the ID and protection reads (autoselect, then the
// reset command) and reads of the array. Each step is one line for a person, the same
// in the window's log and on the command line.
#pragma once

#include "banks/Banks.h"
#include "flashtable/ChipTables.h"
#include "ops/BoardRun.h"
#include "ops/FlashSteps.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zelno::ops {

struct CheckStep {
    QString name;
    bool ok = true;
    QString details;
};

struct CheckInput {
    int16_t driverVersion = 0;
    const flashtable::Tables *tables = nullptr;
    // The bank the times are given for; none: the one the board's switches select.
    std::optional<banks::Bank> bank;
    // Candidate ports besides the board's: echo-tested when the claim allows it.
    std::vector<int32_t> otherPorts;
    std::function<bool(int32_t)> claimPort;
    std::function<void(int32_t)> releasePort;
    StepHooks hooks;   // stop and yield between the reads
};

struct CheckResult {
    std::vector<CheckStep> steps;
    bool stopped = false;   // a stop was asked for: the steps so far
    int32_t chipId = -1;
    std::optional<flashtable::Chip> chip;
    std::vector<uint32_t> protectedSectors;

    const CheckStep *firstWrong() const;
    bool ok() const { return !stopped && firstWrong() == nullptr; }
};

// Bytes read twice at the start of every block; bit changes named at most.
inline constexpr uint32_t kCheckReadBytes = 4096;
inline constexpr int kCheckListedFlips = 8;

// The driver step (started by the caller), the echo of each port, the hardware value,
// flash access, the chip ID, its name, the protection of every sector, the reads and
// the call rate. The board is on io.lptBase (a search found it).
CheckResult checkBoard(BoardLink &link, const CheckInput &in);

// "ok     chip ID: ..." / "WRONG  chip ID: ..."
QString checkLine(const CheckStep &step);
// "Board check: all steps ok" or "Board check: <step> is wrong: <details>".
QString checkClosing(const CheckResult &result);

} // namespace zelno::ops
