#include "app/Differences.h"

namespace zelno::inline app {

void Differences::begin(Run run, int32_t start, int32_t length)
{
    run_ = run;
    start_ = start;
    length_ = length;
    list_.clear();
    // A run stops after at most ten differing reads: no allocation inside the loop.
    list_.reserve(16);
    ++serial_;
    if (onChange)
        onChange();
}

void Differences::note(int32_t address, uint8_t expected, int32_t actual)
{
    if (!list_.empty() && list_.back().address == address) {
        list_.back().actual = uint8_t(actual);
        return;
    }
    list_.push_back({address, expected, uint8_t(actual), false});
}

void Differences::end(int64_t stoppedAt)
{
    for (Difference &d : list_)
        d.agreedLater = d.address != stoppedAt;
    ++serial_;
    if (onChange)
        onChange();
}

const Difference *Differences::at(int32_t address) const
{
    for (const Difference &d : list_)
        if (d.address == address)
            return &d;
    return nullptr;
}

void MismatchLog::note(int32_t at, int32_t value) const
{
    differences->note(start + at, expected ? expected[at] : uint8_t(0xFF), value);
}

} // namespace zelno::app
