// Bank selection: configuration to list entry, the switch table, manual mode and the lock.
#include "TestFlasher.h"

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;

namespace {

constexpr Ctl kCombo = Ctl::ComboBank;
constexpr Ctl kManual = Ctl::CheckManual;
constexpr Ctl kLabel5 = Ctl::Label5;
const QString kAuto = QStringLiteral("Configuration read from Zelno");
const QString kUser = QStringLiteral("User select Configuration");
const QString kLock =
    QStringLiteral("Bank select is only available at hardware revision V8 or higher AND known Flashtype!\r\n");

const char *const kEntries[7] = {"1MB Bank (Block 1 - 4)",  "512kb Bank (Block 1 - 2)",
                                 "512kb Bank (Block 3 - 4)", "256kb Bank (Block 1)",
                                 "256kb Bank (Block 2)",     "256kb Bank (Block 3)",
                                 "256kb Bank (Block 4)"};
// The arrow each entry shows on the map.
constexpr Ctl kArrowOf[7] = {Ctl::l_ball_1, Ctl::l_b12_1, Ctl::l_b34_1, Ctl::l_b1_1,
                             Ctl::l_b2_1,   Ctl::l_b3_1,  Ctl::l_b4_1};

QStringList switches(const Flasher &f)
{
    return {f.ctl.text(Ctl::t_sw1), f.ctl.text(Ctl::t_sw2), f.ctl.text(Ctl::t_sw3)};
}

void expectEntry(const Flasher &f, int index)
{
    EXPECT_EQ(f.ctl.index(kCombo), index);
    EXPECT_TRUE(f.ctl.visible(kArrowOf[index])) << kArrowOf[index];
}

void setManual(Flasher &f, bool on)
{
    f.ctl.setChecked(kManual, on);
    f.CheckManual_Click();
}

} // namespace

TEST(BankSelection, ListAfterInit)
{
    Rig r;
    r.initTables();
    QStringList entries;
    for (const char *e : kEntries)
        entries << QLatin1String(e);
    EXPECT_EQ(r.f->ctl.value(kCombo).items, entries);
    EXPECT_EQ(r.f->ctl.value(kCombo).toolTip, QStringLiteral("memory bank select (only in user mode avail.)"));
    EXPECT_EQ(r.f->ctl.value(kManual).toolTip, QStringLiteral("select automatic or user mode"));
    expectEntry(*r.f, 0);
    EXPECT_FALSE(r.f->ctl.enabled(kCombo));
    EXPECT_EQ(r.f->configBank, 0);
    EXPECT_EQ(r.f->ctl.text(kLabel5), kAuto);
    EXPECT_EQ(switches(*r.f), QStringList({"close", "open", "XX"}));
}

// Each configuration value selects its entry; the switch table follows the list.
TEST(BankSelection, ConfigurationSelectsEntryAndSwitchTexts)
{
    struct Case { int config; int index; QStringList sw; };
    const Case cases[] = {
        {0, 1, {"close", "close", "close"}}, {1, 2, {"close", "close", "open"}},
        {2, 0, {"close", "open", "XX"}},     {3, 0, {"close", "open", "XX"}},
        {4, 3, {"open", "close", "close"}},  {5, 4, {"open", "close", "open"}},
        {6, 5, {"open", "open", "close"}},   {7, 6, {"open", "open", "open"}},
        {8 + 5, 4, {"open", "close", "open"}},   // only the low three bits count
    };
    Rig r;
    r.initTables();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        r.f->bankSel.configToBank(c.config);
        EXPECT_EQ(r.f->configBank, c.index);
        r.f->bankSel.refreshBanks();
        expectEntry(*r.f, c.index);
        EXPECT_EQ(switches(*r.f), c.sw);
    }
}

TEST(BankSelection, ManualModeOnAndOff)
{
    Rig r;
    r.startUp();
    expectEntry(*r.f, 0);
    ASSERT_FALSE(r.f->ctl.enabled(kCombo));

    setManual(*r.f, true);
    EXPECT_EQ(r.f->manualMode, 1);
    EXPECT_TRUE(r.f->ctl.enabled(kCombo));
    EXPECT_EQ(r.f->ctl.text(kLabel5), kUser);
    expectEntry(*r.f, 0);   // the current entry stays

    const int32_t start = r.f->selStart, length = r.f->selLength;
    r.f->ctl.setIndex(kCombo, 5);
    r.f->ComboBank_Click();
    expectEntry(*r.f, 5);
    EXPECT_EQ(switches(*r.f), QStringList({"open", "open", "close"}));
    EXPECT_EQ(r.f->bankView[2][0], boxEmptyMarked);
    // Choosing only redraws: the range is taken by the next operation.
    EXPECT_EQ(r.f->selStart, start);
    EXPECT_EQ(r.f->selLength, length);

    r.f->boardConfig = 5;
    setManual(*r.f, false);
    EXPECT_EQ(r.f->manualMode, 0);
    expectEntry(*r.f, 4);
    EXPECT_FALSE(r.f->ctl.enabled(kCombo));
    EXPECT_EQ(r.f->ctl.text(kLabel5), kAuto);
}

// A new configuration replaces the user's choice, but manual mode stays on.
TEST(BankSelection, NewConfigurationInManualMode)
{
    Rig r;
    r.startUp();
    setManual(*r.f, true);
    r.selectBank(5);
    r.f->bankSel.configToBank(1);
    r.f->bankSel.refreshBanks();
    expectEntry(*r.f, 2);
    EXPECT_TRUE(r.f->ctl.enabled(kCombo));
    EXPECT_TRUE(r.f->ctl.checked(kManual));
    EXPECT_EQ(r.f->ctl.text(kLabel5), kUser);
}

// An old board locks the list to the whole chip and says why.
TEST(BankSelection, OldBoardLocksTheSelection)
{
    zelnosim::Settings s;
    s.hwValue = 0x07;   // revision 7
    Rig r(s);
    r.startUp();
    EXPECT_TRUE(r.log().contains(kLock));
    EXPECT_EQ(r.status(), kLock);
    EXPECT_EQ(r.fileLine(), QStringLiteral("no File loaded"));
    EXPECT_EQ(r.crcLine(), QString());
    EXPECT_TRUE(r.f->bankLocked);
    expectEntry(*r.f, 0);
    EXPECT_FALSE(r.f->ctl.enabled(kCombo));
    EXPECT_FALSE(r.f->ctl.visible(kManual));
    EXPECT_FALSE(r.f->ctl.enabled(kManual));
    // Ticked or not, the list stays shut while locked.
    r.f->ctl.setChecked(kManual, true);
    r.f->set_controls_enabled(true);
    EXPECT_FALSE(r.f->ctl.enabled(kCombo));
}

TEST(BankSelection, LockFromManualModeAndItsEnd)
{
    Rig r;
    r.startUp();
    r.selectBank(5);
    const qsizetype mark = r.log().size();
    r.f->bankSel.lock_bank_select();
    EXPECT_EQ(r.logSince(mark), kLock);
    expectEntry(*r.f, 0);
    EXPECT_EQ(r.f->bankView[0][0], boxEmptyMarked);
    EXPECT_FALSE(r.f->ctl.enabled(kCombo));
    EXPECT_TRUE(r.f->ctl.checked(kManual));   // the box keeps its value, hidden
    EXPECT_FALSE(r.f->ctl.visible(kManual));

    r.f->bankSel.configToBank(7);
    r.f->bankSel.refreshBanks();
    EXPECT_FALSE(r.f->bankLocked);
    expectEntry(*r.f, 6);
    EXPECT_FALSE(r.f->ctl.visible(kManual));
}

// The list never stands without one of its entries.
TEST(BankSelection, NoChoiceOutsideTheSevenEntries)
{
    Rig r;
    r.f->ComboBank_Click();   // before start-up: no entries, nothing to draw
    EXPECT_EQ(r.f->ctl.index(kCombo), -1);

    r.initTables();
    r.selectBank(3);
    for (int bad : {-1, 7, 100}) {
        r.f->ctl.setIndex(kCombo, bad);
        r.f->ComboBank_Click();
        expectEntry(*r.f, 3);
        EXPECT_EQ(switches(*r.f), QStringList({"open", "close", "close"}));
    }
}

// Leaving manual mode would move the list under a running program: the click is refused
// and the box goes back to the mode still in force.
TEST(BankSelection, ManualModeKeptWhileAProgramRuns)
{
    Rig r;
    r.startUp();
    r.selectBank(4);
    r.f->bufferView.setBankFilled(4, true);
    r.f->boardConfig = 1;
    bool clicked = false;
    r.ui.onYield = [&] {
        if (!clicked) {
            clicked = true;
            setManual(*r.f, false);
        }
    };
    const qsizetype mark = r.log().size();
    r.f->program_Click();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(r.logSince(mark).contains(
        QStringLiteral("Busy: please wait until the running operation has finished\r\n")));
    EXPECT_TRUE(r.f->ctl.checked(kManual));
    EXPECT_EQ(r.f->manualMode, 1);
    expectEntry(*r.f, 4);
    EXPECT_EQ(r.f->ctl.text(kLabel5), kUser);
}
