// Zelno.ini: further chips and sector layouts.
#include "app/Flasher.h"

namespace zelno {

void Flasher::loadFlashTable() {}

} // namespace zelno
