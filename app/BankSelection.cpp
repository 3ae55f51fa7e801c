// Bank selection: configuration to list entry, manual mode, the lock.
#include "app/Flasher.h"
#include "banks/Banks.h"

namespace zelno::inline app {

namespace {

constexpr Ctl kCombo = Ctl::ComboBank;
constexpr Ctl kManual = Ctl::CheckManual;
constexpr Ctl kLabel5 = Ctl::Label5;

// Where the three switches stand for each list entry: "open" = 1, "close" = 0.
struct SwitchRow { const char *sw1, *sw2, *sw3; };
constexpr SwitchRow kSwitches[7] = {
    {"close", "open", "XX"},      // 0: whole chip (configuration 2 or 3)
    {"close", "close", "close"},  // 1: blocks 1-2 (configuration 0)
    {"close", "close", "open"},   // 2: blocks 3-4 (configuration 1)
    {"open", "close", "close"},   // 3: block 1 (configuration 4)
    {"open", "close", "open"},    // 4: block 2 (configuration 5)
    {"open", "open", "close"},    // 5: block 3 (configuration 6)
    {"open", "open", "open"},     // 6: block 4 (configuration 7)
};

} // namespace

void app::BankView::configToBank(int32_t value)
{
    f_.configBank = int16_t(banks::bankOfConfig(value));
}

void app::BankView::refreshBanks()
{
    f_.bankLocked = false;
    clearBankMarks();
    if (f_.configBank >= 0 && f_.configBank <= 6) {
        // Selecting from code acts like the user's choice: the list's handler redraws.
        f_.ctl.setIndex(kCombo, f_.configBank);
        f_.ComboBank_Click();
    }
    showBankSelection();
}

void app::BankView::showBankSelection()
{
    clearBankMarks();
    const int32_t i = bankIndex();
    if (i >= 0)
        shownBank_ = i;
    switch (i) {
    case 0: markBankAll(); break;
    case 1: markBank12(); break;
    case 2: markBank34(); break;
    case 3: markBank1(); break;
    case 4: markBank2(); break;
    case 5: markBank3(); break;
    case 6: markBank4(); break;
    default: break;   // no valid entry: nothing is marked
    }
    paintBankBoxes();
    showSwitchTable();
    f_.notify(BufferChange::Selection);
}

void app::BankView::showSwitchTable()
{
    const int32_t i = bankIndex();
    if (i < 0)
        return;
    f_.ctl.setText(Ctl::t_sw1, QString::fromLatin1(kSwitches[i].sw1));
    f_.ctl.setText(Ctl::t_sw2, QString::fromLatin1(kSwitches[i].sw2));
    f_.ctl.setText(Ctl::t_sw3, QString::fromLatin1(kSwitches[i].sw3));
}

void app::BankView::lock_bank_select()
{
    f_.ctl.setEnabled(kCombo, false);
    f_.ctl.setIndex(kCombo, 0);
    f_.ComboBank_Click();
    const QString text = app::texts::bankSelectLocked + CRLF;
    f_.logText = text;
    f_.report.DoText(text, text, QString(), QString());
    f_.ctl.setEnabled(kManual, false);
    f_.ctl.setVisible(kManual, false);
    f_.bankLocked = true;
}

// Not guarded by OpScope: it only redraws what the list holds, and refreshBanks runs it
// when a lost connection comes back, which can happen inside an operation's activate().
void app::BankView::listClicked()
{
    // Every operation takes its range from the list: once it holds its entries it never
    // stands without one of them.
    if (bankIndex() < 0 && !f_.ctl.value(kCombo).items.isEmpty())
        f_.ctl.setIndex(kCombo, shownBank_);
    showBankSelection();
}

void app::BankView::manualClicked()
{
    const bool checked = f_.ctl.checked(kManual);
    Flasher::OpScope op(f_);
    if (!op.ok) {
        // Leaving manual mode would move the list under a running operation: refused
        // (busy line logged); the box goes back to the mode still in force.
        f_.ctl.setChecked(kManual, !checked);
        return;
    }
    f_.manualMode = checked ? 1 : 0;
    if (checked) {
        f_.ctl.setEnabled(kCombo, true);
        f_.ctl.setText(kLabel5, app::texts::userSelectConfig);
    } else {
        f_.ctl.setEnabled(kCombo, false);
        configToBank(f_.boardConfig);
        refreshBanks();
        f_.ctl.setText(kLabel5, app::texts::configFromBoard);
    }
}

} // namespace zelno::app
