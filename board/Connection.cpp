// Finding the board on the parallel port, flash access on and off, the watchdog.
#include "app/Flasher.h"

#include <cmath>

namespace zelno {

namespace {

const QString kPicture1 = QStringLiteral("Picture1");
const QString kPicture2 = QStringLiteral("Picture2");
const QString kWarning = QStringLiteral("l_fort");
const QString kSwitches = QStringLiteral("en_switches");
const QString kTimerSwitch = QStringLiteral("TimerSwitch");
const QString kAutoUpdate = QStringLiteral("Label21");

// 0x3BC is left out: a board there was never made, and probing it would cost every
// waiting pass nine more calls on a port that may belong to another device.
constexpr int32_t kPorts[] = {0x378, 0x278};

// Pause between the passes of a wait: the window stays live without a core spinning.
constexpr double kWaitSlice = 0.02;

} // namespace

// The board answers when every nibble written with selector 8 comes back from GetConfig.
static bool echoAnswers(Flasher &f)
{
    const int16_t port = int16_t(f.io.lptBase);
    for (int32_t n : {1, 2, 4, 8}) {
        f.io.SetNibble(port, 8, uint8_t(n), f.compMode);
        f.io.GetConfig(port, &f.hwRaw, f.compMode);
        if (f.hwRaw != n)
            return false;
    }
    return true;
}

bool Flasher::CheckConnection()
{
    SearchScope search(*this);
    // A call that cannot be made (no library, or after shut-down) would make the search
    // wait for ever: that is handed back to the caller instead.
    io.clearFailure();
    bool firstPass = true;
    bool messagePending = true;
    bool echoFailureSeen = false;

    for (;;) {
        if (!firstPass && messagePending) {
            const QString text = QStringLiteral("No connection!! Try connect to Zelno ....");
            logText = text;
            DoText(text, QString(), QString(), QString());
            ctl.setVisible(kWarning, true);
            messagePending = false;
        }

        bool answered = false;
        for (int32_t port : kPorts) {
            io.lptBase = port;
            io.GetConfig(int16_t(port), &hwRaw, compMode);
            const bool echo = echoAnswers(*this);
            if (io.callFailed())
                return false;
            if (!echo) {
                echoFailureSeen = true;
                continue;
            }
            if (!echoFailureSeen) {
                answered = true;
                break;
            }
            // Something failed earlier in this call: the board has to keep answering for
            // five seconds before it counts as there.
            const double start = std::round(clock.now());
            bool stable = true;
            while (clock.now() - start < 5.0) {
                io.GetConfig(int16_t(port), &hwRaw, compMode);
                const bool again = echoAnswers(*this);
                if (io.callFailed())
                    return false;
                if (!again) {
                    stable = false;
                    break;
                }
                yield();
                clock.sleep(kWaitSlice);
            }
            if (stable) {
                answered = true;
                break;
            }
        }
        if (answered)
            break;

        connected = false;
        ctl.setVisible(kPicture1, false);
        ctl.setVisible(kPicture2, true);
        set_controls_enabled(false);
        const double start = std::round(clock.now());
        while (clock.now() - start < 2.0) {
            yield();
            clock.sleep(kWaitSlice);
        }
        ctl.setVisible(kWarning, !ctl.visible(kWarning));
        ui.repaint();
        yield();
        firstPass = false;
    }

    ctl.setVisible(kPicture2, false);
    ctl.setVisible(kPicture1, true);
    ctl.setVisible(kWarning, false);
    io.GetHWVer(int16_t(io.lptBase), &hwRaw, compMode);
    if (io.callFailed())
        return false;
    hwRevision = hwRevisionOf(hwRaw);
    if (!ctl.checked(kSwitches))
        boardConfig = configOf(hwRaw);

    if (!firstPass) {
        DoText(QStringLiteral(" connection established!") + CRLF, QString(), QString(), QString());
        QString text = QStringLiteral("Hardware Revision: V") + QString::number(hwRevision) + CRLF;
        int32_t id = -1;
        {
            // The identification and its report as one operation (see IdentScope).
            IdentScope ident(*this);
            id = readFlashID();
            text += QStringLiteral("Flash Device : 0x") + hexN(id, 4);
            if (id != -1 && flashType >= 0 && flashType < flashNames.size())
                text += QStringLiteral(" - ") + flashNames.at(flashType);
            logText = text;
            DoText(text + CRLF, QString(), QString(), QString());
        }
        if (hwRevision < 8 || id == -1) {
            lock_bank_select();
        } else {
            ctl.setVisible(QStringLiteral("CheckManual"), true);
            ctl.setEnabled(QStringLiteral("CheckManual"), true);
            if (!ctl.checked(kSwitches))
                configToBank(boardConfig);
            refreshBanks();
        }
    }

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
        if (chipNeedsReset_) {
            // The board went away in the middle of a command: the chip may still sit in
            // unlock bypass or half a sequence, so the first run after it starts clean.
            chipNeedsReset_ = false;
            bypassExit();
            resetCommand();
        }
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

void Flasher::TimerSwitch_Timer()
{
    // A tick that arrives inside another handler's yield would switch flash access off
    // under it (or start a second search): it is left out.
    if (operationRunning() || searching() || modalOpen())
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

} // namespace zelno
