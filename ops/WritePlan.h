// What a write has to do to the chip, worked out from its contents before anything is
// sent: which sectors to erase and which bytes to program. Pure: no board, no clock.
#pragma once

#include "banks/Banks.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace zelno::ops {

// [start, end) in chip addresses.
struct Sector {
    uint32_t start;
    uint32_t end;
    bool operator==(const Sector &) const = default;
};

struct ByteRun {
    uint32_t start;
    uint32_t length;
    bool operator==(const ByteRun &) const = default;
};

// Why a layout (sector starts) cannot be used to erase by sector; empty when it can:
// it must start at 0, rise strictly and stay on the chip.
QString layoutProblem(std::span<const int32_t> layout);

// The sectors of a usable layout that overlap [bankStart, bankStart + bankLength), in
// order; the last sector of the layout ends at the chip's end.
std::vector<Sector> sectorsOverlapping(std::span<const int32_t> layout, uint32_t bankStart, uint32_t bankLength);

enum class WriteMode {
    Smart,   // leave equal sectors alone, program where bits only clear, else erase
    Full,    // erase everything the bank touches, program every byte that is not 0xFF
};

struct WritePlan {
    uint32_t base = 0;              // chip address of image[0]
    std::vector<uint8_t> image;     // what the chip holds afterwards over the planned range
    bool chipErase = false;
    std::vector<uint32_t> erase;    // sector starts, rising
    std::vector<ByteRun> program;   // rising, not adjacent; values from `image`
    uint64_t programBytes = 0;

    bool empty() const { return !chipErase && erase.empty() && program.empty(); }
};

// `current` and `target` hold the chip's bytes and the wanted bytes from chip address
// `base` on; they cover the bank and every sector in `sectors` (the ones overlapping
// the bank). Outside the bank the plan keeps `current`, whatever `target` says there,
// so a sector that straddles the bank's edge gets its outside bytes back after an erase.
// Full mode on the whole chip is one chip erase and needs no sectors.
WritePlan planWrite(WriteMode mode, uint32_t base, std::span<const uint8_t> current, std::span<const uint8_t> target,
                    std::span<const Sector> sectors, uint32_t bankStart, uint32_t bankLength);

} // namespace zelno::ops
