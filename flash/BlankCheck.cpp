// Blank check of the selected bank.
#include "app/Flasher.h"

namespace zelno {

void Flasher::blankcheck_Click() {}
void Flasher::blankcheckX() {}

} // namespace zelno
