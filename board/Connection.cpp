// Finding the board on the parallel port, flash access on and off, the watchdog.
#include "app/Flasher.h"

namespace zelno {

// Placeholder: takes the default port without a search.
bool Flasher::CheckConnection()
{
    io.lptBase = 0x378;
    connected = true;
    set_controls_enabled(true);
    return true;
}

bool Flasher::activate(bool status)
{
    if (status) {
        if (!CheckConnection())
            return false;
        io.SetNibble(int16_t(io.lptBase), 8, 11, compMode);
    } else {
        io.SetNibble(int16_t(io.lptBase), 8, 0, compMode);
    }
    return true;
}

int32_t Flasher::hwRevisionOf(int32_t raw) const
{
    return (raw & 8) ? 8 : (raw & 7);
}

int32_t Flasher::configOf(int32_t raw) const
{
    return hwRevision == 8 ? (raw & 7) : 2;
}

void Flasher::TimerSwitch_Timer() {}

} // namespace zelno
