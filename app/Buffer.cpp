// The buffer: selected range, filled marks, checksums, clearing.
#include "app/Flasher.h"
#include "buffer/BufferFiles.h"

#include <algorithm>

namespace zelno::inline app {

bool app::BufferView::takeBankRange()
{
    const int32_t i = f_.bankSel.bankIndex();
    if (i < 0)
        return false;
    f_.selStart = f_.bankRanges[i][0];
    f_.selEnd = f_.bankRanges[i][0] + f_.bankRanges[i][1] - 1;
    f_.selLength = f_.bankRanges[i][1];
    f_.selIndex = i;
    return true;
}

bool Flasher::takeRangeOrRefuse()
{
    if (bufferView.takeBankRange())
        return true;
    report.closing(app::texts::noBank);
    return false;
}

void app::BufferView::setBankFilled(int32_t selection, bool filled)
{
    if (const auto span = buffer::blocksOf(selection)) {
        for (int b = span->first; b <= span->last; ++b) {
            f_.bankFilled[b] = filled;
            f_.bankView[b][0] = filled ? boxFilled : boxEmpty;
        }
    }
    f_.bankSel.paintBankBoxes();
}

bool app::BufferView::isBankFilled(int32_t selection) const
{
    const auto span = buffer::blocksOf(selection);
    if (!span)
        return false;
    for (int b = span->first; b <= span->last; ++b)
        if (!f_.bankFilled[b])
            return false;
    return true;
}

void app::BufferView::calcCRC()
{
    f_.sumFile.clear();
    f_.sumBuffer.clear();
    if (!takeBankRange() || f_.selLength <= 0 || f_.selStart < 0
        || int64_t(f_.selStart) + f_.selLength > int64_t(f_.flashBuf.size()))
        return;
    const int32_t sum = buffer::byteSum(std::span<const uint8_t>(f_.flashBuf.data() + f_.selStart, size_t(f_.selLength)));
    // The (File) and (Buffer) lines show the same sum of the same bytes by rule: they
    // differ only in their labels, and both fields stay for what reads them.
    f_.sumFile = hexN(sum, 8);
    f_.sumBuffer = f_.sumFile;
}

void app::BufferView::buildCrcText()
{
    f_.crcText = app::texts::noCrc;
    calcCRC();
    if (!f_.sumFile.isEmpty())
        f_.crcText = app::texts::checksums(f_.sumFile, f_.sumBuffer);
}

void Flasher::clBuffer_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!takeRangeOrRefuse())
        return;
    if (int64_t(selStart) + selLength > int64_t(flashBuf.size()))
        return;   // no buffer before init_tables
    std::fill_n(flashBuf.begin() + selStart, selLength, uint8_t(0xFF));
    editor.replaced(selStart, selLength);
    bufferView.setBankFilled(selIndex, false);
    bankSel.showBankSelection();
}

} // namespace zelno::app
