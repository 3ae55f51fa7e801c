// The Buffer View: the selected range of the buffer as address, 16 bytes and their
// text, with go-to, find, the filled blocks, the addresses where the last Verify, Blank
// Check or Compare with chip read something else, and editing: a byte is overwritten by
// two hex digits in its cell or a character in the text column; paste, fill, patch from
// a file, undo and redo. The table reads the buffer in place, through the app's editor.
#pragma once

#include "ui/BufferModel.h"

#include <QKeySequence>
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
class BufferEditor;
struct EditOutcome;
}
}

namespace zelno {
inline namespace ui {

class BufferTable;

// Write to chip: the Buffer View's button and the main window's key. None of the
// platform's standard keys.
QKeySequence writeToChipKey();
// The Buffer View from the main window: its shortcut, and the key its log menu shows.
QKeySequence bufferViewKey();

class BufferWindow : public QWidget {
    Q_OBJECT
public:
    explicit BufferWindow(Flasher &f, QWidget *parent = nullptr);

    BufferModel &model() { return *model_; }
    QTableView *table() const;
    // Shows the buffer and the differences as they are now.
    void refresh();
    // Compare with chip and Write to chip are on when the window's Read and Program are.
    void followControls();
    // Moves to `address` (text: hex digits, "0x" allowed) and puts the keyboard focus on
    // its cell; false with a note when it is not in the range.
    bool goTo(const QString &address);
    // Finds the hex byte sequence after the current cell, wrapping round; false with a
    // note when it is absent or not a byte sequence.
    bool find(const QString &bytes);
    // Moves to the next or previous difference from the current cell.
    bool nextDifference(bool forward);
    // The note under the table (found, not found, outside the range, what an edit did).
    QString note() const;
    // The list shows at most this many differences; the table marks them all.
    static constexpr int kListedDifferences = 10000;

    // ---- editing, as the keys and buttons do it ----
    // Typed text at the current cell: hex digits in a byte cell (two make a byte),
    // characters in the text column. The cursor moves on after each byte.
    void type(const QString &text);
    // Hex bytes at the cursor.
    bool paste(const QString &text);
    // The selected bytes set to the byte in the fill box.
    bool fillSelection();
    bool patchFromFile();
    bool undo();
    bool redo();
    // The first and last address of the selected bytes; nullopt when none is selected.
    std::optional<std::pair<int32_t, int32_t>> selectedRange() const;
    // The byte the text column's cursor is on, when the current cell is in the text column.
    int32_t textCursor() const { return textCursor_; }
    // The first digit typed in a byte cell, waiting for the second.
    std::optional<int> pendingDigit() const { return pending_; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class BufferTable;
    // The columns' widths and the rows' height from the fonts the table and its header use.
    void fitColumns();
    void createTools(QVBoxLayout *layout);
    void createEditTools(QVBoxLayout *layout);
    int createTable(QVBoxLayout *layout);
    void createDifferences(QVBoxLayout *layout);
    void select(int32_t address);
    int32_t currentAddress() const;
    // Where an edit starts: the text cursor in the text column, else the current byte.
    int32_t cursorAddress() const;
    void showDifferences();
    void paintBlocks();
    // Shows what an edit did and moves the cursor to `next` when it changed the buffer.
    bool edited(const app::EditOutcome &outcome, int32_t next);
    void currentMoved(const QModelIndex &now, const QModelIndex &before);
    void setTextCursor(int32_t address);
    void followHistory();

    Flasher &f_;
    BufferEditor &buffer_;
    BufferModel *model_ = nullptr;
    BufferTable *table_ = nullptr;
    QLabel *range_ = nullptr;
    std::array<QLabel *, 4> blocks_{};
    QLineEdit *goEdit_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
    QLineEdit *fillEdit_ = nullptr;
    QPushButton *undo_ = nullptr;
    QPushButton *redo_ = nullptr;
    QPushButton *writeChip_ = nullptr;
    QLabel *diffSummary_ = nullptr;
    QListWidget *diffList_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *compare_ = nullptr;
    int diffSerial_ = -1;
    std::optional<int> pending_;
    int32_t textCursor_ = -1;
};

} // namespace ui
} // namespace zelno
