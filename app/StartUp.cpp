// Start-up: defaults, caption, driver start, the board search and the first report.
#include "app/Flasher.h"

namespace zelno {

// Placeholder until the start-up sequence lands.
void Flasher::startUp()
{
    init_tables();
    check_comp_mode();
}

QString Flasher::unscrambleCaption()
{
    return QStringLiteral("Zelno Flasher");
}

} // namespace zelno
