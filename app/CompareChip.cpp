// Compare with chip: the selected range read as Read reads it, set against the buffer,
// every differing address kept for the Buffer View. Verify stops at its first
// difference; this shows them all. The buffer is left as it is.
#include "app/Flasher.h"
#include "app/Runs.h"

#include <vector>

namespace zelno::inline app {

void Runs::compareChip_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    f_.report.line(app::texts::comparing);
    compareChipX();
}

void Runs::compareChipX()
{
    Flasher::RunFrame frame(f_, true);
    if (!frame)
        return;
    const int32_t start = f_.selStart;
    const int32_t length = f_.selLength;

    // The chip's bytes live only as long as the run.
    std::vector<uint8_t> chipBytes(size_t(length), 0);
    int32_t v = f_.hwRaw;
    f_.runSteps.read(uint32_t(start), std::span<uint8_t>(chipBytes), {f_.progress}, v);
    f_.hwRaw = v;

    if (!frame.answers()) {
        // Floating lines were read: no list rather than a wrong one.
        f_.differences.clear();
        frame.lost(app::texts::runCompare);
        return;
    }
    f_.differences.compare(start, std::span<const uint8_t>(f_.flashBuf.data() + start, size_t(length)), chipBytes);
    f_.report.closing(app::texts::compared(int64_t(f_.differences.list().size()), start, int64_t(start) + length - 1));
}

} // namespace zelno::app
