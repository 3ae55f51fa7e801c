/*
 * Presents the selected range of the edit buffer to a table view, sixteen bytes to a row, and
 * answers cell queries straight from the editor. start_ and length_ are a cached copy of the range
 * on which row counts and address arithmetic rest, so refresh() has to run after the selection or
 * the bytes change. indexOf and addressOf convert between addresses and cells, and data() builds
 * on addressOf.
 */
#include "ui/BufferModel.h"

#include "app/BufferEditor.h"
#include "app/Differences.h"
#include "app/FlasherState.h"
#include "base/Text.h"

#include <QColor>

namespace zelno::inline ui {

BufferModel::BufferModel(const BufferEditor &buffer, QObject *parent) : QAbstractTableModel(parent), buffer_(buffer)
{
    refresh();
}

void BufferModel::refresh()
{
    const BufferRange r = buffer_.range();
    // A new range changes the number of rows, so views have to drop their indexes and selection.
    // With the same range, dataChanged redraws the cells and leaves the selection alone.
    if (r.start != start_ || r.length != length_) {
        beginResetModel();
        start_ = r.start;
        length_ = r.length;
        endResetModel();
    } else if (length_ > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, kAsciiColumn));
    }
}

QModelIndex BufferModel::indexOf(int32_t address) const
{
    // The lower bound is tested first, so the offset is never negative. An empty range refuses
    // every address.
    if (address < start_ || address - start_ >= length_)
        return QModelIndex();
    const int32_t offset = address - start_;
    // With start_ at 0x40000, address 0x40025 has offset 37: row 2, column 6.
    return index(offset / kBytesPerRow, 1 + offset % kBytesPerRow);
}

int32_t BufferModel::addressOf(const QModelIndex &index) const
{
    const int column = byteColumn(index.column()) ? index.column() - 1 : 0;
    return start_ + index.row() * kBytesPerRow + column;
}

int BufferModel::rowCount(const QModelIndex &parent) const
{
    // Rounds up: 20 bytes take two rows. Cells have no children, hence 0 below a valid parent.
    return parent.isValid() ? 0 : (length_ + kBytesPerRow - 1) / kBytesPerRow;
}

int BufferModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kAsciiColumn + 1;
}

bool BufferModel::rowFilled(int row) const
{
    // The block of the row's first byte stands for the whole row.
    return buffer_.blockFilled((start_ + row * kBytesPerRow) / kBlockSize);
}

QString BufferModel::rowText(int row) const
{
    QString text;
    const int32_t first = start_ + row * kBytesPerRow;
    for (int i = 0; i < kBytesPerRow; ++i) {
        const uint8_t b = buffer_.byte(first + i);
        // One character per byte, so position i in the text is byte i of the row; the text cursor
        // depends on this.
        text += QLatin1Char(b >= 0x20 && b < 0x7F ? char(b) : '.');
    }
    return text;
}

QVariant BufferModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() > kAsciiColumn)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    const int32_t address = addressOf(index);
    const bool byteCell = byteColumn(column);
    // Looked up for byte cells only: addressOf maps the address and text columns to the row's
    // first byte, whose marks would otherwise show there too.
    const ops::Difference *diff = byteCell ? buffer_.differences().at(uint32_t(address)) : nullptr;
    const bool edited = byteCell && buffer_.edited(address);
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return hexN(address, 6);
        if (byteCell)
            return hexByte2(buffer_.byte(address));
        return rowText(row);
    case Qt::AccessibleTextRole:
        if (column == 0)
            return QStringLiteral("Address ") + hexAddress6(address);
        if (byteCell) {
            QString words = hexAddress6(address) + QStringLiteral(": 0x") + hexByte2(buffer_.byte(address));
            if (edited)
                words += QStringLiteral(", edited");
            if (diff)
                words += QStringLiteral(", differs: read 0x") + hexByte2(diff->actual);
            return words;
        }
        return hexAddress6(address) + QStringLiteral(" to ") + hexAddress6(address + kBytesPerRow - 1) +
               QStringLiteral(" as text: ") + rowText(row);
    case Qt::ToolTipRole:
        if (diff)
            return QStringLiteral("expected 0x") + hexByte2(diff->expected) + QStringLiteral(", read 0x") +
                   hexByte2(diff->actual) + (diff->agreedLater ? QStringLiteral(" (a repeated read agreed)") : QString());
        if (edited)
            return QStringLiteral("edited: not yet saved, programmed or written to the chip");
        return QVariant();
    case Qt::BackgroundRole:
        // A difference outranks an edit in the colour; a byte that is both still gets the edited
        // font.
        if (diff)
            return diff->agreedLater ? QColor(255, 220, 150) : QColor(255, 150, 150);
        if (edited)
            return QColor(170, 210, 255);
        return QVariant();
    case Qt::FontRole:
        // Edited bytes also stand out without their colour.
        return edited ? QVariant(editedFont_) : QVariant();
    case Qt::ForegroundRole:
        // Blocks that hold no loaded or read data are grey, as their boxes are pale in the map.
        return rowFilled(row) ? QVariant() : QVariant(QColor(128, 128, 128));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case DifferenceRole:
        return diff != nullptr;
    case EditedRole:
        return edited;
    default:
        return QVariant();
    }
}

QVariant BufferModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QVariant();
    if (section == 0)
        return QStringLiteral("Address");
    if (section == kAsciiColumn)
        return QStringLiteral("Text");
    // The offset within the row: column 1 is headed 0, column 16 F.
    return QString::number(section - 1, 16).toUpper();
}

} // namespace zelno::ui
