// Start-up: defaults, caption, driver start, the board search and the first report.
#include "app/BoardContact.h"
#include "app/Flasher.h"
#include "banks/Banks.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace zelno::inline app {

namespace {

// The caption, each code combined with key = kCaptionKey + position (from 1).
constexpr int kCaptionKey = 0x4B;
constexpr std::array<uint8_t, 26> kCaptionCodes = {
    0x16, 0x28, 0x22, 0x21, 0x3F, 0x71, 0x14, 0x3F, 0x35, 0x26, 0x3E, 0x32, 0x2A,
    0x79, 0x0C, 0x6A, 0x72, 0x69, 0x7E, 0x77, 0x03, 0x48, 0x50, 0x53, 0x54, 0x56};


// The controls set_controls_enabled handles.
constexpr Ctl kGuardedControls[] = {Ctl::clBuffer, Ctl::CheckManual, Ctl::ComboBank, Ctl::blankcheck, Ctl::erase,
                                        Ctl::program,  Ctl::read,        Ctl::verify,    Ctl::TimerSwitch};

} // namespace

QString unscrambleCaption()
{
    QString caption;
    caption.reserve(int(kCaptionCodes.size()));
    for (size_t i = 0; i < kCaptionCodes.size(); ++i) {
        const int p = int(i) + 1;
        caption += QChar(char16_t((kCaptionCodes[i] ^ (kCaptionKey + p)) & 0xFF));
    }
    return caption;
}

void BoardContact::startUp()
{
    // 1, 2, 3, 4.
    f_.init_tables();
    f_.captionText = unscrambleCaption();
    f_.setCaption(f_.captionText);
    f_.check_comp_mode();
    f_.debug_it(false);
    // 5 to 8.
    if (!startDriver())
        return;
    // From the search to the report a watchdog tick must not come in between (it would
    // switch flash access off in the middle of the identification).
    Flasher::SearchScope search(f_);
    // 10, 9, 11.
    if (!findBoard())
        return;
    // 12 to 16.
    reportBoard();
}

bool BoardContact::startDriver()
{
    // 5. The operation controls stay off while the library may not be ready yet; the
    // wrong-version report gives them back as they were.
    std::vector<std::pair<Ctl, bool>> before;
    for (Ctl name : kGuardedControls)
        before.emplace_back(name, f_.ctl.enabled(name));
    f_.set_controls_enabled(false);

    // 6 to 8. Each attempt of install and initialise uses the shared budget and yields
    // twice before and after its call; a call that cannot be made counts as failed.
    ops::DriverHooks hooks;
    hooks.aroundCall = [this] {
        f_.yield();
        f_.yield();
    };
    int16_t version = 0;
    switch (ops::startDriver(f_.io, f_.programFolder, hooks, f_.driverResult, version)) {
    case ops::DriverStart::Started:
        return true;
    case ops::DriverStart::WrongVersion:
        reportW();
        for (const auto &[name, enabled] : before)
            f_.ctl.setEnabled(name, enabled);
        return false;
    default:
        reportF();
        return false;
    }
}

bool BoardContact::findBoard()
{
    // 10. Wait for the board.
    if (!checkConnection()) {
        reportF();
        return false;
    }
    // 9. and 11. The port set-up goes to the port the board has just answered on, never
    // to a port that was not looked at; then the hardware value, its revision, the switches.
    const std::optional<int32_t> switches = takeFacts(true, &f_.driverResult);
    if (!switches) {
        reportF();
        return false;
    }
    f_.boardConfig = *switches;
    return true;
}

void BoardContact::reportBoard()
{
    const int32_t revision = f_.hwRevision;
    // 12.
    QString text = app::texts::foundBoard(f_.io.lptBase);
    f_.logText = text;
    f_.report.status(text);
    // 13.
    const int16_t versionAgain = f_.io.GetDrvVer();
    if (failedReportF())
        return;
    text += CRLF + app::texts::driverVersion(versionAgain) + app::texts::hardwareRevision(revision);
    // 14. and 15.
    const int32_t id = identifyAndReport(text, CRLF + CRLF, true);
    if (id == kIdentifyFailed) {
        reportF();
        return;
    }
    // 16.
    if (!banks::switchesSelectBank(f_.hwRevision, id != -1)) {
        f_.bankSel.lock_bank_select();
    } else {
        f_.bankSel.configToBank(f_.boardConfig);
        f_.bankSel.refreshBanks();
    }
}

bool BoardContact::failedReportF()
{
    if (!f_.io.callFailed())
        return false;
    reportF();
    return true;
}

void BoardContact::reportF()
{
    // The driver is not there, or a call failed once it was.
    const QString text = app::texts::noDriver(f_.programFolder);
    f_.logText = text;
    f_.report.DoText(text, text, app::texts::noFile, app::texts::noCrcShort);
    // Why the library failed, after the report: the report names no cause.
    if (const QString why = f_.io.failureReason(); !why.isEmpty()) {
        f_.report.append(why + CRLF);
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    }
    f_.set_controls_enabled(false);
    for (Ctl name : {Ctl::open, Ctl::save, Ctl::clBuffer, Ctl::CheckManual, Ctl::compmode})
        f_.ctl.setEnabled(name, false);
}

void BoardContact::reportW()
{
    const QString &text = app::texts::wrongDriver;
    f_.logText = text;
    f_.report.DoText(text, text, app::texts::noFile, app::texts::noCrcShort);
}

} // namespace zelno::app
