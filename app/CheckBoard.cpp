// Check board...: the board check of `zelno check` as one guarded run in the window's
// frame, a log line per step and the closing line. Nothing is written to the chip.
#include "app/Flasher.h"
#include "app/Runs.h"
#include "banks/Banks.h"
#include "board/BoardConnection.h"
#include "ops/BoardCheck.h"

namespace zelno::inline app {

void Runs::checkBoard_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    f_.check_comp_mode();
    f_.report.line(app::texts::checkingBoard);
    Flasher::ControlsHold hold(f_);
    if (!f_.CheckConnection()) {
        f_.reportNoLibrary();
        return;
    }
    ops::CheckInput in;
    f_.io.clearFailure();
    in.driverVersion = f_.io.GetDrvVer();
    in.tables = &f_.tables;
    // The times for the bank selected; none selected: the one the switches select.
    if (const int32_t index = f_.bankSel.bankIndex(); banks::blocksOf(index))
        in.bank = banks::kBanks[size_t(index)];
    in.otherPorts = board::kPorts;
    in.claimPort = [this](int32_t port) { return f_.portLocks.claim(port); };
    in.releasePort = [this](int32_t port) { f_.portLocks.release(port); };
    in.hooks.yield = [this] { f_.yield(); };
    const ops::CheckResult result = ops::checkBoard(f_.link, in);
    for (const ops::CheckStep &step : result.steps)
        f_.report.line(ops::checkLine(step));
    f_.report.closing(ops::checkClosing(result));
}

} // namespace zelno::app
