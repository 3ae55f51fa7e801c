// The switches panel: overriding the board's configuration switches by hand.
#include "app/Flasher.h"

namespace zelno::inline app {

namespace {

// A ticked box is a switch that is on, which reads as bit value 0.
void showSwitchValue(Flasher &f, int n)
{
    const bool on = f.ctl.checked(nth(Ctl::d_cfg0, n));
    f.ctl.setText(nth(Ctl::v_cfg0, n), on ? QStringLiteral("0") : QStringLiteral("1"));
}

} // namespace

void Flasher::d_cfg0_Click()
{
    showSwitchValue(*this, 0);
}

void Flasher::d_cfg1_Click()
{
    showSwitchValue(*this, 1);
}

void Flasher::d_cfg2_Click()
{
    showSwitchValue(*this, 2);
}

void Flasher::en_switches_Click()
{
    ctl.setEnabled(Ctl::take_switches, ctl.checked(Ctl::en_switches));
}

void Flasher::take_switches_Click()
{
    if (!ctl.checked(Ctl::en_switches))
        return;
    // Taking moves the bank selection, which a running operation has taken its range from.
    OpScope op(*this);
    if (!op.ok)
        return;
    // CFG0 weighs 4, CFG1 2, CFG2 1; a switch that is on contributes 0.
    int32_t value = 7;
    if (ctl.checked(Ctl::d_cfg0))
        value = 3;
    if (ctl.checked(Ctl::d_cfg1))
        value -= 2;
    if (ctl.checked(Ctl::d_cfg2))
        value -= 1;
    boardConfig = value;
    bankSel.configToBank(value);
    bankSel.refreshBanks();
}

} // namespace zelno::app
