// The command cycles the simulated board has traced, in a form a test can compare.
#pragma once

#include "sim/zelnosim.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zelno::test {

// The address and data cycles of the trace: "A<hex>" and "W<hex>".
inline std::vector<std::string> writeCycles()
{
    std::vector<std::string> out;
    char text[16];
    for (const zelnosim::Call &c : zelnosim::board().trace()) {
        if (c.fn != zelnosim::Call::SetAdr && c.fn != zelnosim::Call::SetDat)
            continue;
        std::snprintf(text, sizeof text, "%c%X", c.fn == zelnosim::Call::SetAdr ? 'A' : 'W', unsigned(c.a));
        out.emplace_back(text);
    }
    return out;
}

// How many calls of `fn` the trace holds.
inline long countOf(zelnosim::Call::Fn fn)
{
    const auto &t = zelnosim::board().trace();
    return long(std::count_if(t.begin(), t.end(), [fn](const zelnosim::Call &c) { return c.fn == fn; }));
}

} // namespace zelno::test
