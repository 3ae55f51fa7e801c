/*
 * Keeps the differing addresses of one run, filled either by begin(), note() for differing reads
 * and then end(), or in one go by compare() through take(). Listeners are called once the fields
 * and serial are set; note() itself stays silent. Addresses must arrive in rising order, because
 * at() does a binary search.
 */
#include "app/Differences.h"

#include <algorithm>

namespace zelno::inline app {

using ops::Difference;

void Differences::begin(Run run, int32_t start, int32_t length)
{
    run_ = run;
    start_ = start;
    length_ = length;
    // A run stops after at most ten differing reads: no allocation inside the loop. A
    // compare's list of up to a megabyte of entries is given back.
    if (list_.capacity() > 1024)
        std::vector<Difference>().swap(list_);
    list_.clear();
    list_.reserve(16);
    ++serial_;
    if (onChange)
        onChange();
}

void Differences::note(uint32_t address, uint8_t expected, int32_t actual)
{
    // A repeated read of the same address updates the last entry, keeping one entry with the
    // newest value.
    if (!list_.empty() && list_.back().address == address) {
        list_.back().actual = uint8_t(actual);
        return;
    }
    list_.push_back({address, expected, uint8_t(actual), false});
}

void Differences::end(std::optional<uint32_t> stoppedAt)
{
    // With 0x10 and 0x25 noted and a stop at 0x25, only 0x10 is marked as agreeing later; without
    // a stop, both are.
    for (Difference &d : list_)
        d.agreedLater = !stoppedAt || d.address != *stoppedAt;
    ++serial_;
    if (onChange)
        onChange();
}

void Differences::compare(int32_t start, std::span<const uint8_t> expected, std::span<const uint8_t> actual)
{
    // The shorter span sets the recorded length, so neither is read past its end.
    const size_t n = std::min(expected.size(), actual.size());
    std::vector<Difference> found;
    for (size_t i = 0; i < n; ++i)
        if (expected[i] != actual[i]) [[unlikely]]
            found.push_back({uint32_t(start) + uint32_t(i), expected[i], actual[i], false});
    found.shrink_to_fit();
    take(Run::Compare, start, int32_t(n), std::move(found));
}

void Differences::take(Run run, int32_t start, int32_t length, std::vector<Difference> found)
{
    list_.swap(found);
    run_ = run;
    start_ = start;
    length_ = length;
    ++serial_;
    if (onChange)
        onChange();
}

void Differences::clear()
{
    // Swapping with an empty vector frees the memory, which clear() on the list would keep.
    std::vector<Difference>().swap(list_);
    run_ = Run::None;
    start_ = length_ = 0;
    ++serial_;
    if (onChange)
        onChange();
}

const Difference *Differences::at(uint32_t address) const
{
    // Every run notes its addresses in rising order.
    const auto it = std::lower_bound(list_.begin(), list_.end(), address,
                                     [](const Difference &d, uint32_t a) { return d.address < a; });
    return it != list_.end() && it->address == address ? &*it : nullptr;
}

} // namespace zelno::app
