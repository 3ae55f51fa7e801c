// The Buffer View's cells: the digit typed first in its cell and the text column's cursor.
#pragma once

#include <QStyledItemDelegate>

namespace zelno {
inline namespace ui {

class BufferTable;
class BufferWindow;

class CellDelegate final : public QStyledItemDelegate {
public:
    CellDelegate(BufferWindow &w, BufferTable &table);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    BufferWindow &w_;
    BufferTable &table_;
};

} // namespace ui
} // namespace zelno
