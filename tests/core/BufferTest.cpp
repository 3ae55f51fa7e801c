// The buffer: selected range, filled marks, checksums and clearing a selection.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelno;
using namespace zelno::test;

namespace {

// One arg() call fills both places, since Qt replaces every occurrence of the same marker. The
// file line and the buffer line therefore expect the same sum.
QString crcLines(const char *sum)
{
    return QStringLiteral("Checksum: 0x%1  (File)\r\nChecksum: 0x%1  (Buffer)").arg(QLatin1String(sum));
}

// Both bounds are inclusive, like selStart and selEnd, hence the + 1 for the end iterator. With to
// = 0xFFFFF it points just past the first 0x100000 bytes, so the buffer must be at least that
// long.
bool allBytes(const Flasher &f, int32_t from, int32_t to, uint8_t value)
{
    return std::all_of(f.flashBuf.begin() + from, f.flashBuf.begin() + to + 1,
                       [value](uint8_t b) { return b == value; });
}

} // namespace

TEST(Buffer, RangeOfEveryEntry)
{
    // The end is the last address inside the range, so length = end - start + 1: entry 5 gives
    // 0xBFFFF - 0x80000 + 1 = 0x40000.
    struct Case { int index; int32_t start, end, length; };
    const Case cases[] = {{0, 0, 0xFFFFF, 0x100000},      {1, 0, 0x7FFFF, 0x80000},
                          {2, 0x80000, 0xFFFFF, 0x80000}, {3, 0, 0x3FFFF, 0x40000},
                          {4, 0x40000, 0x7FFFF, 0x40000}, {5, 0x80000, 0xBFFFF, 0x40000},
                          {6, 0xC0000, 0xFFFFF, 0x40000}};
    Rig r;
    r.initTables();
    // Until a range has been taken there is no selected index; choosing an entry in the list alone
    // does not set it.
    EXPECT_EQ(r.f->selIndex, -1);
    for (const Case &c : cases) {
        r.selectBank(c.index);
        ASSERT_TRUE(r.f->bufferView.takeBankRange());
        EXPECT_EQ(r.f->selStart, c.start) << c.index;
        EXPECT_EQ(r.f->selEnd, c.end) << c.index;
        EXPECT_EQ(r.f->selLength, c.length) << c.index;
        EXPECT_EQ(r.f->selIndex, c.index);
    }
    // No valid entry: the range is left alone.
    r.f->ctl.setIndex(Ctl::ComboBank, 7);
    // A refused call must leave the whole earlier range standing. Index 6 and start 0xC0000 are
    // what the last case of the loop left behind.
    EXPECT_FALSE(r.f->bufferView.takeBankRange());
    EXPECT_EQ(r.f->selIndex, 6);
    EXPECT_EQ(r.f->selStart, 0xC0000);
}

// Marks are kept per 256 KB block, four in all, and a selection counts as filled only when each
// block it covers is marked. Filling the whole chip therefore fills all seven selections.
TEST(Buffer, FilledMarksOfSelections)
{
    Rig r;
    r.initTables();
    r.f->bufferView.setBankFilled(0, true);
    for (int i = 0; i <= 6; ++i)
        EXPECT_TRUE(r.f->bufferView.isBankFilled(i)) << i;
    EXPECT_FALSE(r.f->bufferView.isBankFilled(-1));
    EXPECT_FALSE(r.f->bufferView.isBankFilled(7));

    r.f->bufferView.setBankFilled(0, false);
    // With only block 2 marked, entry 0 and entry 1 stay unfilled although they contain it,
    // because block 1 is missing.
    r.f->bufferView.setBankFilled(4, true);   // block 2 only
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(r.f->bufferView.isBankFilled(i), i == 4) << i;

    r.f->bufferView.setBankFilled(2, true);   // blocks 3 and 4
    r.f->bufferView.setBankFilled(7, true);   // not a selection: marks nothing
    r.f->bufferView.setBankFilled(-1, true);
    // Entry 2 added blocks 3 and 4 to block 2, and the two invalid indexes added nothing. Block 1
    // is still unmarked, which keeps entries 0 and 1 unfilled below.
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, true, true, true}));
    EXPECT_FALSE(r.f->bufferView.isBankFilled(0));
    EXPECT_FALSE(r.f->bufferView.isBankFilled(1));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(2));
}

TEST(Buffer, Checksums)
{
    // The checksum is the plain sum of the bytes, written as eight hex digits. A full chip of 0xFF
    // gives 0x100000 * 0xFF = 0x0FF00000, the largest sum possible here, so 32 bits are enough.
    // One block of 0x01 gives its own length, 0x40000.
    struct Case { int index; uint8_t fill; const char *sum; };
    const Case cases[] = {{0, 0xFF, "0FF00000"}, {1, 0xFF, "07F80000"}, {2, 0xFF, "07F80000"},
                          {5, 0xFF, "03FC0000"}, {0, 0x00, "00000000"}, {4, 0x01, "00040000"}};
    for (const Case &c : cases) {
        // A new rig for each case starts with selIndex at -1, so the index checked at the end can
        // only come from the checksum call.
        Rig r;
        r.initTables();
        std::fill(r.f->flashBuf.begin(), r.f->flashBuf.end(), c.fill);
        r.selectBank(c.index);
        r.f->bufferView.buildCrcText();
        EXPECT_EQ(r.f->sumFile, QLatin1String(c.sum));
        EXPECT_EQ(r.f->sumBuffer, QLatin1String(c.sum));
        EXPECT_EQ(r.f->crcText, crcLines(c.sum));
        EXPECT_EQ(r.f->selIndex, c.index);   // calcCRC takes the range itself
    }
}

// Only the selection's bytes count, at the selection's own addresses.
TEST(Buffer, ChecksumCoversOnlyTheSelection)
{
    Rig r;
    r.initTables();
    std::fill(r.f->flashBuf.begin(), r.f->flashBuf.end(), 0);
    // The bytes just outside block 2 hold 0x10 and 0x20, those on its first and last address 0x01
    // and 0x02. The sum must be 3; a range one byte too long at the start would give 0x13, at the
    // end 0x23.
    r.f->flashBuf[0x3FFFF] = 0x10;
    r.f->flashBuf[0x40000] = 0x01;
    r.f->flashBuf[0x7FFFF] = 0x02;
    r.f->flashBuf[0x80000] = 0x20;
    r.selectBank(4);
    r.f->bufferView.calcCRC();
    EXPECT_EQ(r.f->sumFile, QStringLiteral("00000003"));
}

TEST(Buffer, NoChecksumWithoutASelection)
{
    Rig r;
    r.initTables();
    r.f->ctl.setIndex(Ctl::ComboBank, -1);
    r.f->bufferView.buildCrcText();
    // Both sums stay empty rather than "00000000", which is a valid result for a bank full of
    // zeros.
    EXPECT_EQ(r.f->sumFile, QString());
    EXPECT_EQ(r.f->sumBuffer, QString());
    EXPECT_EQ(r.f->crcText, QStringLiteral("Checksum calculation not possible"));
}

// Clearing one half leaves the other half's data and marks alone, silently.
TEST(Buffer, ClearingASelection)
{
    Rig r;
    r.startUp();
    std::fill(r.f->flashBuf.begin(), r.f->flashBuf.end(), 0x5A);
    r.f->bufferView.setBankFilled(0, true);
    r.selectBank(2);
    // Taken after the bank is chosen, so the comparisons below cover only what the clear itself
    // does.
    const QString log = r.log(), status = r.status(), file = r.fileLine(), crc = r.crcLine();
    r.f->openFileName = QStringLiteral("kept.bin");

    r.f->clBuffer_Click();
    EXPECT_TRUE(allBytes(*r.f, 0x80000, 0xFFFFF, 0xFF));
    EXPECT_TRUE(allBytes(*r.f, 0x00000, 0x7FFFF, 0x5A));
    // Only the marks of the cleared blocks fall. The file name stays too, since blocks 1 and 2
    // still hold their data.
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(r.log(), log);
    EXPECT_EQ(r.status(), status);
    EXPECT_EQ(r.fileLine(), file);
    EXPECT_EQ(r.crcLine(), crc);
    EXPECT_EQ(r.f->openFileName, QStringLiteral("kept.bin"));
    // Blocks 1, 2 grey; 3, 4 red again at once; box 3 reads "2".
    const uint32_t colours[4] = {0x808080, 0x808080, 0x0000FF, 0x0000FF};
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(r.f->ctl.value(nth(Ctl::tb_b1, b - 1)).color, colours[b - 1]) << b;
    EXPECT_EQ(r.f->ctl.text(Ctl::tb_b3), QStringLiteral("2"));
}

// With no valid entry the clear is refused with a line saying so; nothing else changes.
TEST(Buffer, ClearingWithoutASelectionIsRefused)
{
    Rig r;
    r.startUp();
    std::fill(r.f->flashBuf.begin(), r.f->flashBuf.end(), 0x5A);
    r.f->bufferView.setBankFilled(0, true);
    // The last valid entry is 6. The click must check the choice before it touches the buffer,
    // otherwise data or marks would already be lost when the refusal is logged.
    r.f->ctl.setIndex(Ctl::ComboBank, 7);
    const qsizetype mark = r.log().size();
    r.f->clBuffer_Click();
    EXPECT_EQ(r.logSince(mark), QStringLiteral("No bank selected: choose a bank in the list first\r\n\r\n"));
    EXPECT_TRUE(allBytes(*r.f, 0, 0xFFFFF, 0x5A));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(0));
}
