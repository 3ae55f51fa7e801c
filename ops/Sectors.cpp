#include "ops/Sectors.h"

#include <algorithm>

namespace zelno::ops {

std::vector<int32_t> sectorsOfBank(std::span<const int32_t> layout, int64_t start, int64_t length,
                                   const std::function<void()> &step)
{
    // The last sector that starts at or before the bank, up to the first that starts at
    // or after its end.
    const int64_t end = start + length;
    size_t first = 0;
    size_t j = 0;
    for (; j < layout.size(); ++j) {
        if (layout[j] <= start)
            first = j;
        if (layout[j] >= end)
            break;
        if (step)
            step();
    }
    return std::vector<int32_t>(layout.begin() + std::ptrdiff_t(std::min(first, j)), layout.begin() + std::ptrdiff_t(j));
}

} // namespace zelno::ops
