// The seven banks of the chip: the whole 1 MB, two 512 KB halves, four 256 KB blocks,
// with the list texts the window shows and the short names a command line takes, and
// which bank each position of the board's configuration switches selects.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zelno::banks {

struct Bank {
    int32_t index;       // entry of the bank list, 0 to 6
    const char *entry;   // the list's text
    const char *name;    // short name: 1M, 512K-1, 512K-2, 256K-1 .. 256K-4
    int32_t start;
    int32_t length;
};

inline constexpr std::array<Bank, 7> kBanks = {{
    {0, "1MB Bank (Block 1 - 4)", "1M", 0x00000, 0x100000},
    {1, "512kb Bank (Block 1 - 2)", "512K-1", 0x00000, 0x80000},
    {2, "512kb Bank (Block 3 - 4)", "512K-2", 0x80000, 0x80000},
    {3, "256kb Bank (Block 1)", "256K-1", 0x00000, 0x40000},
    {4, "256kb Bank (Block 2)", "256K-2", 0x40000, 0x40000},
    {5, "256kb Bank (Block 3)", "256K-3", 0x80000, 0x40000},
    {6, "256kb Bank (Block 4)", "256K-4", 0xC0000, 0x40000},
}};

// The bank the switches select (configuration 0 to 7; only the low three bits count).
inline int32_t bankOfConfig(int32_t config)
{
    constexpr int32_t kBankOfConfig[8] = {1, 2, 0, 0, 3, 4, 5, 6};
    return kBankOfConfig[config & 7];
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
