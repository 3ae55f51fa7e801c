// Read the selected bank into the buffer; verify it against the buffer.
#include "app/Flasher.h"

namespace zelno {

void Flasher::read_Click() {}
void Flasher::readX() {}
void Flasher::verify_Click() {}
void Flasher::verifyX() {}

} // namespace zelno
