// The window's side of finding the board: the waiting display, the report when a lost
// board answers again, flash access on and off, the watchdog.
#include "app/Flasher.h"
#include "banks/Banks.h"

#include <cmath>

namespace zelno::inline app {

namespace {

constexpr Ctl kPicture1 = Ctl::Picture1;
constexpr Ctl kPicture2 = Ctl::Picture2;
constexpr Ctl kWarning = Ctl::l_fort;
constexpr Ctl kSwitches = Ctl::en_switches;
constexpr Ctl kTimerSwitch = Ctl::TimerSwitch;
constexpr Ctl kAutoUpdate = Ctl::Label21;

constexpr double kPassPause = 2.0;

} // namespace

void Flasher::connectSearchHooks()
{
    ops::SearchHooks hooks;
    hooks.yield = [this] { yield(); };
    hooks.claimPort = [this](int32_t port) { return portLocks.claim(port); };
    hooks.releasePort = [this](int32_t port) { portLocks.release(port); };
    hooks.waitingMessage = [this] {
        logText = app::texts::noConnection;
        report.append(app::texts::noConnection);
        ctl.setVisible(kWarning, true);
    };
    hooks.notFound = [this] {
        connected = false;
        ctl.setVisible(kPicture1, false);
        ctl.setVisible(kPicture2, true);
        set_controls_enabled(false);
        ui.waitUntil(clock, std::round(clock.now()) + kPassPause);
        ctl.setVisible(kWarning, !ctl.visible(kWarning));
        ui.repaint();
        yield();
    };
    link.setSearchHooks(hooks);
}

bool Flasher::CheckConnection()
{
    SearchScope search(*this);
    if (link.search(-1.0, hwRaw) != board::Connection::Found::Yes)
        return false;

    ctl.setVisible(kPicture2, false);
    ctl.setVisible(kPicture1, true);
    ctl.setVisible(kWarning, false);
    ops::BoardFacts facts{hwRaw};
    const bool read = link.afterSearch(false, facts) == ops::AfterSearch::Ready;
    hwRaw = facts.raw;
    if (!read)
        return false;
    hwRevision = facts.revision;
    // Switches set by hand stay as the user set them.
    if (!ctl.checked(kSwitches))
        boardConfig = facts.switches;
    if (connection.waited())
        reportReconnection();
    connected = true;
    set_controls_enabled(true);
    return true;
}

void Flasher::reportReconnection()
{
    report.append(app::texts::connectionEstablished + CRLF);
    QString text = app::texts::hardwareRevision(hwRevision);
    const int32_t id = identifyAndReport(std::move(text), CRLF, false);
    if (!banks::switchesSelectBank(hwRevision, id != -1)) {
        bankSel.lock_bank_select();
    } else {
        ctl.setVisible(Ctl::CheckManual, true);
        ctl.setEnabled(Ctl::CheckManual, true);
        if (!ctl.checked(kSwitches))
            bankSel.configToBank(boardConfig);
        bankSel.refreshBanks();
    }
}

int32_t Flasher::identifyAndReport(QString text, const QString &ending, bool stopOnFailedCall)
{
    // The identification and its report as one operation (see IdentScope).
    IdentScope ident(*this);
    const int32_t id = readFlashID();
    if (stopOnFailedCall && io.callFailed())
        return kIdentifyFailed;
    text += app::texts::flashDevice(id);
    if (id != -1 && flashType >= 0 && flashType < tables.flashNames.size())
        text += app::texts::flashDeviceName(tables.flashNames.at(flashType));
    logText = text;
    report.append(text + ending);
    return id;
}

bool Flasher::activate(bool status)
{
    if (status) {
        if (!CheckConnection())
            return false;
        link.accessOn();
    } else {
        link.accessOff();
    }
    return true;
}

void Flasher::TimerSwitch_Timer()
{
    // A tick that arrives inside another handler's yield would switch flash access off
    // under it (or start a second search): it is left out.
    if (guard.operationRunning() || guard.searching() || guard.modalOpen())
        return;
    if (ctl.checked(kSwitches)) {
        ctl.setVisible(kAutoUpdate, false);
        return;
    }
    ctl.setEnabled(kTimerSwitch, false);
    // Without the library there is nothing to watch: the timer stays off.
    if (!activate(true))
        return;
    if (debugShown)
        ctl.setVisible(kAutoUpdate, !ctl.visible(kAutoUpdate));
    activate(false);
    ctl.setEnabled(kTimerSwitch, true);
}

} // namespace zelno::app
