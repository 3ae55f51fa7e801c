// The process-wide simulated board as a test program gets it: made with a chip in memory,
// so that a test run outside CTest never reads the chip a user keeps between runs.
#pragma once

#include "Portable.h"
#include "sim/zelnosim.h"

namespace testkit {

inline zelnosim::Board &testBoard()
{
    // Read by the board when it is first made; an empty name keeps the chip in memory.
    static const bool inMemory = (setEnv("ZELNO_SIM_IMAGE", ""), true);
    (void)inMemory;
    return zelnosim::board();
}

} // namespace testkit
