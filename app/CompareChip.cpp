// Compare with chip: the selected range read as Read reads it, set against the buffer,
// every differing address kept for the Buffer View. Verify stops at its first
// difference; this shows them all. The buffer is left as it is.
#include "app/Flasher.h"

#include <vector>

namespace zelno::inline app {

void Flasher::compareChip_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    report.line(app::texts::comparing);
    compareChipX();
}

void Flasher::compareChipX()
{
    RunFrame frame(*this, true);
    if (!frame)
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;

    // The chip's bytes live only as long as the run.
    std::vector<uint8_t> chipBytes(size_t(length), 0);
    int32_t v = hwRaw;
    runSteps.read(uint32_t(start), std::span<uint8_t>(chipBytes), {progress}, v);
    hwRaw = v;

    if (!frame.answers()) {
        // Floating lines were read: no list rather than a wrong one.
        differences.clear();
        frame.lost(app::texts::runCompare);
        return;
    }
    differences.compare(start, std::span<const uint8_t>(flashBuf.data() + start, size_t(length)), chipBytes);
    report.closing(app::texts::compared(int64_t(differences.list().size()), start, int64_t(start) + length - 1));
}

} // namespace zelno::app
