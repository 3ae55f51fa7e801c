/*
 * Turns keyboard and mouse input on the byte grid into calls on the owning BufferWindow, which
 * holds the text cursor and the half-typed byte. Key presses are sorted into paste, cursor moves,
 * typed text and Escape before the base view gets the rest. Changes of the current cell are passed
 * on so the window can adjust that state, and selections are rebuilt from two addresses into at
 * most three blocks of cells.
 */
#include "ui/BufferTable.h"

#include "ui/BufferWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace zelno::inline ui {

namespace {
constexpr int kBytes = BufferModel::kBytesPerRow;
constexpr int kText = BufferModel::kAsciiColumn;
} // namespace

BufferTable::BufferTable(BufferWindow &w) : QTableView(&w), w_(w) {}

int charLeft(const QFontMetrics &fm, const QRect &r, const QString &text, int i)
{
    return r.x() + (r.width() - fm.horizontalAdvance(text)) / 2 + fm.horizontalAdvance(text.left(i));
}

int BufferTable::charAt(const QModelIndex &cell, int x) const
{
    const QFontMetrics fm(font());
    const QString text = cell.data().toString();
    const QRect r = visualRect(cell);
    int i = 0;
    // Moves on while x is at or past the left edge of the next character, so a click left of the
    // text gives the first character and one right of it the last.
    while (i + 1 < text.size() && x >= charLeft(fm, r, text, i + 1))
        ++i;
    return std::clamp(i, 0, kBytes - 1);
}

void BufferTable::changeEvent(QEvent *e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        w_.fitColumns();
}

void BufferTable::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste)) {
        w_.paste(QApplication::clipboard()->text());
        return;
    }
    const QModelIndex cur = currentIndex();
    // The keypad bit is dropped so that keypad arrows count as unmodified.
    const Qt::KeyboardModifiers held = e->modifiers() & ~Qt::KeypadModifier;
    // Left and right walk the characters of the text column.
    if (cur.column() == kText && w_.textCursor_ >= 0 && held == Qt::NoModifier &&
        (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        w_.setTextCursor(w_.textCursor_ + (e->key() == Qt::Key_Left ? -1 : 1));
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        w_.type(text);   // never the view's keyboard search
        return;
    }
    // Escape first discards a half-typed digit; without one it goes on to the base view.
    if (e->key() == Qt::Key_Escape && w_.pending_) {
        w_.pending_.reset();
        viewport()->update();
        return;
    }
    // The size never changes: nothing is deleted.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return;
    QTableView::keyPressEvent(e);
}

void BufferTable::mousePressEvent(QMouseEvent *e)
{
    // The base class runs first and makes the clicked cell current; the character under the mouse
    // then replaces the cursor position that currentMoved chose.
    QTableView::mousePressEvent(e);
    const QModelIndex cell = indexAt(e->pos());
    if (cell.isValid() && cell.column() == kText && e->button() == Qt::LeftButton)
        w_.setTextCursor(w_.model().addressOf(cell) + charAt(cell, e->pos().x()));
}

void BufferTable::currentChanged(const QModelIndex &now, const QModelIndex &before)
{
    QTableView::currentChanged(now, before);
    w_.currentMoved(now, before);
}

void BufferTable::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndex now = currentIndex();
    if (!now.isValid()) {
        QTableView::setSelection(rect, command);
        return;
    }
    // The corner of the rectangle away from the current cell is where it began.
    const QPoint c = visualRect(now).center();
    // On each axis the edge farther from the current cell's centre wins: with the centre at x 200
    // and edges at 90 and 210, the start is at 90.
    const QPoint from(std::abs(c.x() - rect.left()) < std::abs(c.x() - rect.right()) ? rect.right() : rect.left(),
                      std::abs(c.y() - rect.top()) < std::abs(c.y() - rect.bottom()) ? rect.bottom() : rect.top());
    const QModelIndex begin = indexAt(from);
    if (!begin.isValid() || begin == now) {
        QTableView::setSelection(rect, command);
        return;
    }
    BufferModel &m = w_.model();
    int32_t a = m.addressOf(begin);
    int32_t b = m.addressOf(now);
    if (a > b)
        std::swap(a, b);
    const int ra = (a - m.start()) / kBytes;
    const int rb = (b - m.start()) / kBytes;
    const int ca = 1 + (a - m.start()) % kBytes;
    const int cb = 1 + (b - m.start()) % kBytes;
    QItemSelection s;
    if (ra == rb) {
        s.select(m.index(ra, ca), m.index(ra, cb));
    } else {
        // From offset 5 of row 1 to offset 2 of row 4: columns 6 to 16 of row 1, all bytes of rows
        // 2 and 3, columns 1 to 3 of row 4.
        s.select(m.index(ra, ca), m.index(ra, kBytes));
        if (rb > ra + 1)
            s.select(m.index(ra + 1, 1), m.index(rb - 1, kBytes));
        s.select(m.index(rb, 1), m.index(rb, cb));
    }
    selectionModel()->select(s, command);
}

} // namespace zelno::ui
