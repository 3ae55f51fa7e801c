// The addresses where the last Verify, Blank Check or compare with the chip read
// something other than it expected, for the Buffer View. The compare loops report only
// such reads, which are rare, so keeping them costs the loops nothing while the bytes
// agree. The list is in address order.
#pragma once

#include "ops/Difference.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno {
inline namespace app {

class Differences {
public:
    enum class Run { None, Verify, BlankCheck, Compare };

    // A new run over [start, start + length) forgets the last one.
    void begin(Run run, int32_t start, int32_t length);
    // A read at `address` gave `actual` instead of `expected`.
    void note(uint32_t address, uint8_t expected, int32_t actual);
    // The run ended at `stoppedAt`, the address it reported as different, or agreed.
    void end(std::optional<uint32_t> stoppedAt);
    // A whole range read from the chip (`actual`) against the buffer (`expected`), both
    // starting at `start`: every address where they differ.
    void compare(int32_t start, std::span<const uint8_t> expected, std::span<const uint8_t> actual);
    // A run over [start, start + length) found `found` (rising addresses, each one that stayed).
    void take(Run run, int32_t start, int32_t length, std::vector<ops::Difference> found);
    // Nothing recorded, as before the first run.
    void clear();

    Run run() const { return run_; }
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }
    const std::vector<ops::Difference> &list() const { return list_; }
    // The entry for `address`, or nullptr. A compare may list every byte of the range.
    const ops::Difference *at(uint32_t address) const;
    // Counts every change, so a view can tell whether it is up to date.
    int serial() const { return serial_; }
    // Runs after every change; the buffer core sets it to tell its listeners.
    std::function<void()> onChange;

private:
    Run run_ = Run::None;
    int32_t start_ = 0;
    int32_t length_ = 0;
    std::vector<ops::Difference> list_;
    int serial_ = 0;
};

} // namespace app
} // namespace zelno
