// Chip erase and bank erase sector by sector.
#include "app/Flasher.h"

namespace zelno {

void Flasher::erase_Click() {}
void Flasher::eraseX() {}
void Flasher::eraseChipX() {}
int32_t Flasher::eraseSectorsX(int32_t) { return 0; }
QString Flasher::formatSeconds(double seconds) { return QString::number(seconds); }

} // namespace zelno
