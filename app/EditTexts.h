// The texts of the Buffer View's edits: the notes under its table and the file line's tag.
#pragma once

#include "base/Text.h"

#include <QString>

#include <cstdint>

namespace zelno {
inline namespace app {
namespace texts {

// Prints both ends as given, so a caller that has a count passes the last address and not the one
// after it: 4 bytes at 0x40 are passed as 0x40 and 0x43.
inline QString rangeText(int64_t start, int64_t end) { return hexAddress6(start) + QStringLiteral(" to ") + hexAddress6(end); }

// Added to the file line while the buffer holds edited bytes.
inline const QString editedTag = QStringLiteral(" (edited)");

inline const QString nothingChanged = QStringLiteral(": nothing was changed");
inline QString notInRange(const QString &what, int64_t start, int64_t end)
{
    return what + QStringLiteral(" is not in the selected range ") + rangeText(start, end);
}
inline QString editOutside(int64_t first, int64_t last, int64_t start, int64_t end)
{
    return notInRange(first == last ? hexAddress6(first) : rangeText(first, last), start, end) + nothingChanged;
}
// Also the note of a search for what is not hex.
inline QString notHexSequence(const QString &text)
{
    return QStringLiteral("'") + text + QStringLiteral("' is not a byte sequence in hex");
}
inline QString notHexBytes(const QString &text) { return notHexSequence(text) + nothingChanged; }
inline QString notAByte(const QString &text)
{
    return QStringLiteral("'") + text + QStringLiteral("' is not a byte in hex (00 to FF)") + nothingChanged;
}
inline const QString noBytesSelected = QStringLiteral("Select the bytes to fill first") + nothingChanged;
inline const QString notACharacter = QStringLiteral("Only characters 0x20 to 0x7E can be typed as text") + nothingChanged;

// Patch from file (its dialog takes Save File's filter).
inline const QString patchTitle = QStringLiteral("Patch from file");
inline QString patchUnreadable(const QString &path)
{
    return QStringLiteral("Error reading '") + path + QStringLiteral("'") + nothingChanged;
}
inline QString patchEmpty(const QString &path)
{
    return QStringLiteral("'") + path + QStringLiteral("' holds no bytes") + nothingChanged;
}
inline QString patchTooLong(const QString &path, int64_t size, int64_t address, int64_t start, int64_t end)
{
    return QStringLiteral("'") + path + QStringLiteral("' with 0x") + hexAll(size) +
           QStringLiteral(" bytes does not fit into the selected range ") + rangeText(start, end) +
           QStringLiteral(" at ") + hexAddress6(address) + nothingChanged;
}

// What was done.
inline QString edited(int64_t address, int64_t count)
{
    return QStringLiteral("edited ") + (count == 1 ? hexAddress6(address) : rangeText(address, address + count - 1));
}
inline QString filled(int64_t first, int64_t last, int value)
{
    return QStringLiteral("filled ") + rangeText(first, last) + QStringLiteral(" with 0x") + hexN(value, 2);
}
inline QString patched(const QString &path, int64_t address, int64_t count)
{
    return QStringLiteral("patched ") + rangeText(address, address + count - 1) + QStringLiteral(" from '") + path +
           QStringLiteral("'");
}
inline QString undone(int64_t first, int64_t last) { return QStringLiteral("undone: ") + rangeText(first, last); }
inline QString redone(int64_t first, int64_t last) { return QStringLiteral("redone: ") + rangeText(first, last); }
inline const QString nothingToUndo = QStringLiteral("Nothing to undo");
inline const QString nothingToRedo = QStringLiteral("Nothing to redo");
inline QString stepOutside(bool undo, int64_t first, int64_t last, int64_t start, int64_t end)
{
    return notInRange(QStringLiteral("The edit of ") + rangeText(first, last), start, end) +
           QStringLiteral(": select its bank to ") +
           (undo ? QStringLiteral("undo") : QStringLiteral("redo")) + QStringLiteral(" it");
}

} // namespace texts
} // namespace app
} // namespace zelno
