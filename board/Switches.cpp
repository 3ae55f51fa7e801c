// The switches panel: overriding the board's configuration switches by hand.
#include "app/Flasher.h"

namespace zelno {

void Flasher::d_cfg0_Click() {}
void Flasher::d_cfg1_Click() {}
void Flasher::d_cfg2_Click() {}
void Flasher::en_switches_Click() {}
void Flasher::take_switches_Click() {}

} // namespace zelno
