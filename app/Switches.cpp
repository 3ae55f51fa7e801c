// The switches panel: overriding the board's configuration switches by hand.
#include "app/BoardContact.h"
#include "app/Flasher.h"

namespace zelno::inline app {

// A ticked box is a switch that is on, which reads as bit value 0.
void BoardContact::switchClicked(int n)
{
    const bool on = f_.ctl.checked(nth(Ctl::d_cfg0, n));
    f_.ctl.setText(nth(Ctl::v_cfg0, n), on ? QStringLiteral("0") : QStringLiteral("1"));
}

void BoardContact::enableSwitchesClicked()
{
    f_.ctl.setEnabled(Ctl::take_switches, f_.ctl.checked(Ctl::en_switches));
}

void BoardContact::takeSwitchesClicked()
{
    if (!f_.ctl.checked(Ctl::en_switches))
        return;
    // Taking moves the bank selection, which a running operation has taken its range from.
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    // CFG0 weighs 4, CFG1 2, CFG2 1; a switch that is on contributes 0.
    int32_t value = 7;
    if (f_.ctl.checked(Ctl::d_cfg0))
        value = 3;
    if (f_.ctl.checked(Ctl::d_cfg1))
        value -= 2;
    if (f_.ctl.checked(Ctl::d_cfg2))
        value -= 1;
    f_.boardConfig = value;
    f_.bankSel.configToBank(value);
    f_.bankSel.refreshBanks();
}

} // namespace zelno::app
