// Check board...: the board check of `zelno check` as one guarded run in the window's
// frame, a log line per step and the closing line. Nothing is written to the chip.
#include "app/Flasher.h"
#include "banks/Banks.h"
#include "board/BoardConnection.h"
#include "ops/BoardCheck.h"

namespace zelno::inline app {

void Flasher::checkBoard_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    check_comp_mode();
    report.line(app::texts::checkingBoard);
    ControlsHold hold(*this);
    if (!CheckConnection()) {
        report.DoText(app::texts::noLibrary + CRLF + CRLF, app::texts::noLibrary, QString(), QString());
        return;
    }
    ops::CheckInput in;
    io.clearFailure();
    in.driverVersion = io.GetDrvVer();
    in.tables = &tables;
    // The times for the bank selected; none selected: the one the switches select.
    if (const int32_t index = bankSel.bankIndex(); banks::blocksOf(index))
        in.bank = banks::kBanks[size_t(index)];
    in.otherPorts = board::kPorts;
    in.claimPort = [this](int32_t port) { return portLocks.claim(port); };
    in.releasePort = [this](int32_t port) { portLocks.release(port); };
    in.hooks.yield = [this] { yield(); };
    const ops::CheckResult result = ops::checkBoard(link, in);
    for (const ops::CheckStep &step : result.steps)
        report.line(ops::checkLine(step));
    report.closing(ops::checkClosing(result));
}

} // namespace zelno::app
