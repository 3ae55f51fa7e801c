// An address where the chip read something other than expected: what a verify, a blank
// check or a compare with the chip finds, for both front ends and the Buffer View.
#pragma once

#include <cstdint>

namespace zelno::ops {

struct Difference {
    uint32_t address = 0;       // on the chip, 0 to 0xFFFFF
    uint8_t expected = 0;       // the image's byte, or 0xFF for a blank check
    uint8_t actual = 0;         // the last value read there that differed
    // The window's verify and blank check note every read that differed; a repeated read
    // at the address agreed after all. The steps' compare keeps only the ones that stay.
    bool agreedLater = false;
};

} // namespace zelno::ops
