// The Buffer View's model: the selected range of the buffer as rows of an address, 16
// bytes and their text, with the edited and differing bytes marked. It reads the buffer
// in place through the app's editor and holds no widget.
#pragma once

#include <QAbstractTableModel>
#include <QFont>

#include <cstdint>

namespace zelno {
inline namespace app {
class BufferEditor;
}
}

namespace zelno {
inline namespace ui {

class BufferModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBytesPerRow = 16;
    static constexpr int kAsciiColumn = kBytesPerRow + 1;
    // True on a byte cell where the last run read something else.
    static constexpr int DifferenceRole = Qt::UserRole + 1;
    // True on a byte cell that was edited and not yet saved, programmed or written.
    static constexpr int EditedRole = Qt::UserRole + 2;

    explicit BufferModel(const BufferEditor &buffer, QObject *parent = nullptr);

    // Columns 1 to 16 hold the bytes; 0 the address, 17 the text.
    static bool byteColumn(int column) { return column >= 1 && column <= kBytesPerRow; }

    // Takes the selected range again; the table is reset only when it changed.
    void refresh();
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }
    // The cell of a byte address of the range, or an invalid index.
    QModelIndex indexOf(int32_t address) const;
    // The byte address of a cell (the row's first byte for the address and text columns).
    int32_t addressOf(const QModelIndex &index) const;
    // Edited bytes are drawn in this font (the table's, bold).
    void setEditedFont(const QFont &font) { editedFont_ = font; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool rowFilled(int row) const;
    QString rowText(int row) const;

    const BufferEditor &buffer_;
    int32_t start_ = 0;
    int32_t length_ = 0;
    QFont editedFont_;
};

} // namespace ui
} // namespace zelno
