// The addresses where the last Verify, Blank Check or compare with the chip read
// something other than it expected, for the Buffer View. The compare loops report only
// such reads, which are rare, so keeping them costs the loops nothing while the bytes
// agree. The list is in address order.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zelno {
inline namespace app {

struct Difference {
    int32_t address = 0;
    uint8_t expected = 0;       // the buffer's byte, or 0xFF for the blank check
    uint8_t actual = 0;         // the last value read there that differed
    bool agreedLater = false;   // a repeated read at the address agreed after all
};

class Differences {
public:
    enum class Run { None, Verify, BlankCheck, Compare };

    // A new run over [start, start + length) forgets the last one.
    void begin(Run run, int32_t start, int32_t length);
    // A read at `address` gave `actual` instead of `expected`.
    void note(int32_t address, uint8_t expected, int32_t actual);
    // The run ended; `stoppedAt` is the address it reported as different, or -1.
    void end(int64_t stoppedAt);
    // A whole range read from the chip (`actual`) against the buffer (`expected`), both
    // starting at `start`: every address where they differ.
    void compare(int32_t start, std::span<const uint8_t> expected, std::span<const uint8_t> actual);
    // A run over [start, start + length) found `found` (rising addresses, each one that stayed).
    void take(Run run, int32_t start, int32_t length, std::vector<Difference> found);
    // Nothing recorded, as before the first run.
    void clear();

    Run run() const { return run_; }
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }
    const std::vector<Difference> &list() const { return list_; }
    // The entry for `address`, or nullptr. A compare may list every byte of the range.
    const Difference *at(int32_t address) const;
    // Counts every change, so a view can tell whether it is up to date.
    int serial() const { return serial_; }
    // Runs after every change; the buffer core sets it to tell its listeners.
    std::function<void()> onChange;

private:
    Run run_ = Run::None;
    int32_t start_ = 0;
    int32_t length_ = 0;
    std::vector<Difference> list_;
    int serial_ = 0;
};

} // namespace app
} // namespace zelno
