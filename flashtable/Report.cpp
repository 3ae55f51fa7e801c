// The internals report of the chip tables.
#include "flashtable/ChipTables.h"
#include "base/Text.h"

#include <algorithm>

namespace zelno::flashtable {

namespace {

// The last `width` characters of `filler` followed by `text`.
QString field(const QString &text, int width, QChar filler)
{
    // The filler goes in front at full width and the right end is kept, so "7" at width 3 becomes
    // "0007" and then "007". Longer text loses its leading characters: "1234" gives "234".
    return (QString(width, filler) + text).right(width);
}

QString rowNumber(int32_t i) { return field(QString::number(i), 3, QLatin1Char('0')); }

} // namespace

QString prntTable(const Tables &t)
{
    QString r;
    r += QStringLiteral("Table of known Flashtyps") + CRLF;
    // Each underline is as long as its title (24, 37 and 19 characters), so the two change
    // together.
    r += QString(24, QLatin1Char('-')) + CRLF;
    for (int32_t i = 0; i < t.idRows(); ++i) {
        const auto &row = t.flashIdTable[size_t(i)];
        // An empty row (after a gap in the file's chip sections) has no name.
        const QString name = t.nameOf(row[2]);
        // An offset of -1 comes out as " -1", and an ID shows its last four hex digits at most.
        r += QStringLiteral("Nr ") + rowNumber(i) + QStringLiteral(" ID 0x") + field(hexAll(row[0]), 4, QLatin1Char('0'))
             + QStringLiteral(" Offset ") + field(QString::number(row[1]), 3, QLatin1Char(' '))
             + QStringLiteral(" Type [") + name + QStringLiteral("]") + CRLF;
    }
    r += CRLF + QStringLiteral("Table of Flashsectors START addresses") + CRLF;
    r += QString(37, QLatin1Char('-')) + CRLF;
    for (int32_t i = 0; i < t.entries(); ++i) {
        const int32_t entry = t.sectorTable[size_t(i)];
        r += QStringLiteral("Nr ") + rowNumber(i);
        // End markers use up a number too, which keeps Nr equal to the index in sectorTable that
        // the offsets refer to: offset 40 is the line Nr 040.
        if (entry == -1)
            r += QStringLiteral(" --BLOCK END------");
        else
            r += QStringLiteral(" Adress : 0x") + field(hexAll(entry), 6, QLatin1Char('0'));
        r += CRLF;
    }
    r += CRLF + QStringLiteral("Table entry offsets") + CRLF;
    r += QString(19, QLatin1Char('-')) + CRLF;
    for (int32_t i = 0; i < t.layouts(); ++i)
        r += QStringLiteral(" -- Offset : ") + QString::number(t.layoutOffsets[size_t(i)]) + CRLF;
    return r;
}

} // namespace zelno::flashtable
