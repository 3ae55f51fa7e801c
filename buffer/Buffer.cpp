// The buffer: selected range, filled marks, checksums, clearing.
#include "app/Flasher.h"
#include "buffer/BufferFiles.h"

#include <algorithm>

namespace zelno {

// Copies the selected entry's start and length into the sel fields, with selEnd inclusive: start
// 0x40000 and length 0x40000 give 0x7FFFF. Without a selection it returns false and leaves the
// fields as they were.
bool Flasher::takeBankRange()
{
    const int32_t i = bankIndex();
    if (i < 0)
        return false;
    selStart = bankRanges[i][0];
    selEnd = bankRanges[i][0] + bankRanges[i][1] - 1;
    selLength = bankRanges[i][1];
    selIndex = i;
    return true;
}

bool Flasher::takeRangeOrRefuse()
{
    if (takeBankRange())
        return true;
    report.closing(app::texts::noBank);
    return false;
}

void Flasher::setBankFilled(int32_t selection, bool filled)
{
    if (const auto span = buffer::blocksOf(selection)) {
        for (int b = span->first; b <= span->last; ++b) {
            bankFilled[b] = filled;
            bankView[b][0] = filled ? boxFilled : boxEmpty;
        }
    }
    paintBankBoxes();
}

// True only when each block the entry covers is marked, so one unmarked block out of four makes
// the whole entry count as not filled.
bool Flasher::isBankFilled(int32_t selection) const
{
    const auto span = buffer::blocksOf(selection);
    if (!span)
        return false;
    for (int b = span->first; b <= span->last; ++b)
        if (!bankFilled[b])
            return false;
    return true;
}

void Flasher::calcCRC()
{
    // Emptied before the checks, because buildCrcText takes an empty sumFile to mean that there is
    // no checksum to show.
    sumFile.clear();
    sumBuffer.clear();
    // The end is computed in 64 bits so that the sum cannot overflow before it is compared with
    // the buffer size.
    if (!takeBankRange() || selLength <= 0 || selStart < 0
        || int64_t(selStart) + selLength > int64_t(flashBuf.size()))
        return;
    const int32_t sum = buffer::byteSum(std::span<const uint8_t>(flashBuf.data() + selStart, size_t(selLength)));
    sumFile = hexN(sum, 8);
    sumBuffer = hexN(sum, 8);
}

void Flasher::buildCrcText()
{
    crcText = app::texts::noCrc;
    calcCRC();
    if (!sumFile.isEmpty())
        crcText = QStringLiteral("Checksum: 0x") + sumFile + QStringLiteral("  (File)") + CRLF
                  + QStringLiteral("Checksum: 0x") + sumBuffer + QStringLiteral("  (Buffer)");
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
    // Clearing drops the marks too, so save_Click refuses this entry afterwards.
    setBankFilled(selIndex, false);
    showBankSelection();
}

} // namespace zelno
