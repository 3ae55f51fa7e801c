// The board's facts, each written here once: the chip's size, its four 256 KB blocks,
// the seven banks (the whole 1 MB, two 512 KB halves, four blocks) with the list texts
// the window shows and the short names a command line takes, which bank each position
// of the configuration switches selects, and when the switches count at all.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zelno::banks {

inline constexpr int32_t kChipSize = 0x100000;
inline constexpr int32_t kBlockSize = 0x40000;

struct Bank {
    int32_t index;       // entry of the bank list, 0 to 6
    const char *entry;   // the list's text
    const char *name;    // short name: 1M, 512K-1, 512K-2, 256K-1 .. 256K-4
    int32_t start;
    int32_t length;
};

inline constexpr std::array<Bank, 7> kBanks = {{
    {0, "1MB Bank (Block 1 - 4)", "1M", 0, kChipSize},
    {1, "512kb Bank (Block 1 - 2)", "512K-1", 0, 2 * kBlockSize},
    {2, "512kb Bank (Block 3 - 4)", "512K-2", 2 * kBlockSize, 2 * kBlockSize},
    {3, "256kb Bank (Block 1)", "256K-1", 0, kBlockSize},
    {4, "256kb Bank (Block 2)", "256K-2", kBlockSize, kBlockSize},
    {5, "256kb Bank (Block 3)", "256K-3", 2 * kBlockSize, kBlockSize},
    {6, "256kb Bank (Block 4)", "256K-4", 3 * kBlockSize, kBlockSize},
}};

inline constexpr bool isWholeChip(const Bank &b)
{
    return b.start == 0 && b.length == kChipSize;
}

// Blocks (0-based) a bank covers.
struct BlockSpan { int first, last; };
inline constexpr BlockSpan blocksOf(const Bank &b)
{
    return {b.start / kBlockSize, (b.start + b.length - 1) / kBlockSize};
}
// The same by bank list entry; none outside 0 to 6.
inline std::optional<BlockSpan> blocksOf(int32_t entry)
{
    if (entry < 0 || entry >= int32_t(kBanks.size()))
        return std::nullopt;
    return blocksOf(kBanks[size_t(entry)]);
}

// The bank the switches select (configuration 0 to 7; only the low three bits count).
inline constexpr int32_t bankOfConfig(int32_t config)
{
    constexpr int32_t kBankOfConfig[8] = {1, 2, 0, 0, 3, 4, 5, 6};
    return kBankOfConfig[config & 7];
}

// The switches, numbered 1 to 3 as the board shows them: switch 1 is bit 2 of the
// configuration (CFG0), switch 3 bit 0 (CFG2); "open" is 1.
inline constexpr int kSwitches = 3;
inline constexpr int32_t switchBit(int sw) { return 1 << (kSwitches - sw); }

// Where switch `sw` stands to select bank list entry `entry`: open (1) or closed (0);
// none where either will do, as the configurations that select the entry differ in it.
inline constexpr std::optional<bool> switchFor(int32_t entry, int sw)
{
    bool open = false, closed = false;
    for (int32_t c = 0; c < 8; ++c)
        if (bankOfConfig(c) == entry)
            (c & switchBit(sw) ? open : closed) = true;
    if (open == closed)
        return std::nullopt;
    return open;
}

// Boards before hardware revision 8 have no switches, and a chip not in the table may
// not be banked: both get the whole chip.
inline constexpr bool switchesSelectBank(int32_t hwRevision, bool chipKnown)
{
    return hwRevision >= 8 && chipKnown;
}

// The bank a board works on when nobody chose one.
inline const Bank &defaultBank(int32_t hwRevision, bool chipKnown, int32_t switches)
{
    return switchesSelectBank(hwRevision, chipKnown) ? kBanks[size_t(bankOfConfig(switches))] : kBanks[0];
}

// A bank by its short name, case-insensitive.
inline std::optional<Bank> bankNamed(const QString &name)
{
    for (const Bank &b : kBanks)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return b;
    return std::nullopt;
}

} // namespace zelno::banks
