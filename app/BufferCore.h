// The buffer and what belongs to it: the bytes, the selected range, the filled blocks,
// the edit history and the last run's differences, in one object that says when they
// change. The Buffer View, the bank map and the file and checksum lines subscribe to it
// rather than watch what the window draws.
#pragma once

#include "app/Differences.h"

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace zelno {
inline namespace app {

// What changed, as the subscribers hear it.
struct BufferChange {
    enum What : unsigned {
        Bytes = 1,         // bytes of the buffer (an edit, a load, a read, a clear)
        Edits = 2,         // the edit history or the edited marks
        Filled = 4,        // blocks marked filled or empty
        Selection = 8,     // the list entry the map and the view show
        Differences = 16,  // the last run's differences
    };
    unsigned what = 0;
    // Filled: the blocks (0 to 3) marked, and how.
    int firstBlock = 0;
    int lastBlock = -1;
    bool filled = false;
    // Bytes: the change came from an edit, undo or redo (not a load, read or clear).
    bool byEdit = false;
};

class BufferListener {
public:
    virtual void bufferChanged(const BufferChange &change) = 0;

protected:
    ~BufferListener() = default;
};

// The edit history: the buffer as last loaded, read, saved, programmed or written (empty
// until the first edit), the count of bytes that differ from it, and the steps.
struct EditHistory {
    struct Step {
        int32_t address;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
        size_t bytes() const { return before.size() + after.size(); }
    };
    std::vector<uint8_t> baseline;
    int64_t editedCount = 0;
    std::deque<Step> undo;
    std::deque<Step> redo;
    size_t bytes = 0;
};

class BufferCore {
public:
    BufferCore();
    BufferCore(const BufferCore &) = delete;
    BufferCore &operator=(const BufferCore &) = delete;

    // ---- the buffer and its file ----
    std::vector<uint8_t> flashBuf;          // 0x100000 bytes once init_tables ran
    QString openFileName;
    QString saveFileName;
    QString crcText;
    QString sumFile;
    QString sumBuffer;
    std::array<bool, 4> bankFilled{};       // blocks 1 to 4

    // ---- the bank ranges and the range taken ----
    std::array<std::array<int32_t, 2>, 8> bankRanges{};           // start, length
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t selLength = 0;
    int32_t selIndex = 0;

    // ---- what the Buffer View adds ----
    EditHistory history;
    app::Differences differences;   // what the last verify, blank check or compare read differently

    // Listeners hear every change from now on, in the order they subscribed; a listener
    // unsubscribes before it goes.
    void subscribe(BufferListener &listener);
    void unsubscribe(BufferListener &listener);
    void notify(const BufferChange &change);
    void notify(unsigned what) { notify(BufferChange{what}); }

private:
    std::vector<BufferListener *> listeners_;
};

} // namespace app
} // namespace zelno
