// The bank map: box states and colours, marker lines.
#include "app/Flasher.h"

namespace zelno {

void Flasher::paintBankBoxes() {}
void Flasher::clearBankMarks() {}
void Flasher::markBankAll() {}
void Flasher::markBank12() {}
void Flasher::markBank34() {}
void Flasher::markBank1() {}
void Flasher::markBank2() {}
void Flasher::markBank3() {}
void Flasher::markBank4() {}

} // namespace zelno
