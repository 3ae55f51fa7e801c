// The Buffer View's table: keys type into the buffer, a selection runs from byte to byte
// in address order, a click in the text column picks the character.
#pragma once

#include <QTableView>

class QFontMetrics;

namespace zelno {
inline namespace ui {

class BufferWindow;

// Where character `i` of `text` begins when the text is drawn centred in `r`; the font
// may be proportional (a fallback for the fixed one).
int charLeft(const QFontMetrics &fm, const QRect &r, const QString &text, int i);

// The table: keys type into the buffer, a selection runs from byte to byte in address
// order (not as a rectangle), and a click in the text column picks the character.
class BufferTable final : public QTableView {
public:
    explicit BufferTable(BufferWindow &w);

    // The row's character under x in the text column's cell.
    int charAt(const QModelIndex &cell, int x) const;

protected:
    void changeEvent(QEvent *e) override;

    void keyPressEvent(QKeyEvent *e) override;

    void mousePressEvent(QMouseEvent *e) override;

    void currentChanged(const QModelIndex &now, const QModelIndex &before) override;

    // From the cell where the selection began to the current one, every byte between
    // them in address order. Keyboard and mouse set the current cell before they select.
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;

private:
    BufferWindow &w_;
};

} // namespace ui
} // namespace zelno
