/*
 * Draws cells in the standard style and adds the window's editing state to the current one: the
 * base paint calls initStyleOption, which swaps in a half-typed byte, and the character box is
 * then drawn on top.
 */
#include "ui/CellDelegate.h"

#include "ui/BufferTable.h"
#include "ui/BufferWindow.h"

#include <QPainter>

namespace zelno::inline ui {

namespace {
constexpr int kBytes = BufferModel::kBytesPerRow;
constexpr int kText = BufferModel::kAsciiColumn;
} // namespace

CellDelegate::CellDelegate(BufferWindow &w, BufferTable &table) : QStyledItemDelegate(&table), w_(w), table_(table) {}

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A pending 10 shows as "A_"; only the displayed text changes, not the model.
    if (w_.pendingDigit() && index == table_.currentIndex() && BufferModel::byteColumn(index.column()))
        option->text = QString::number(*w_.pendingDigit(), 16).toUpper() + QLatin1Char('_');
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int32_t cursor = w_.textCursor();
    if (index.column() != kText || cursor < 0 || index != table_.currentIndex())
        return;
    // Offset within the row: with start 0x100, cursor 0x123 gives 0x23 % 16 = 3.
    const int at = (cursor - w_.model().start()) % kBytes;
    const QFontMetrics fm(option.font);
    const QString text = index.data().toString();
    // A shorter text has no character here, and at() must stay in range.
    if (at >= text.size())
        return;
    const int left = charLeft(fm, option.rect, text, at);
    const QRect box(left, option.rect.y() + 1, fm.horizontalAdvance(text.at(at)), option.rect.height() - 2);
    painter->save();
    // A selected cell is already filled with Highlight, so the box needs the contrasting colour.
    painter->setPen(QPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                      : QPalette::Highlight),
                         2));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace zelno::ui
