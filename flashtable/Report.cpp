// The internals report of the chip tables.
#include "app/Flasher.h"

#include <algorithm>

namespace zelno {

namespace {

// The last `width` characters of `filler` followed by `text`.
QString field(const QString &text, int width, QChar filler)
{
    return (QString(width, filler) + text).right(width);
}

QString rowNumber(int32_t i) { return field(QString::number(i), 3, QLatin1Char('0')); }

} // namespace

QString Flasher::prntTable() const
{
    QString r;
    r += QStringLiteral("Table of known Flashtyps") + CRLF;
    r += QString(24, QLatin1Char('-')) + CRLF;
    for (int32_t i = 0; i < flashIdCount && i < kIdRows; ++i) {
        const auto &row = flashIdTable[size_t(i)];
        // An empty row (after a gap in the file's chip sections) has no name.
        const int32_t nameIndex = row[2];
        const QString name = nameIndex >= 0 && nameIndex < flashNames.size() ? flashNames[nameIndex] : QString();
        r += QStringLiteral("Nr ") + rowNumber(i) + QStringLiteral(" ID 0x") + field(hexAll(row[0]), 4, QLatin1Char('0'))
             + QStringLiteral(" Offset ") + field(QString::number(row[1]), 3, QLatin1Char(' '))
             + QStringLiteral(" Type [") + name + QStringLiteral("]") + CRLF;
    }
    r += CRLF + QStringLiteral("Table of Flashsectors START addresses") + CRLF;
    r += QString(37, QLatin1Char('-')) + CRLF;
    const int32_t entries = int32_t(std::min<size_t>(size_t(std::max(sectorTableCount, 0)), sectorTable.size()));
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t entry = sectorTable[size_t(i)];
        r += QStringLiteral("Nr ") + rowNumber(i);
        if (entry == -1)
            r += QStringLiteral(" --BLOCK END------");
        else
            r += QStringLiteral(" Adress : 0x") + field(hexAll(entry), 6, QLatin1Char('0'));
        r += CRLF;
    }
    r += CRLF + QStringLiteral("Table entry offsets") + CRLF;
    r += QString(19, QLatin1Char('-')) + CRLF;
    const int32_t layouts = int32_t(std::min<size_t>(size_t(std::max(layoutCount, 0)), layoutOffsets.size()));
    for (int32_t i = 0; i < layouts; ++i)
        r += QStringLiteral(" -- Offset : ") + QString::number(layoutOffsets[size_t(i)]) + CRLF;
    return r;
}

void Flasher::bt_intern_Click()
{
    {
        ModalScope modal(*this);
        ui.showInternals();
    }
    ui.repaint();
}

} // namespace zelno
