// The window's side of finding the board: the waiting display, the report when a lost
// board answers again, flash access on and off, the watchdog.
#include "app/BoardContact.h"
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

void BoardContact::connectSearchHooks()
{
    ops::SearchHooks hooks;
    hooks.yield = [this] { f_.yield(); };
    hooks.claimPort = [this](int32_t port) { return f_.portLocks.claim(port); };
    hooks.releasePort = [this](int32_t port) { f_.portLocks.release(port); };
    hooks.waitingMessage = [this] {
        f_.logText = app::texts::noConnection;
        f_.report.append(app::texts::noConnection);
        f_.ctl.setVisible(kWarning, true);
    };
    hooks.notFound = [this] {
        f_.connected = false;
        f_.ctl.setVisible(kPicture1, false);
        f_.ctl.setVisible(kPicture2, true);
        f_.set_controls_enabled(false);
        f_.ui.waitUntil(f_.clock, std::round(f_.clock.now()) + kPassPause);
        f_.ctl.setVisible(kWarning, !f_.ctl.visible(kWarning));
        f_.ui.repaint();
        f_.yield();
    };
    f_.link.setSearchHooks(hooks);
}

bool BoardContact::checkConnection()
{
    Flasher::SearchScope search(f_);
    if (f_.link.search(-1.0, f_.hwRaw) != board::Connection::Found::Yes)
        return false;

    f_.ctl.setVisible(kPicture2, false);
    f_.ctl.setVisible(kPicture1, true);
    f_.ctl.setVisible(kWarning, false);
    const std::optional<int32_t> switches = takeFacts(false, nullptr);
    if (!switches)
        return false;
    // Switches set by hand stay as the user set them.
    if (!f_.ctl.checked(kSwitches))
        f_.boardConfig = *switches;
    if (f_.connection.waited())
        reportReconnection();
    f_.connected = true;
    f_.set_controls_enabled(true);
    return true;
}

std::optional<int32_t> BoardContact::takeFacts(bool setUpPort, int16_t *portResult)
{
    ops::BoardFacts facts{f_.hwRaw};
    const bool ready = f_.link.afterSearch(setUpPort, facts, portResult) == ops::AfterSearch::Ready;
    f_.hwRaw = facts.raw;
    if (!ready)
        return std::nullopt;
    f_.hwRevision = facts.revision;
    return facts.switches;
}

void BoardContact::reportReconnection()
{
    f_.report.append(app::texts::connectionEstablished + CRLF);
    QString text = app::texts::hardwareRevision(f_.hwRevision);
    const int32_t id = identifyAndReport(std::move(text), CRLF, false);
    if (!banks::switchesSelectBank(f_.hwRevision, id != -1)) {
        f_.bankSel.lock_bank_select();
    } else {
        f_.ctl.setVisible(Ctl::CheckManual, true);
        f_.ctl.setEnabled(Ctl::CheckManual, true);
        if (!f_.ctl.checked(kSwitches))
            f_.bankSel.configToBank(f_.boardConfig);
        f_.bankSel.refreshBanks();
    }
}

int32_t BoardContact::identifyAndReport(QString text, const QString &ending, bool stopOnFailedCall)
{
    // The identification and its report as one operation (see IdentScope).
    Flasher::IdentScope ident(f_);
    const int32_t id = f_.readFlashID();
    if (stopOnFailedCall && f_.io.callFailed())
        return kIdentifyFailed;
    text += app::texts::flashDevice(id);
    if (id != -1 && f_.flashType >= 0 && f_.flashType < f_.tables.flashNames.size())
        text += app::texts::flashDeviceName(f_.tables.flashNames.at(f_.flashType));
    f_.logText = text;
    f_.report.append(text + ending);
    return id;
}

bool BoardContact::activate(bool status)
{
    if (status) {
        if (!checkConnection())
            return false;
        f_.link.accessOn();
    } else {
        f_.link.accessOff();
    }
    return true;
}

void BoardContact::watchdogTicked()
{
    // A tick that arrives inside another handler's yield would switch flash access off
    // under it (or start a second search): it is left out.
    if (f_.guard.operationRunning() || f_.guard.searching() || f_.guard.modalOpen())
        return;
    if (f_.ctl.checked(kSwitches)) {
        f_.ctl.setVisible(kAutoUpdate, false);
        return;
    }
    f_.ctl.setEnabled(kTimerSwitch, false);
    // Without the library there is nothing to watch: the timer stays off.
    if (!activate(true))
        return;
    if (f_.debugShown)
        f_.ctl.setVisible(kAutoUpdate, !f_.ctl.visible(kAutoUpdate));
    activate(false);
    f_.ctl.setEnabled(kTimerSwitch, true);
}

} // namespace zelno::app
