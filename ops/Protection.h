// The chip's sector protection, as it answers in autoselect mode: 0x01 at sector start
// + 0x04 for a protected sector, 0x00 otherwise. Only 12 V on the chip changes it, which
// the board cannot give: the program reads it and names it, and never tries to change it.
#pragma once

#include "ops/BoardRun.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelno::ops {

inline constexpr int32_t kProtectionOffset = 0x04;

// One run frame: autoselect, one read per sector start, reset. The values read, in the
// order of `sectors`; none when the board stopped answering.
std::optional<std::vector<uint8_t>> readProtection(BoardLink &link, std::span<const uint32_t> sectors);

// The starts whose value says protected (bit 0 set).
std::vector<uint32_t> protectedOf(std::span<const uint32_t> sectors, std::span<const uint8_t> values);

// "sector 0x0F8000 is protected: the board cannot unprotect it"; several in one sentence.
QString protectedText(std::span<const uint32_t> sectors);

} // namespace zelno::ops
