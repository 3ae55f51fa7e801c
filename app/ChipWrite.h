// Write to chip's run on the board: a bank brought to the wanted bytes with the smart
// write of `zelno write`: read the bank and every sector it touches, plan
// (ops/WritePlan.h), erase only the sectors where a 0 must become a 1, program only the
// bytes that differ (putting back the bytes of a straddling sector outside the bank),
// verify the bank. Every step in its own run frame, 4 KB at a time, as the command line
// runs them, so both send the board the same bus cycles.
//
// The shape is the one of the shared write engine that moves into ops/: once it is
// there, writeBankSmart is that engine's call.
#pragma once

#include "ops/BoardRun.h"
#include "ops/WritePlan.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno {
inline namespace app {

enum class WriteStep { Read, Verify, SectorErase, Program };

struct ChipWriteHooks {
    // A step begins (`total` bytes; 0 for an erase, which only runs its time), moves on, ends.
    std::function<void(WriteStep step, uint32_t address, uint64_t total)> begin;
    std::function<void(uint64_t bytes)> advance;
    std::function<void()> end;
    // After every chunk and during an erase's polls: the window handles its events.
    std::function<void()> yield;
};

struct ChipWriteResult {
    enum class Failure { None, BoardLost, EraseTimeout, ProgramFailed, BadLayout };
    Failure failure = Failure::None;
    WriteStep step = WriteStep::Read;   // where it failed
    uint32_t address = 0;               // the sector or byte that failed
    uint8_t value = 0;                  // the byte that did not take
    QString layoutProblem;

    uint64_t plannedBytes = 0;
    std::vector<uint32_t> erased;       // sector starts, in the order erased
    uint64_t programmed = 0;
    bool verified = false;
    struct Diff {
        uint32_t address;
        uint8_t expected;
        uint8_t actual;
    };
    std::vector<Diff> differences;      // the first ones the verify found, up to the limit
    uint64_t differing = 0;             // all of them

    bool nothingWritten() const { return erased.empty() && programmed == 0; }
};

// Bytes between two progress updates and two yields; also the command line's chunk.
inline constexpr uint32_t kWriteChunk = 4096;
// Reads of an address that differed before it counts as different.
inline constexpr int kWriteRereads = 3;

// Writes `bytes` into [start, start + bytes.size()) of the chip with sector `layout`.
ChipWriteResult writeBankSmart(ops::BoardLink &link, uint32_t start, std::span<const uint8_t> bytes,
                               std::span<const int32_t> layout, int maxDiffs, const ChipWriteHooks &hooks);

} // namespace app
} // namespace zelno
