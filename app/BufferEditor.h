// The buffer as the Buffer View reads and changes it: the range of the bank list's
// entry, its bytes in place, the filled blocks, find, the differences of the last run,
// and edits that can be undone and redone. The size never changes: an edit overwrites.
//
// An edited byte is one that differs from what the buffer held when its range was last
// loaded, read, cleared, saved, programmed or written to the chip; it is marked until then.
#pragma once

#include "app/BufferCore.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno {
inline namespace app {

class Flasher;
class Differences;

// A bank list entry's range of the buffer; empty when no entry is selected.
struct BufferRange {
    int32_t start = 0;
    int32_t length = 0;
    int32_t entry = -1;
    QString name;   // the entry's text in the list

    bool empty() const { return length <= 0; }
    int32_t last() const { return start + length - 1; }
    bool contains(int64_t address) const { return address >= start && address - start < length; }
};

// What an edit did, for the view: whether bytes changed, where the cursor goes, a note.
struct EditOutcome {
    bool changed = false;
    int32_t address = -1;   // the first byte of the edit, -1 when there is none
    int32_t length = 0;
    QString note;           // what was done, or why nothing changed
};

class BufferEditor {
public:
    explicit BufferEditor(Flasher &f);

    // ---- reading ----
    // The entry the list shows now (choosing an entry only redraws: this is not the taken range).
    BufferRange range() const;
    // A byte of the buffer, read in place; 0xFF outside it.
    uint8_t byte(int32_t address) const;
    // Block 0 to 3 holds loaded, read or edited data.
    bool blockFilled(int block) const;
    // The state and colour (0x00BBGGRR) of block 0 to 3's box in the bank map.
    int32_t blockState(int block) const;
    uint32_t blockColor(int block) const;
    // The first address at or after `from` where `pattern` lies wholly in the range,
    // wrapping round to the range's start; -1 when there is none.
    int32_t find(std::span<const uint8_t> pattern, int32_t from) const;
    const Differences &differences() const;
    bool edited(int32_t address) const;
    int64_t editedCount() const { return h_.editedCount; }
    bool canUndo() const { return !h_.undo.empty(); }
    bool canRedo() const { return !h_.redo.empty(); }

    // ---- editing: each call is one step of undo, and none runs during an operation ----
    // Overwrites bytes from `address` on; they must lie in the selected range.
    EditOutcome write(int32_t address, std::span<const uint8_t> bytes);
    // Hex bytes ("DE AD BE EF", "deadbeef") written from `address` on.
    EditOutcome pasteHex(int32_t address, const QString &text);
    // [first, last] set to the byte `value` (hex, "0x" allowed).
    EditOutcome fill(int32_t first, int32_t last, const QString &value);
    // A file's bytes written from `address` on. The view names the file: `chooseFile`
    // runs once the edit may go ahead (an empty name: nothing done, nothing said).
    EditOutcome patchFromFile(int32_t address, const std::function<QString()> &chooseFile);
    // The same with the name already known.
    EditOutcome patchFromFile(int32_t address, const QString &path);
    EditOutcome undo();
    EditOutcome redo();

    // ---- what the procedures tell it ----
    // [start, start + length) is now what a file or the chip holds: its bytes are no
    // longer edited (Save File, Program, Write to chip).
    void settled(int32_t start, int32_t length);
    // [start, start + length) got new contents (Open File, Read, clear): no longer
    // edited, and no undo reaches back over it.
    void replaced(int32_t start, int32_t length);

    // Hex digits in pairs, blanks between bytes allowed, one "0x" in front; nullopt for
    // anything else or no byte.
    static std::optional<std::vector<uint8_t>> parseHexBytes(const QString &text);

    // Bytes the undo and redo steps may hold together; the oldest steps go first.
    static constexpr size_t kHistoryBytes = size_t(64) << 20;

private:
    using Step = EditHistory::Step;
    // A new step of bytes from `address` when the range allows it; the caller holds the
    // one-operation guard. `done` says what was done.
    EditOutcome apply(int32_t address, std::vector<uint8_t> after, const std::function<QString()> &done);
    EditOutcome replay(bool undo);
    // Puts `bytes` into the buffer and keeps the count of edited bytes.
    void put(int32_t address, std::span<const uint8_t> bytes);
    // The selection counts as filled; the checksum and file lines follow.
    void afterChange();
    void dropHistory();
    void trimHistory();

    Flasher &f_;
    EditHistory &h_;   // the core's
};

} // namespace app
} // namespace zelno
