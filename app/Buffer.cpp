// The buffer: selected range, filled marks, checksums, clearing.
#include "app/EditTexts.h"
#include "app/Flasher.h"
#include "buffer/BufferFiles.h"

#include <algorithm>

namespace zelno::inline app {

// Copies the range of the bank list's current entry into selStart, selEnd, selLength and selIndex.
// On false the four keep their earlier values, so a caller must test the result before using them.
bool app::BufferView::takeBankRange()
{
    const int32_t i = f_.bankSel.bankIndex();
    if (i < 0)
        return false;
    f_.selStart = f_.bankRanges[i][0];
    // The end is inclusive: start 0x100 with length 0x80 gives 0x17F.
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
    // Without a span the change keeps firstBlock 0 and lastBlock -1, so a loop over its blocks
    // runs zero times.
    BufferChange change{BufferChange::Filled};
    change.filled = filled;
    if (const auto span = buffer::blocksOf(selection)) {
        for (int b = span->first; b <= span->last; ++b)
            f_.bankFilled[b] = filled;
        change.firstBlock = span->first;
        change.lastBlock = span->last;
    }
    // The bank map paints the boxes.
    f_.notify(change);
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

// An empty sumFile means no sum: both fields are cleared first and stay so when no entry is
// selected or the range does not fit the buffer. Taking the range also moves the selection fields.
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

void app::BufferView::bufferChanged(const BufferChange &change)
{
    // A change without byEdit, such as a clear, leaves the checksum text as it is.
    if (change.byEdit) {
        buildCrcText();
        f_.report.DoText(QString(), QString(), QString(), f_.crcText);
    }
    if (change.what & (BufferChange::Bytes | BufferChange::Edits))
        tagFileLine();
}

// Keeps the tag in step with editedCount; when it is already right, the control is not written.
void app::BufferView::tagFileLine()
{
    const QString line = f_.ctl.text(Ctl::file_disp);
    const int64_t edited = f_.history.editedCount;
    // Save File's file line ends in a line end: the tag goes before it.
    const bool lineEnd = line.endsWith(CRLF);
    QString body = lineEnd ? line.chopped(2) : line;
    const bool tagged = body.endsWith(app::texts::editedTag);
    if (edited > 0 && !tagged)
        body += app::texts::editedTag;
    else if (edited == 0 && tagged)
        body.chop(app::texts::editedTag.size());
    else
        return;
    f_.ctl.setText(Ctl::file_disp, lineEnd ? body + CRLF : body);
}

void app::BufferView::buildCrcText()
{
    f_.crcText = app::texts::noCrc;
    calcCRC();
    if (!f_.sumFile.isEmpty())
        f_.crcText = app::texts::checksums(f_.sumFile, f_.sumBuffer);
}

void app::BufferView::clearClicked()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!f_.takeRangeOrRefuse())
        return;
    if (int64_t(f_.selStart) + f_.selLength > int64_t(f_.flashBuf.size()))
        return;   // no buffer before init_tables
    std::fill_n(f_.flashBuf.begin() + f_.selStart, f_.selLength, uint8_t(0xFF));
    // Must follow the fill: replaced takes the new bytes as the baseline and drops the undo steps,
    // so a clear cannot be undone.
    f_.editor.replaced(f_.selStart, f_.selLength);
    // Marking the blocks empty removes their selection marks, hence the redraw after it.
    setBankFilled(f_.selIndex, false);
    f_.bankSel.showBankSelection();
}

} // namespace zelno::app
