// The switches panel: value labels, the override and "take" into boardConfig and the
// bank selection.
#include "TestFlasher.h"

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;

namespace {

const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");

void tick(Flasher &f, int box, bool on)
{
    f.ctl.setChecked(nth(Ctl::d_cfg0, box), on);
    switch (box) {
    case 0: f.d_cfg0_Click(); break;
    case 1: f.d_cfg1_Click(); break;
    default: f.d_cfg2_Click(); break;
    }
}

void setOverride(Flasher &f, bool on)
{
    f.ctl.setChecked(Ctl::en_switches, on);
    f.en_switches_Click();
}

// Sets the three boxes (bit 2 = CFG0, bit 1 = CFG1, bit 0 = CFG2 ticked) and takes them.
void take(Flasher &f, int ticked)
{
    tick(f, 0, ticked & 4);
    tick(f, 1, ticked & 2);
    tick(f, 2, ticked & 1);
    f.take_switches_Click();
}

QString valueLabel(const Flasher &f, int box)
{
    return f.ctl.text(nth(Ctl::v_cfg0, box));
}

TEST(Switches, BoxesChangeOnlyTheirValueLabel)
{
    Rig r;
    r.initTables();
    const int32_t config = r.f->boardConfig;
    const int32_t bank = r.f->ctl.index(Ctl::ComboBank);
    for (int box = 0; box < 3; ++box) {
        SCOPED_TRACE(box);
        tick(*r.f, box, true);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(valueLabel(*r.f, other), other == box ? QStringLiteral("0") : QStringLiteral("1"));
        tick(*r.f, box, false);
        EXPECT_EQ(valueLabel(*r.f, box), QStringLiteral("1"));
    }
    EXPECT_EQ(r.f->boardConfig, config);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), bank);
}

TEST(Switches, TakeIsOnlyAvailableWithTheOverride)
{
    Rig r;
    r.initTables();
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::take_switches));
    // Clicked anyway (the window would not let it): nothing happens.
    const qsizetype mark = r.log().size();
    take(*r.f, 7);
    EXPECT_EQ(r.f->boardConfig, 2);
    EXPECT_EQ(r.logSince(mark), QString());

    setOverride(*r.f, true);
    EXPECT_TRUE(r.f->ctl.enabled(Ctl::take_switches));
    setOverride(*r.f, false);
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::take_switches));
    take(*r.f, 7);
    EXPECT_EQ(r.f->boardConfig, 2);
}

TEST(Switches, TakeSetsBoardConfigFromTheBoxes)
{
    // Ticked boxes (CFG0 CFG1 CFG2) -> switch value; a ticked switch is on and reads 0.
    struct Case {
        int ticked;
        int32_t value;
    };
    const Case cases[] = {
        {0b000, 7}, {0b100, 3}, {0b010, 5}, {0b001, 6},
        {0b110, 1}, {0b101, 2}, {0b011, 4}, {0b111, 0},
    };
    Rig r;
    r.initTables();
    setOverride(*r.f, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticked);
        r.f->boardConfig = -1;
        take(*r.f, c.ticked);
        EXPECT_EQ(r.f->boardConfig, c.value);
    }
}

TEST(Switches, TakeMovesTheBankSelectionAlsoInManualMode)
{
    // Switch value -> list entry.
    const int32_t entryOf[8] = {1, 2, 0, 0, 3, 4, 5, 6};
    // Ticked boxes for each switch value: the complement of the value's bits.
    Rig r;
    r.initTables();
    r.selectBank(5);
    ASSERT_EQ(r.f->ctl.index(Ctl::ComboBank), 5);
    setOverride(*r.f, true);
    for (int value = 0; value < 8; ++value) {
        SCOPED_TRACE(value);
        take(*r.f, ~value & 7);
        ASSERT_EQ(r.f->boardConfig, value);
        EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), entryOf[value]);
        EXPECT_EQ(r.f->configBank, entryOf[value]);
        EXPECT_TRUE(r.f->ctl.checked(Ctl::CheckManual));
        EXPECT_EQ(r.f->manualMode, 1);
    }
}

TEST(Switches, TakeEndsTheLockButLeavesManualHidden)
{
    Rig r;
    r.initTables();
    r.f->bankSel.lock_bank_select();
    ASSERT_TRUE(r.f->bankLocked);
    setOverride(*r.f, true);
    take(*r.f, 0b011);   // value 4: block 1
    EXPECT_FALSE(r.f->bankLocked);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), 3);
    EXPECT_FALSE(r.f->ctl.visible(Ctl::CheckManual));
}

TEST(Switches, TakeIsRefusedWhileAnOperationRuns)
{
    Rig r;
    r.initTables();
    setOverride(*r.f, true);
    const int32_t bank = r.f->ctl.index(Ctl::ComboBank);
    const qsizetype mark = r.log().size();
    {
        Flasher::OpScope running(*r.f);
        ASSERT_TRUE(running.ok);
        take(*r.f, 0b111);
    }
    EXPECT_EQ(r.logSince(mark), kBusy);
    EXPECT_EQ(r.f->boardConfig, 2);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), bank);
    // Afterwards it works again.
    take(*r.f, 0b111);
    EXPECT_EQ(r.f->boardConfig, 0);
}

TEST(Switches, BoardConfigStaysWithTheOverrideUntilItIsSwitchedOff)
{
    zelnosim::Settings s;
    s.hwValue = 0x0D;   // revision 8, switches at 5
    Rig r(s);
    r.initTables();
    setOverride(*r.f, true);
    take(*r.f, 0b111);
    ASSERT_EQ(r.f->boardConfig, 0);
    const int32_t bank = r.f->ctl.index(Ctl::ComboBank);

    // Neither the watchdog nor the search of a board access takes the board's value.
    r.f->ctl.setVisible(Ctl::Label21, true);
    r.f->TimerSwitch_Timer();
    EXPECT_EQ(r.f->boardConfig, 0);
    EXPECT_FALSE(r.f->ctl.visible(Ctl::Label21));
    r.f->dbread_Click();
    EXPECT_EQ(r.f->boardConfig, 0);

    // Override off: the next watchdog search reads the board again, but leaves the
    // bank selection as it is.
    setOverride(*r.f, false);
    r.f->TimerSwitch_Timer();
    EXPECT_EQ(r.f->boardConfig, 5);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), bank);
}

} // namespace
