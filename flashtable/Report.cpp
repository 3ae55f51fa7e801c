// The internals report of the chip tables.
#include "app/Flasher.h"

namespace zelno {

QString Flasher::prntTable() const { return QString(); }
void Flasher::bt_intern_Click()
{
    ModalScope modal(*this);
    ui.showInternals();
}

} // namespace zelno
