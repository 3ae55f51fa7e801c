/*
 * Holds the known chips and their sector start addresses, and answers lookups in them. An id found
 * by `find` gives a row whose second value is the start index to pass to `layout`, and whose third
 * picks the name. The counts are limited to the real table sizes before use, so a wrong count
 * can't lead a lookup out of bounds.
 */
#include "flashtable/ChipTables.h"

#include <algorithm>

namespace zelno::flashtable {

void Tables::setBuiltIn()
{
    // Two lists of 19 sector starts, each closed by -1: the first begins at index 0, the second at
    // 20.
    sectorTable = {0x00000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000,
                   0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000,
                   0xF8000, 0xFA000, 0xFC000, -1,
                   0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000, 0x40000,
                   0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000,
                   0xD0000, 0xE0000, 0xF0000, -1};
    flashNames = QStringList{QStringLiteral("Fujitsu MBM29LV800TA"), QStringLiteral("Fujitsu MBM29LV800BA"),
                  QStringLiteral("AMD Am29LV800BT"), QStringLiteral("AMD Am29LV800BB")};
    flashNameCount = 4;
    for (auto &row : flashIdTable)
        row = {-1, -1, -1};
    // Id, layout start, name index. The id is manufacturer * 256 + device, so codes 0x04 and 0xDA
    // give 0x04DA.
    constexpr std::array<std::array<int32_t, 3>, kBuiltInChips> kChips = {
        {{0x04DA, 0, 0}, {0x045B, 20, 1}, {0x01DA, 0, 2}, {0x015B, 20, 3}}};
    std::copy(kChips.begin(), kChips.end(), flashIdTable.begin());
    flashIdCount = kBuiltInChips;
    layoutOffsets = {0, 20};
    layoutCount = 2;
    sectorTableCount = 40;
}

std::optional<Chip> Tables::find(int32_t id) const
{
    for (int32_t i = 0; i < idRows(); ++i) {
        const auto &row = flashIdTable[size_t(i)];
        // Unused rows hold -1 and are skipped, so even find(-1) returns nothing; with duplicate
        // ids the first row wins.
        if (row[0] != -1 && row[0] == id)
            return Chip{row[0], row[1], row[2], nameOf(row[2])};
    }
    return std::nullopt;
}

std::span<const int32_t> Tables::layout(int32_t start) const
{
    const int32_t end = entries();
    if (start < 0 || start >= end)
        return {};
    int32_t j = start;
    while (j < end && sectorTable[size_t(j)] != -1)
        ++j;
    // The closing -1 is left out: layout(20) gives 19 entries. The span points into sectorTable
    // and must not outlive a change to it.
    return std::span<const int32_t>(sectorTable.data() + start, size_t(j - start));
}

int32_t Tables::entries() const
{
    // A negative count becomes 0 before the cast; as size_t it would turn huge and select the
    // whole table.
    return int32_t(std::min<size_t>(size_t(std::max(sectorTableCount, 0)), sectorTable.size()));
}

int32_t Tables::layouts() const
{
    return int32_t(std::min<size_t>(size_t(std::max(layoutCount, 0)), layoutOffsets.size()));
}

int32_t Tables::idRows() const
{
    return std::clamp(flashIdCount, 0, kIdRows);
}

QString Tables::nameOf(int32_t nameIndex) const
{
    return nameIndex >= 0 && nameIndex < flashNames.size() ? flashNames.at(nameIndex) : QString();
}

} // namespace zelno::flashtable
