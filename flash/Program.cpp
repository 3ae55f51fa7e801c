// Programming the selected bank from the buffer in unlock bypass mode.
#include "app/Flasher.h"

namespace zelno {

void Flasher::program_Click() {}
void Flasher::programX() {}

} // namespace zelno
