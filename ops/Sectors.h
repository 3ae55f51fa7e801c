// Which sectors of a chip's layout a bank lies in: pure, so that the write plan and the
// window's erase can both ask without the board.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zelno::ops {

// The sector starts of `layout` that overlap [start, start + length), in layout order;
// `step` runs once per layout entry looked at before the bank's end.
std::vector<int32_t> sectorsOfBank(std::span<const int32_t> layout, int64_t start, int64_t length,
                                   const std::function<void()> &step = {});

} // namespace zelno::ops
