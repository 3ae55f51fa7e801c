// Typical times of the 29LV800 family's datasheet, for estimates (the program waits on
// the chip's status, never on these).
#pragma once

namespace zelno::flash {

inline constexpr double kTypicalByteProgramSeconds = 9e-6;
inline constexpr double kTypicalSectorEraseSeconds = 0.7;
inline constexpr double kTypicalChipEraseSeconds = 14.0;

} // namespace zelno::flash
