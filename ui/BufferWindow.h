// The Buffer View: the selected range of the buffer as address, 16 bytes and their
// text, read-only, with go-to, find, the filled blocks, and the addresses where the last
// Verify, Blank Check or Compare with chip read something else. The table reads the
// buffer in place.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace zelno {
inline namespace app {
class Flasher;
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

    explicit BufferModel(Flasher &f, QObject *parent = nullptr);

    // Takes the selected range again; the table is reset only when it changed.
    void refresh();
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }
    // The cell of a byte address of the range, or an invalid index.
    QModelIndex indexOf(int32_t address) const;
    // The byte address of a cell (the row's first byte for the address and text columns).
    int32_t addressOf(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool rowFilled(int row) const;
    QString rowText(int row) const;

    Flasher &f_;
    int32_t start_ = 0;
    int32_t length_ = 0;
};

class BufferWindow : public QWidget {
    Q_OBJECT
public:
    explicit BufferWindow(Flasher &f, QWidget *parent = nullptr);

    BufferModel &model() { return *model_; }
    QTableView *table() const { return table_; }
    // Shows the buffer and the differences as they are now.
    void refresh();
    // Compare with chip is on when the window's Read is.
    void followControls();
    // Moves to `address` (text: hex digits, "0x" allowed); false with a note when it is
    // not in the range.
    bool goTo(const QString &address);
    // Finds the hex byte sequence after the current cell, wrapping round; false with a
    // note when it is absent or not a byte sequence.
    bool find(const QString &bytes);
    // Moves to the next or previous difference from the current cell.
    bool nextDifference(bool forward);
    // The note under the table (found, not found, outside the range).
    QString note() const;
    // The list shows at most this many differences; the table marks them all.
    static constexpr int kListedDifferences = 10000;

private:
    void createTools(QVBoxLayout *layout);
    int createTable(QVBoxLayout *layout);
    void createDifferences(QVBoxLayout *layout);
    void select(int32_t address);
    int32_t currentAddress() const;
    void showDifferences();
    void paintBlocks();

    Flasher &f_;
    BufferModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    QLabel *range_ = nullptr;
    std::array<QLabel *, 4> blocks_{};
    QLineEdit *goEdit_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
    QLabel *diffSummary_ = nullptr;
    QListWidget *diffList_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *compare_ = nullptr;
    int diffSerial_ = -1;
};

} // namespace ui
} // namespace zelno
