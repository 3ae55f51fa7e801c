// The write engine of both front ends: a bank's bytes into the chip, smart or full.
// It reads what the plan needs (smart: the bank and every sector it touches; full: only
// the outside parts of sectors that straddle the bank), plans (ops/WritePlan.h), erases
// only the sectors where a 0 must become a 1 (full: every sector the bank touches, or
// the chip), programs only the bytes that differ (after an erase: those that are not
// 0xFF), puts back the bytes of a straddling sector that lie outside the bank, and
// verifies the bank. Every step runs in its own run frame (ops/FlashSteps.h).
//
//     ops::WriteHooks hooks;                  // progress, stop, yield; all optional
//     const ops::WriteResult r = ops::writeBank(link, bank, bytes, {known, sectors}, {}, hooks);
//     if (r.failure) ...                      // r.failure.kind, .step, .address, .value
//     else if (r.nothingWritten()) ...        // the chip already held the bytes
//     else ...                                // r.erased, r.chipErased, r.programmed, r.verify
#pragma once

#include "banks/Banks.h"
#include "ops/BoardRun.h"
#include "ops/FlashSteps.h"
#include "ops/WritePlan.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zelno::ops {

struct WriteSteps {
    WriteMode mode = WriteMode::Smart;
    bool blankCheck = false;   // after the erase, before programming (a full write's check)
    bool verify = true;
    int maxDiffs = 16;         // differences listed in the verify's Comparison
};

// The chip's sector starts. Not `known` (not in the chip table): only a full write of
// the whole chip works, as a chip erase needs no layout.
struct ChipLayout {
    bool known = false;
    std::span<const int32_t> sectors;
};

struct WriteHooks : StepHooks {
    // Once the plan is made, before anything is erased or programmed.
    std::function<void(const WritePlan &plan)> planned;
};

// What a write did, as far as it got: kept up to date, so a failure still says it.
struct WriteResult {
    uint64_t plannedBytes = 0;
    bool chipErased = false;
    std::vector<uint32_t> erased;      // sector starts, in the order erased
    uint64_t programmed = 0;
    bool verified = false;             // the verify pass ran to its end
    Comparison verify;
    std::vector<uint8_t> readBack;     // the bank as the verify pass read it
    RunFailure failure;                // none: every step ran

    bool nothingWritten() const { return !chipErased && erased.empty() && programmed == 0; }
    // Every step ran and the verify (if any) found the bank as wanted.
    bool ok() const { return !failure && verify.count == 0; }
};

// Writes `bytes` (exactly the bank's length) into `bank` of the board on `link`.
WriteResult writeBank(BoardLink &link, const banks::Bank &bank, std::span<const uint8_t> bytes,
                      const ChipLayout &layout, const WriteSteps &steps, const WriteHooks &hooks);

} // namespace zelno::ops
