#include "ops/WritePlan.h"

#include "base/Text.h"
#include "ops/Sectors.h"

#include <algorithm>

namespace zelno::ops {

namespace {

// Joins a run to the one before when they touch, which relies on callers adding runs in rising
// order. After {0x100, 4}, a run of 2 bytes at 0x104 gives {0x100, 6}, also across a sector edge.
void addRun(std::vector<ByteRun> &runs, uint32_t start, uint32_t length)
{
    if (!runs.empty() && runs.back().start + runs.back().length == start)
        runs.back().length += length;
    else
        runs.push_back({start, length});
}

// Runs of [lo, hi) (indexes into image) where `wanted` says so.
template <typename Pred>
uint64_t collectRuns(std::vector<ByteRun> &runs, uint32_t base, size_t lo, size_t hi, Pred wanted)
{
    uint64_t count = 0;
    size_t i = lo;
    while (i < hi) {
        while (i < hi && !wanted(i))
            ++i;
        const size_t first = i;
        while (i < hi && wanted(i))
            ++i;
        if (i > first) {
            addRun(runs, base + uint32_t(first), uint32_t(i - first));
            count += i - first;
        }
    }
    return count;
}

// `current`, with the target's bytes where they lie inside the bank.
std::vector<uint8_t> imageAfter(uint32_t base, std::span<const uint8_t> current, std::span<const uint8_t> target,
                                uint32_t bankStart, uint32_t bankLength)
{
    std::vector<uint8_t> image(current.begin(), current.end());
    const uint64_t lo = std::max<uint64_t>(base, bankStart);
    // The ends are added in 64 bits so that a sum past 32 bits cannot wrap. When bank and range do
    // not meet, lo is not below hi and the loop copies nothing.
    const uint64_t hi = std::min<uint64_t>(uint64_t(base) + current.size(), uint64_t(bankStart) + bankLength);
    for (uint64_t a = lo; a < hi; ++a)
        image[size_t(a - base)] = target[size_t(a - base)];
    return image;
}

enum class SectorAction { Keep, Program, Erase };

// Smart mode keeps an equal sector and programs one that only needs bits cleared.
SectorAction actionFor(WriteMode mode, std::span<const uint8_t> current, std::span<const uint8_t> image, size_t a,
                       size_t b)
{
    if (mode == WriteMode::Full)
        return SectorAction::Erase;
    bool equal = true;
    bool reachable = true;   // programming only clears bits
    for (size_t i = a; i < b; ++i) {
        equal = equal && image[i] == current[i];
        // 0xF0 can become 0x30, since 0xF0 & 0x30 is 0x30; it cannot become 0x0F, since the AND
        // gives 0, and one such byte makes the whole sector need an erase.
        reachable = reachable && (current[i] & image[i]) == image[i];
    }
    if (equal)
        return SectorAction::Keep;
    return reachable ? SectorAction::Program : SectorAction::Erase;
}

} // namespace

QString layoutProblem(std::span<const int32_t> layout)
{
    if (layout.empty())
        return QStringLiteral("the sector layout is empty");
    if (layout[0] != 0)
        return QStringLiteral("the sector layout starts at %1, not at 0").arg(hexAddress(uint32_t(layout[0])));
    for (size_t i = 1; i < layout.size(); ++i) {
        if (layout[i] <= layout[i - 1])
            return QStringLiteral("the sector layout does not rise at %1").arg(hexAddress(uint32_t(layout[i])));
        if (layout[i] >= banks::kChipSize)
            return QStringLiteral("the sector layout goes past the chip at %1").arg(hexAddress(uint32_t(layout[i])));
    }
    return QString();
}

std::vector<Sector> sectorsOverlapping(std::span<const int32_t> layout, uint32_t bankStart, uint32_t bankLength)
{
    std::vector<Sector> out;
    if (!layoutProblem(layout).isEmpty())
        return out;
    const std::vector<int32_t> starts = sectorsOfBank(layout, bankStart, bankLength);
    for (const int32_t start : starts) {
        // A rising layout: the sector ends where the next one starts, the last at the chip's end.
        const auto next = std::upper_bound(layout.begin(), layout.end(), start);
        out.push_back({uint32_t(start), uint32_t(next != layout.end() ? *next : banks::kChipSize)});
    }
    return out;
}

WritePlan planWrite(WriteMode mode, uint32_t base, std::span<const uint8_t> current, std::span<const uint8_t> target,
                    std::span<const Sector> sectors, uint32_t bankStart, uint32_t bankLength)
{
    WritePlan plan;
    plan.base = base;
    const size_t size = std::min(current.size(), target.size());
    // Only the bank takes the target's bytes.
    plan.image = imageAfter(base, current.first(size), target, bankStart, bankLength);
    const std::vector<uint8_t> &img = plan.image;

    if (mode == WriteMode::Full && bankStart == 0 && bankLength == uint32_t(banks::kChipSize)) {
        plan.chipErase = true;
        plan.programBytes = collectRuns(plan.program, base, 0, size, [&](size_t i) { return img[i] != 0xFF; });
        return plan;
    }

    const uint64_t end = uint64_t(base) + size;
    for (const Sector &s : sectors) {
        // This check also keeps the indexes a and b below inside both current and the image.
        if (s.start < base || uint64_t(s.end) > end || s.end <= s.start)
            continue;   // not covered by the bytes given: nothing can be planned for it
        const size_t a = s.start - base;
        const size_t b = s.end - base;
        switch (actionFor(mode, current, img, a, b)) {
        case SectorAction::Keep:
            break;
        case SectorAction::Erase:
            plan.erase.push_back(s.start);
            // The erase leaves 0xFF everywhere, so the comparison is with 0xFF and not with the
            // old bytes: even a byte that was already right must be programmed again.
            plan.programBytes += collectRuns(plan.program, base, a, b, [&](size_t i) { return img[i] != 0xFF; });
            break;
        case SectorAction::Program:
            plan.programBytes += collectRuns(plan.program, base, a, b, [&](size_t i) { return img[i] != current[i]; });
            break;
        }
    }
    return plan;
}

} // namespace zelno::ops
