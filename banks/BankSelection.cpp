// Bank selection: configuration to list entry, manual mode, the lock.
#include "app/Flasher.h"

namespace zelno {

void Flasher::configToBank(int32_t) {}
void Flasher::refreshBanks() {}
void Flasher::showBankSelection() {}
void Flasher::showSwitchTable() {}
void Flasher::lock_bank_select() {}
void Flasher::ComboBank_Click() {}
void Flasher::CheckManual_Click() {}

} // namespace zelno
