// The bank map: box states, colours and numbers, and which marker lines a selection shows.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace zelno;
using namespace zelno::test;

namespace {

// Each arrow by its first line.
constexpr Ctl kArrows[] = {Ctl::l_ball_1, Ctl::l_b12_1, Ctl::l_b34_1, Ctl::l_b1_1,
                           Ctl::l_b2_1,   Ctl::l_b3_1,  Ctl::l_b4_1};

// What each list entry shows: its blocks, the box with the number, the arrow, the bus height.
struct Picture {
    // Blocks are numbered from 1, like the boxes on the map, while bankView and the fill patterns
    // count from 0.
    std::vector<int> blocks;
    int textBox;
    const char *number;
    Ctl arrow;
    int busSegments;
};
// The index is the one of ComboBank. Bus segments reach the middle of the selection: single blocks
// 1 to 4 sit at 1, 3, 5 and 7, so blocks 1 and 2 meet at 2, blocks 3 and 4 at 6, and the whole
// chip at 4. The pair 3 and 4 shows "2" because it is the second half.
const Picture kPictures[7] = {
    {{1, 2, 3, 4}, 1, "1", Ctl::l_ball_1, 4},
    {{1, 2}, 1, "1", Ctl::l_b12_1, 2},
    {{3, 4}, 3, "2", Ctl::l_b34_1, 6},
    {{1}, 1, "1", Ctl::l_b1_1, 1},
    {{2}, 2, "2", Ctl::l_b2_1, 3},
    {{3}, 3, "3", Ctl::l_b3_1, 5},
    {{4}, 4, "4", Ctl::l_b4_1, 7},
};

// Colours by state 1..4 (0x00BBGGRR): white, red, grey, dark red.
constexpr uint32_t kColour[5] = {0, 0xFFFFFF, 0x0000FF, 0x808080, 0x000080};

// Boxes, arrow lines and bus segments are numbered from 1 here, while nth takes an offset from the
// first control.
Ctl box(int b) { return nth(Ctl::tb_b1, b - 1); }
Ctl line(Ctl arrow, int i) { return nth(arrow, i - 1); }
Ctl bus(int i) { return nth(Ctl::l_bh_1, i - 1); }

// Checks the whole map for list entry `index` with the given blocks filled.
void expectPicture(const Flasher &f, int index, const std::array<bool, 4> &filled)
{
    SCOPED_TRACE(testing::Message() << "entry " << index);
    const Picture &p = kPictures[index];
    for (int b = 1; b <= 4; ++b) {
        const bool marked = std::find(p.blocks.begin(), p.blocks.end(), b) != p.blocks.end();
        // Empty is 1 and filled is 3, and a mark adds 1: an empty marked box is 2, a filled marked
        // one 4.
        const int state = (filled[b - 1] ? 3 : 1) + (marked ? 1 : 0);
        EXPECT_EQ(f.bankView[b - 1][0], state) << "box " << b;
        EXPECT_EQ(f.ctl.value(box(b)).color, kColour[state]) << "box " << b;
        EXPECT_EQ(f.ctl.text(box(b)), b == p.textBox ? QLatin1String(p.number) : QString()) << "box " << b;
    }
    for (Ctl arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(f.ctl.visible(line(arrow, i)), arrow == p.arrow) << line(arrow, i);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(f.ctl.visible(bus(i)), i <= p.busSegments) << "l_bh_" << i;
    // These two lines belong to no selection and stay visible whatever is chosen.
    EXPECT_TRUE(f.ctl.visible(Ctl::Line4));
    EXPECT_TRUE(f.ctl.visible(Ctl::Line16));
}

// The index is set before the handler is called, so the handler finds the new entry.
void choose(Flasher &f, int index)
{
    f.ctl.setIndex(Ctl::ComboBank, index);
    f.ComboBank_Click();
}

} // namespace

TEST(BankMap, ControlsBeforeStartUp)
{
    Rig r;
    const char *tips[] = {"Bank 0 (0x00000 - 0x3FFFF)", "Bank1 (0x4000 - 0x7FFFF)",
                          "Bank 3 (0x80000 - 0xBFFFF)", "Bank 4 (0XC0000 - 0xFFFFF)"};
    for (int b = 1; b <= 4; ++b) {
        const Control &c = r.f->ctl.value(box(b));
        EXPECT_EQ(c.toolTip, QLatin1String(tips[b - 1]));
        // Before start-up each box shows its own number; the first drawn picture leaves a number
        // in one box only.
        EXPECT_EQ(c.text, QString::number(b));
        EXPECT_EQ(c.color, 0xFFFFFFu);
        EXPECT_FALSE(c.enabled);
    }
    for (Ctl arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(r.f->ctl.visible(line(arrow, i)));
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(r.f->ctl.visible(bus(i)));
    EXPECT_TRUE(r.f->ctl.visible(Ctl::Line4));
    EXPECT_TRUE(r.f->ctl.visible(Ctl::Line16));
}

TEST(BankMap, StartUpShowsTheWholeChipSelected)
{
    Rig r;
    r.initTables();
    expectPicture(*r.f, 0, {false, false, false, false});
}

// Every entry, drawn over several fill patterns; drawing twice gives the same picture.
TEST(BankMap, EveryEntryEmptyAndFilled)
{
    const std::array<bool, 4> patterns[] = {
        {false, false, false, false}, {true, true, true, true},
        {false, true, false, false},  {true, false, true, false},
    };
    for (const auto &filled : patterns) {
        Rig r;
        r.initTables();
        // The fill index follows the list: 3 to 6 are the single blocks 1 to 4, and 0 is the whole
        // chip.
        for (int b = 0; b < 4; ++b)
            r.f->bufferView.setBankFilled(3 + b, filled[b]);
        // The extra 2 and 0 at the end go back from a single block to larger selections, so marks
        // and arrows left over from an earlier entry would show.
        for (int index : {0, 1, 2, 3, 4, 5, 6, 2, 0}) {
            choose(*r.f, index);
            expectPicture(*r.f, index, filled);
            r.f->bankSel.showBankSelection();
            expectPicture(*r.f, index, filled);
        }
    }
}

TEST(BankMap, ClearingRemovesEveryMark)
{
    Rig r;
    r.initTables();
    r.f->bufferView.setBankFilled(6, true);   // block 4
    choose(*r.f, 0);
    r.f->bankSel.clearBankMarks();
    // Entry 0 had marked all four boxes, giving 2, 2, 2 and 4. Clearing takes the mark away but
    // keeps the fill, so block 4 ends at 3.
    const int states[4] = {1, 1, 1, 3};
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(r.f->bankView[b - 1][0], states[b - 1]);
        EXPECT_EQ(r.f->ctl.value(box(b)).color, kColour[states[b - 1]]);
        EXPECT_EQ(r.f->ctl.text(box(b)), QString());
    }
    for (Ctl arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(r.f->ctl.visible(line(arrow, i)));
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(r.f->ctl.visible(bus(i)));
    EXPECT_TRUE(r.f->ctl.visible(Ctl::Line16));
}

// A repeated mark without a clear in between must not run a state past "filled, marked".
TEST(BankMap, MarkingOnlyAppliesToClearedStates)
{
    Rig r;
    r.initTables();
    r.f->bufferView.setBankFilled(0, true);
    choose(*r.f, 0);
    // All boxes are already at 4. Another step would give 5, a state for which the colour table
    // has no entry.
    r.f->bankSel.markBankAll();
    r.f->bankSel.markBank12();
    r.f->bankSel.paintBankBoxes();
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(r.f->bankView[b][0], boxFilledMarked);
        EXPECT_EQ(r.f->ctl.value(box(b + 1)).color, 0x000080u);
    }
}

// Filling drops the mark of the blocks it touches until the caller redraws.
TEST(BankMap, FillingRepaintsAtOnce)
{
    Rig r;
    r.initTables();
    // List entry 4 and fill index 4 both mean block 2, so the fill hits the marked box: it goes to
    // 3, not 4, until the selection is drawn again.
    choose(*r.f, 4);
    r.f->bufferView.setBankFilled(4, true);
    EXPECT_EQ(r.f->bankView[1][0], boxFilled);
    EXPECT_EQ(r.f->ctl.value(box(2)).color, 0x808080u);
    r.f->bankSel.showBankSelection();
    expectPicture(*r.f, 4, {false, true, false, false});
    // Emptying drops the mark as well, so the box turns white, not red, before the redraw.
    r.f->bufferView.setBankFilled(4, false);
    EXPECT_EQ(r.f->ctl.value(box(2)).color, 0xFFFFFFu);
    r.f->bankSel.showBankSelection();
    expectPicture(*r.f, 4, {false, false, false, false});
}
