// The bank map: box states, colours and numbers, and which marker lines a selection shows.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace zelno;
using namespace zelno::test;

namespace {

const char *const kArrows[] = {"l_ball", "l_b12", "l_b34", "l_b1", "l_b2", "l_b3", "l_b4"};

// What each list entry shows: its blocks, the box with the number, the arrow, the bus height.
struct Picture {
    std::vector<int> blocks;
    int textBox;
    const char *number;
    const char *arrow;
    int busSegments;
};
const Picture kPictures[7] = {
    {{1, 2, 3, 4}, 1, "1", "l_ball", 4},
    {{1, 2}, 1, "1", "l_b12", 2},
    {{3, 4}, 3, "2", "l_b34", 6},
    {{1}, 1, "1", "l_b1", 1},
    {{2}, 2, "2", "l_b2", 3},
    {{3}, 3, "3", "l_b3", 5},
    {{4}, 4, "4", "l_b4", 7},
};

// Colours by state 1..4 (0x00BBGGRR): white, red, grey, dark red.
constexpr uint32_t kColour[5] = {0, 0xFFFFFF, 0x0000FF, 0x808080, 0x000080};

QString box(int b) { return QStringLiteral("tb_b%1").arg(b); }
QString line(const char *arrow, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(arrow)).arg(i); }
QString bus(int i) { return QStringLiteral("l_bh_%1").arg(i); }

// Checks the whole map for list entry `index` with the given blocks filled.
void expectPicture(const Flasher &f, int index, const std::array<bool, 4> &filled)
{
    SCOPED_TRACE(testing::Message() << "entry " << index);
    const Picture &p = kPictures[index];
    for (int b = 1; b <= 4; ++b) {
        const bool marked = std::find(p.blocks.begin(), p.blocks.end(), b) != p.blocks.end();
        const int state = (filled[b - 1] ? 3 : 1) + (marked ? 1 : 0);
        EXPECT_EQ(f.bankView[b - 1][0], state) << "box " << b;
        EXPECT_EQ(f.ctl.value(box(b)).color, kColour[state]) << "box " << b;
        EXPECT_EQ(f.ctl.text(box(b)), b == p.textBox ? QLatin1String(p.number) : QString()) << "box " << b;
    }
    for (const char *arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(f.ctl.visible(line(arrow, i)), QLatin1String(arrow) == QLatin1String(p.arrow))
                << line(arrow, i).toStdString();
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(f.ctl.visible(bus(i)), i <= p.busSegments) << "l_bh_" << i;
    EXPECT_TRUE(f.ctl.visible(QStringLiteral("Line4")));
    EXPECT_TRUE(f.ctl.visible(QStringLiteral("Line16")));
}

void choose(Flasher &f, int index)
{
    f.ctl.setIndex(QStringLiteral("ComboBank"), index);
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
        EXPECT_EQ(c.text, QString::number(b));
        EXPECT_EQ(c.color, 0xFFFFFFu);
        EXPECT_FALSE(c.enabled);
    }
    for (const char *arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(r.f->ctl.visible(line(arrow, i)));
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(r.f->ctl.visible(bus(i)));
    EXPECT_TRUE(r.f->ctl.visible(QStringLiteral("Line4")));
    EXPECT_TRUE(r.f->ctl.visible(QStringLiteral("Line16")));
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
        for (int b = 0; b < 4; ++b)
            r.f->setBankFilled(3 + b, filled[b]);
        for (int index : {0, 1, 2, 3, 4, 5, 6, 2, 0}) {
            choose(*r.f, index);
            expectPicture(*r.f, index, filled);
            r.f->showBankSelection();
            expectPicture(*r.f, index, filled);
        }
    }
}

TEST(BankMap, ClearingRemovesEveryMark)
{
    Rig r;
    r.initTables();
    r.f->setBankFilled(6, true);   // block 4
    choose(*r.f, 0);
    r.f->clearBankMarks();
    const int states[4] = {1, 1, 1, 3};
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(r.f->bankView[b - 1][0], states[b - 1]);
        EXPECT_EQ(r.f->ctl.value(box(b)).color, kColour[states[b - 1]]);
        EXPECT_EQ(r.f->ctl.text(box(b)), QString());
    }
    for (const char *arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            EXPECT_FALSE(r.f->ctl.visible(line(arrow, i)));
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(r.f->ctl.visible(bus(i)));
    EXPECT_TRUE(r.f->ctl.visible(QStringLiteral("Line16")));
}

// A repeated mark without a clear in between must not run a state past "filled, marked".
TEST(BankMap, MarkingOnlyAppliesToClearedStates)
{
    Rig r;
    r.initTables();
    r.f->setBankFilled(0, true);
    choose(*r.f, 0);
    r.f->markBankAll();
    r.f->markBank12();
    r.f->paintBankBoxes();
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
    choose(*r.f, 4);
    r.f->setBankFilled(4, true);
    EXPECT_EQ(r.f->bankView[1][0], boxFilled);
    EXPECT_EQ(r.f->ctl.value(box(2)).color, 0x808080u);
    r.f->showBankSelection();
    expectPicture(*r.f, 4, {false, true, false, false});
    r.f->setBankFilled(4, false);
    EXPECT_EQ(r.f->ctl.value(box(2)).color, 0xFFFFFFu);
    r.f->showBankSelection();
    expectPicture(*r.f, 4, {false, false, false, false});
}
