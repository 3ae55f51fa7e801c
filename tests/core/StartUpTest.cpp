// Start-up: caption, driver start with its shared budget, version check, the board
// search and the report, and the two failure reports.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <string>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

// The complete log of a start-up with the default board. Several tests compare against it, so a
// change in wording shows up in each of them.
const QString kFiveLines = QStringLiteral(
    "Found Zelno Board on LPT (0x378)\r\n"
    "Setup LPT Port ... Done\r\n"
    "Driver Version: V220\r\n"
    "Hardware Revision: V8\r\n"
    "Flash Device : 0x015B - AMD Am29LV800BB\r\n"
    "\r\n");

const QString kReportW = QStringLiteral(
    "Error, wrong Zelno Driver Version\r\n"
    "Please install the Zelno.dll Version 220\r\n"
    "\r\n");

const QString kLocked =
    QStringLiteral("Bank select is only available at hardware revision V8 or higher AND known Flashtype!\r\n");

// Builds the text from the rig's current programFolder, so a test that changes the folder must do
// so before calling this. The backslash before "contains" is fixed, while the folder itself is
// converted to native separators.
QString reportF(const Rig &r)
{
    return QStringLiteral("Error, can't initialize the LPT Port Driver, please make sure that the folder\r\n") +
           QDir::toNativeSeparators(r.f->programFolder) + QStringLiteral("\\ contains Zelno.vxd, Zelno.sys and Zelno.dll\r\n\r\n");
}

// The library table holds plain function pointers, which cannot carry any state of their own, so
// the recorded arguments are kept in globals.
std::string gInstallPath;
int32_t gInstallFlag = -1;
int16_t ZELNO_CALL recordInstall(const char *path, int32_t flag)
{
    gInstallPath = path;
    gInstallFlag = flag;
    // Passing the call on keeps the driver start working and lets the board's trace count it.
    return zelnosim::board().InstallZelnoDriver(path, flag);
}

ZelnoApi recordingApi()
{
    // Clears what an earlier test recorded. The flag starts at -1, so the expected 0 can only come
    // from a real call.
    gInstallPath.clear();
    gInstallFlag = -1;
    ZelnoApi api = zelnosim::api();
    api.InstallZelnoDriver = recordInstall;
    return api;
}

// Counts calls in the board's trace, so tracing has to be switched on before the action that is
// being measured.
long countCalls(const zelnosim::Board &b, Call::Fn fn)
{
    const auto &t = b.trace();
    return long(std::count_if(t.begin(), t.end(), [fn](const Call &c) { return c.fn == fn; }));
}

constexpr Ctl kOperationButtons[] = {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify};

} // namespace

TEST(StartUp, CaptionIsUnscrambled)
{
    const QString caption = unscrambleCaption();
    EXPECT_EQ(caption, QStringLiteral("Zelno Flasher V1.4 (c)2003"));
    EXPECT_EQ(caption.size(), 26);
}

TEST(StartUp, BoardOn378WritesTheFiveLines)
{
    Rig r;
    // Has to be in place before startUp(), which is where the install call happens.
    r.f->io.setApi(recordingApi());
    r.board.setTracing(true);
    r.startUp();
    EXPECT_EQ(r.log(), kFiveLines);
    EXPECT_EQ(r.status(), QStringLiteral("Found Zelno Board on LPT (0x378)\r\nSetup LPT Port ... Done"));
    EXPECT_EQ(r.f->ctl.text(Ctl::Form1), QStringLiteral("Zelno Flasher V1.4 (c)2003"));
    EXPECT_EQ(r.f->captionText, QStringLiteral("Zelno Flasher V1.4 (c)2003"));
    // Native separators throughout: a driver installer on Windows may refuse a '/'.
    EXPECT_EQ(QString::fromStdString(gInstallPath), QDir::toNativeSeparators(r.f->programFolder + QStringLiteral("/Zelno.sys")));
    EXPECT_EQ(gInstallFlag, 0);
    EXPECT_EQ(countCalls(r.board, Call::Install), 1);
    EXPECT_EQ(countCalls(r.board, Call::Init), 1);
    EXPECT_EQ(countCalls(r.board, Call::DrvVer), 2);
    // The port set-up goes to the port the board answered on, once.
    const auto &t = r.board.trace();
    auto firstConfig = std::find_if(t.begin(), t.end(), [](const Call &c) { return c.fn == Call::GetConfig; });
    auto portVal = std::find_if(t.begin(), t.end(), [](const Call &c) { return c.fn == Call::SetPortVal; });
    // The iterator is dereferenced below, so the test must stop here if no such call was traced.
    ASSERT_NE(portVal, t.end());
    // The configuration must be read before the port is set up. If it had not been read at all,
    // firstConfig would be the end of the trace and the difference negative, so that case fails as
    // well.
    EXPECT_GT(portVal - firstConfig, 0);
    EXPECT_EQ(portVal->port, 0x378);
    EXPECT_EQ(portVal->a, 0xFF);
    EXPECT_EQ(portVal->b, 1);
    EXPECT_EQ(countCalls(r.board, Call::SetPortVal), 1);

    EXPECT_TRUE(r.f->connected);
    EXPECT_EQ(r.f->flashID, 0x015B);
    EXPECT_FALSE(r.f->bankLocked);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), 0);
    for (Ctl n : kOperationButtons)
        EXPECT_TRUE(r.f->ctl.enabled(n)) << n;
    EXPECT_TRUE(r.f->ctl.enabled(Ctl::TimerSwitch));
    // Identifying the chip needs flash access, which must be off again when start-up is over.
    EXPECT_FALSE(r.board.flashAccess());
}

TEST(StartUp, BoardOn278WithSwitchesAndCompatibilityMode)
{
    zelnosim::Settings s;
    s.port = 0x278;
    // 0x0D is binary 1101: bit 3 gives revision 8 and the low three bits give configuration 5,
    // which stands for list entry 4.
    s.hwValue = 0x0D;   // configuration 5: block 2
    Rig r(s);
    r.board.setTracing(true);
    r.f->ctl.setChecked(Ctl::compmode, true);
    // Start-up takes the board's configuration even with the override on.
    r.f->ctl.setChecked(Ctl::en_switches, true);
    r.startUp();
    EXPECT_TRUE(r.log().startsWith(QStringLiteral("Found Zelno Board on LPT (0x278)\r\n")));
    EXPECT_EQ(r.f->boardConfig, 5);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), 4);
    for (const Call &c : r.board.trace()) {
        if (c.fn == Call::SetPortVal)
            EXPECT_EQ(c.port, 0x278);
        // Compares the order of the enumerators, so it covers the calls declared from GetConfig to
        // GetDat. A new library call declared outside that range would not be checked for the
        // compatibility flag.
        if (c.fn >= Call::GetConfig && c.fn <= Call::GetDat)
            EXPECT_EQ(c.cm, 1);
    }
}

// A wrong version ends start-up before the board search, but unlike a failed driver start it
// leaves the controls usable, so a later operation can still connect.
TEST(StartUp, WrongDriverVersionReportsW)
{
    zelnosim::Settings s;
    s.driverVersion = 219;
    Rig r(s);
    r.board.setTracing(true);
    // Sampled at each yield and combined with "and", so a single moment with an enabled button is
    // enough to turn it false for good.
    bool buttonsOffDuringDriverStart = true;
    r.ui.onYield = [&] {
        for (Ctl n : kOperationButtons)
            buttonsOffDuringDriverStart = buttonsOffDuringDriverStart && !r.f->ctl.enabled(n);
    };
    r.startUp();
    // With no yields the flag above would stay true without having been checked even once.
    EXPECT_GT(r.ui.yields, 0);
    EXPECT_TRUE(buttonsOffDuringDriverStart);
    EXPECT_EQ(r.log(), kReportW);
    EXPECT_EQ(r.status(), kReportW);
    EXPECT_EQ(r.fileLine(), QStringLiteral("no File loaded"));
    EXPECT_EQ(r.crcLine(), QStringLiteral("no CRC"));
    EXPECT_FALSE(r.f->connected);
    EXPECT_EQ(countCalls(r.board, Call::GetConfig), 0);
    // The controls are back as the window created them.
    for (Ctl n : kOperationButtons)
        EXPECT_TRUE(r.f->ctl.enabled(n)) << n;
    for (Ctl n : {Ctl::clBuffer, Ctl::CheckManual, Ctl::open, Ctl::save, Ctl::compmode})
        EXPECT_TRUE(r.f->ctl.enabled(n)) << n;
    // The watchdog timer stays off because no connection was made.
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::TimerSwitch));
    // A later operation still finds the board.
    r.ui.onYield = nullptr;
    // The readout connects by itself, although start-up gave up earlier.
    EXPECT_EQ(r.f->readFlashID(), 0x015B);
    EXPECT_TRUE(r.f->connected);
}

// Installing and initialising draw on one budget of five attempts. An install that works at once
// leaves four for initialising, and one failed install leaves three. That is why three failing
// initialise calls are survived in the second case but not in the last.
TEST(StartUp, DriverAttemptsShareOneBudget)
{
    struct Case {
        const char *name;
        bool installMissingFirst;
        int initFailures;
        long installCalls, initCalls;
        bool started;
    };
    const Case cases[] = {
        {"first try", false, 0, 1, 1, true},
        {"last initialise works", false, 3, 1, 4, true},
        {"initialise never works", false, 100, 1, 4, false},
        {"install retried, then initialise works", true, 2, 1, 3, true},
        {"install retried, three initialise fail", true, 3, 1, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelnosim::Settings s;
        s.initFailures = c.initFailures;
        Rig r(s);
        r.board.setTracing(true);
        if (c.installMissingFirst) {
            ZelnoApi api = zelnosim::api();
            // A call to a missing function does not reach the board, so the failed install is
            // absent from the trace and installCalls stays at 1.
            api.InstallZelnoDriver = nullptr;
            r.f->io.setApi(api);
            // The library gets its install function after the first attempt.
            r.ui.onYield = [&r] {
                // Yields 1 and 2 come before the first attempt and yield 3 follows it, so the
                // function appears just in time for the second attempt.
                if (r.ui.yields == 3)
                    r.f->io.setApi(zelnosim::api());
            };
        }
        r.startUp();
        EXPECT_EQ(countCalls(r.board, Call::Install), c.installCalls);
        EXPECT_EQ(countCalls(r.board, Call::Init), c.initCalls);
        if (c.started) {
            EXPECT_EQ(r.log(), kFiveLines);
        } else {
            EXPECT_EQ(r.log(), reportF(r));
            EXPECT_EQ(countCalls(r.board, Call::DrvVer), 0);
            // Two yields before and two after every attempt.
            EXPECT_EQ(r.ui.yields, 5 * 4);
        }
    }
}

// With no library at all, the install attempts use up the budget. The log gets the loader's reason
// as an additional line, while the status text holds the report alone.
TEST(StartUp, MissingLibraryReportsF)
{
    Rig r;
    QTemporaryDir empty;
    r.f->programFolder = empty.path();
    r.f->io.load(empty.path());
    r.startUp();
    // The report, then the loader's reason.
    ASSERT_TRUE(r.f->io.failureReason().startsWith(QStringLiteral("Board library: cannot load ")));
    EXPECT_EQ(r.log(), reportF(r) + r.f->io.failureReason() + QStringLiteral("\r\n"));
    EXPECT_TRUE(r.log().contains(QDir::toNativeSeparators(empty.path()) + QStringLiteral("\\ contains")));
    EXPECT_EQ(r.status(), reportF(r));
    EXPECT_EQ(r.fileLine(), QStringLiteral("no File loaded"));
    EXPECT_EQ(r.crcLine(), QStringLiteral("no CRC"));
    EXPECT_EQ(r.ui.yields, 5 * 4);
    // With no usable driver the controls stay off, open and save included.
    for (Ctl n : kOperationButtons)
        EXPECT_FALSE(r.f->ctl.enabled(n)) << n;
    for (Ctl n : {Ctl::open, Ctl::save, Ctl::clBuffer, Ctl::CheckManual, Ctl::compmode,
                  Ctl::ComboBank, Ctl::TimerSwitch})
        EXPECT_FALSE(r.f->ctl.enabled(n)) << n;
    EXPECT_FALSE(r.f->connected);
}

// The driver starts normally here and a later call fails. The outcome is the same report and the
// same locked controls, followed by the name of the function that could not be called.
TEST(StartUp, FailingCallAfterDriverStartReportsF)
{
    Rig r;
    ZelnoApi api = zelnosim::api();
    api.GetHWVer = nullptr;
    r.f->io.setApi(api);
    r.startUp();
    EXPECT_EQ(r.log(), reportF(r) + QStringLiteral("Board library: no function GetHWVer\r\n"));
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::read));
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::open));
}

namespace {
// Returns without touching the output value, so the test can see what was in it before the call.
int16_t ZELNO_CALL hwVerLeavesValue(int16_t, int32_t *, uint8_t) { return 0; }
} // namespace

// GetHWVer fills the record's hwRaw itself: a library that leaves it alone leaves the
// value of the last echo read (8) there, which reads as revision 8, configuration 0.
TEST(StartUp, HardwareValueIsReadIntoTheRecord)
{
    Rig r;
    ZelnoApi api = zelnosim::api();
    api.GetHWVer = hwVerLeavesValue;
    r.f->io.setApi(api);
    r.startUp();
    EXPECT_EQ(r.f->hwRaw, 8);
    EXPECT_EQ(r.f->hwRevision, 8);
    EXPECT_EQ(r.f->boardConfig, 0);
    EXPECT_TRUE(r.log().contains(QStringLiteral("Hardware Revision: V8\r\n"))) << r.log().toStdString();
    EXPECT_FALSE(r.f->bankLocked);
    // Configuration 0 selects list entry 1, the first half of the chip.
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), 1);
}

// Either condition alone locks the list: 0x07 has bit 3 clear and is read as revision 7 with a
// known chip, while 0x0A is revision 8 but the device code matches no table entry. The whole chip
// stays selected and reading stays possible.
TEST(StartUp, OldBoardOrUnknownChipLocksTheBanks)
{
    struct Case { int32_t hw; uint8_t device; QString lines; };
    const Case cases[] = {
        {0x07, 0x5B, QStringLiteral("Hardware Revision: V7\r\nFlash Device : 0x015B - AMD Am29LV800BB\r\n\r\n")},
        {0x0A, 0xFF, QStringLiteral("Hardware Revision: V8\r\nFlash Device : 0xFFFF\r\n\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hw);
        zelnosim::Settings s;
        s.hwValue = c.hw;
        s.device = c.device;
        Rig r(s);
        r.startUp();
        EXPECT_TRUE(r.log().endsWith(c.lines + kLocked)) << r.log().toStdString();
        EXPECT_TRUE(r.f->bankLocked);
        EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), 0);
        EXPECT_FALSE(r.f->ctl.enabled(Ctl::ComboBank));
        EXPECT_FALSE(r.f->ctl.visible(Ctl::CheckManual));
        EXPECT_TRUE(r.f->ctl.enabled(Ctl::read));
    }
}

// The board answers only after 30 calls. The waiting connection writes its own short report first,
// and the normal five lines follow once start-up continues.
TEST(StartUp, BoardPluggedInLaterGetsBothReports)
{
    zelnosim::Settings s;
    s.plugInAfterCalls = 30;
    Rig r(s);
    r.startUp();
    EXPECT_EQ(r.log(), QStringLiteral("No connection!! Try connect to Zelno .... connection established!\r\n"
                                      "Hardware Revision: V8\r\n"
                                      "Flash Device : 0x015B - AMD Am29LV800BB\r\n") +
                           kFiveLines);
    EXPECT_TRUE(r.f->connected);
    EXPECT_FALSE(r.f->bankLocked);
}

TEST(StartUp, ClicksAndTicksInsideYieldsDoNotGarbleTheReport)
{
    Rig r;
    const QString click = QStringLiteral("click\r\n");
    // Plays the part of other handlers that run whenever start-up yields. They overwrite the
    // shared scratch texts, so start-up must not rely on those keeping their contents across a
    // yield.
    r.ui.onYield = [&] {
        // Another handler writes the scratch texts and the log ...
        r.f->logText = QStringLiteral("scratch");
        r.f->statusText = QStringLiteral("scratch");
        r.f->DoText(click, QString(), QString(), QString());
        // ... and the watchdog ticks as soon as its timer runs.
        if (r.f->ctl.enabled(Ctl::TimerSwitch))
            r.f->TimerSwitch_Timer();
    };
    r.startUp();
    // The five lines must appear as one unbroken block, with no click line in between.
    EXPECT_TRUE(r.log().contains(kFiveLines));
    QString rest = r.log();
    // With the click lines taken out, the log has to be exactly the report, so a line added by a
    // watchdog tick would be noticed.
    rest.replace(click, QString());
    EXPECT_EQ(rest, kFiveLines);
    EXPECT_EQ(r.status(), QStringLiteral("Found Zelno Board on LPT (0x378)\r\nSetup LPT Port ... Done"));
    EXPECT_EQ(r.f->flashID, 0x015B);
    // A tick in the middle of start-up must not leave flash access switched on.
    EXPECT_FALSE(r.board.flashAccess());
}
