/*
 * Reads one protection byte per given sector inside a single run frame, picks out the protected
 * starts and words them for the user.
 */
#include "ops/Protection.h"

#include "base/Text.h"

#include <QStringList>

namespace zelno::ops {

std::optional<std::vector<uint8_t>> readProtection(BoardLink &link, std::span<const uint32_t> sectors)
{
    std::vector<uint8_t> values;
    values.reserve(sectors.size());
    AccessFrame frame(link);
    flash::ChipBus &chip = link.chip;
    chip.autoselectSequence();
    for (const uint32_t start : sectors) {
        int32_t v = 0;
        // For the sector at 0x0F8000 this reads 0x0F8004.
        chip.setAddress(int32_t(start) + kProtectionOffset);
        chip.read(v);
        values.push_back(uint8_t(v));
    }
    // Ends autoselect mode before the frame closes; until then reads give identification data
    // instead of the stored bytes.
    chip.resetCommand();
    if (!frame.close()) {
        link.chipStateUnknown();
        return std::nullopt;
    }
    return values;
}

std::vector<uint32_t> protectedOf(std::span<const uint32_t> sectors, std::span<const uint8_t> values)
{
    std::vector<uint32_t> out;
    // Values pair with sectors by position, and the shorter list ends the loop.
    for (size_t i = 0; i < sectors.size() && i < values.size(); ++i)
        if (values[i] & 1)
            out.push_back(sectors[i]);
    return out;
}

QString protectedText(std::span<const uint32_t> sectors)
{
    QStringList named;
    for (const uint32_t s : sectors)
        named << hexAddress6(s);
    if (named.size() == 1)
        return QStringLiteral("sector %1 is protected: the board cannot unprotect it").arg(named.front());
    // Needs at least one sector, as takeLast() on an empty list is invalid. Three are worded "A, B
    // and C".
    const QString last = named.takeLast();
    return QStringLiteral("sectors %1 and %2 are protected: the board cannot unprotect them")
        .arg(named.join(QStringLiteral(", ")), last);
}

} // namespace zelno::ops
