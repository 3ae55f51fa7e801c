// Loading and saving image files.
#include "app/Flasher.h"

namespace zelno {

QString Flasher::askOpenFileName() { return QStringLiteral("false"); }
void Flasher::open_Click() {}
QString Flasher::askSaveFileName() { return QStringLiteral("false"); }
void Flasher::save_Click() {}

} // namespace zelno
