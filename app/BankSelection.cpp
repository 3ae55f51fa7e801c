// Bank selection: configuration to list entry, manual mode, the lock.
#include "app/Flasher.h"
#include "banks/Banks.h"

namespace zelno::inline app {

namespace {

constexpr Ctl kCombo = Ctl::ComboBank;
constexpr Ctl kManual = Ctl::CheckManual;
constexpr Ctl kLabel5 = Ctl::Label5;

// A switch's caption in the switch table; "XX" where it does not matter.
QString switchText(int32_t entry, int sw)
{
    const std::optional<bool> open = banks::switchFor(entry, sw);
    return QString::fromLatin1(!open ? "XX" : *open ? "open" : "close");
}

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
    for (int sw = 1; sw <= banks::kSwitches; ++sw)
        f_.ctl.setText(nth(Ctl::t_sw1, sw - 1), switchText(i, sw));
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
