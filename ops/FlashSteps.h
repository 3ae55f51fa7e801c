// The steps of a run on the flash chip for both front ends: read, compare, chip or sector
// erase, and programming in unlock bypass mode. The command line's steps (and Write to
// chip) run each in its own run frame (flash access on, the step, access off and the
// end-of-run echo) a chunk of 4 KB at a time, an address that differs read again before
// it counts; a front end passes its hooks, and a step that fails returns false and
// failure() says why, so each front end words it in its own texts. The window's other
// runs take a range in one stretch inside the window's own frame (see Stretch).
#pragma once

#include "flash/Progress.h"
#include "ops/BoardRun.h"
#include "ops/Difference.h"
#include "ops/WritePlan.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno::ops {

enum class Step { Read, ReadOutside, Verify, BlankCheck, ChipErase, SectorErase, Program };

struct StepHooks {
    // A step begins (`address`: where; `total`: its bytes, 0 for an erase, which only
    // runs its time), moves on by some bytes (0 while an erase runs), ends.
    std::function<void(Step step, uint32_t address, uint64_t total)> begin;
    std::function<void(uint64_t bytes)> advance;
    std::function<void()> end;
    // Asked before every chunk: true ends the run there (Failure::Stopped), with bypass
    // and flash access left. An erase runs to its end.
    std::function<bool()> stopRequested;
    // After every chunk and during an erase's polls: the window handles its events.
    std::function<void()> yield;
};

enum class Failure {
    None,
    Stopped,         // stopRequested said so
    BoardLost,       // the board stopped answering during `step`: what it read is not valid
    EraseTimeout,    // the erase (`step`; a sector erase at `address`) did not end within 35 s
    ProgramFailed,   // the byte at `address` did not take `value`
    NotBlank,        // after the erase the byte at `address` reads `value`
    UnknownChip,     // the chip is not in the table and the write needs its sectors
    BadLayout,       // the chip's sector layout cannot be used (`layoutProblem` says why)
    Protected,       // sectors the write would erase or program are protected (`sectors`)
};

struct RunFailure {
    Failure kind = Failure::None;
    Step step = Step::Read;
    uint32_t address = 0;
    uint8_t value = 0;
    QString layoutProblem;
    std::vector<uint32_t> sectors;
    explicit operator bool() const { return kind != Failure::None; }
};

struct Comparison {
    std::vector<Difference> listed;    // the first ones, up to the limit asked for
    uint64_t count = 0;          // all of them
    std::optional<Difference> first;   // the first of all, also when none is listed
};

// The window's runs take a range in one stretch, inside a run frame the window holds
// (its search, access on, the end-of-run echo): `progress` is shown every step of the
// range (the window yields there), no stop flag is looked at, and a compare allows
// `failedReads` differing reads in the whole run, then ends at the byte that still differs.
struct Stretch {
    flash::Progress &progress;
    int64_t progressFirst = 0;   // the progress position of the first byte: 0, or its address
    uint8_t failedReads = 0;
};

// Told of each read that differed: offset into the range, the value wanted, the value read.
using MismatchNote = std::function<void(int32_t at, int32_t want, int32_t value)>;

class FlashSteps {
public:
    // Bytes between two looks at the stop flag and two progress updates.
    static constexpr uint32_t kChunk = 4096;
    // Reads of an address that differed before it counts as different.
    static constexpr int kRereads = 3;

    FlashSteps(BoardLink &link, const StepHooks &hooks) : link_(link), hooks_(hooks) {}

    // [start, start + out.size()) into `out`.
    bool read(uint32_t start, std::span<uint8_t> out, Step step = Step::Read);
    // Reads [start, start + length) and compares with `expected` (empty: all 0xFF, a
    // blank check); `readBack`, when given, receives what the chip holds.
    bool compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs, Step step,
                 Comparison &result, std::vector<uint8_t> *readBack = nullptr);
    // The sector that starts at `sector`, or (none) the whole chip.
    bool erase(std::optional<uint32_t> sector);
    // The plan's runs; `programmed` counts the bytes done, also when it fails.
    bool program(const WritePlan &plan, uint64_t &programmed);

    // In a stretch (see Stretch); `v` carries the last value read in and out.
    void read(uint32_t start, std::span<uint8_t> out, const Stretch &s, int32_t &v);
    // `expected` empty: all 0xFF. Returns the offset of the byte that still differs, or `length`.
    uint32_t compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, const Stretch &s,
                     int32_t &v, const MismatchNote &note);
    // In unlock bypass mode, left before it returns; the offset of the byte that failed, or data.size().
    uint32_t program(uint32_t start, std::span<const uint8_t> data, const Stretch &s, int32_t &v);
    // The sequence and its poll, `every` as in the poll; false: the 35 s ran out.
    bool erase(std::optional<uint32_t> sector, double &elapsed, const std::function<void()> &every);

    const RunFailure &failure() const { return failure_; }

private:
    void checkStop() const;
    void yield() const;
    void readChunks(std::span<uint8_t> out, uint32_t start, int32_t &v);
    bool settles(uint32_t address, uint8_t want, uint8_t &got, int32_t &v);
    bool fail(Failure kind, Step step, uint32_t address = 0, uint8_t value = 0);
    bool lost(Step step);

    BoardLink &link_;
    const StepHooks &hooks_;
    RunFailure failure_;
};

} // namespace zelno::ops
