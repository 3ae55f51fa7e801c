// Finding the board: the echo test on both ports, the five-second stability check, the
// waiting display and report, the hardware value, and the watchdog.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kEstablished = QStringLiteral(
    "No connection!! Try connect to Zelno .... connection established!\r\n"
    "Hardware Revision: V8\r\n"
    "Flash Device : 0x015B - AMD Am29LV800BB\r\n");

// Echo calls of a trace as "port:C" (GetConfig) and "port:n" (SetNibble 8, n).
QStringList echoCalls(const std::vector<Call> &trace)
{
    // The result has the same form as that of pass(), so a recorded search can be compared with an
    // expected one. Calls for the hardware value, flash access and bus traffic are left out.
    QStringList out;
    for (const Call &c : trace) {
        if (c.fn == Call::GetConfig)
            out << hexAll(c.port) + QStringLiteral(":C");
        else if (c.fn == Call::SetNibble && c.a == 8)
            out << hexAll(c.port) + QLatin1Char(':') + QString::number(c.b);
    }
    return out;
}

// Builds the calls expected for one port: a GetConfig, then each test value written and read back,
// ending after the value given as answered. pass("378", 8) has 1 + 4 * 2 = 9 entries, a full echo;
// pass("278", 1) has 3, the picture of a port without a board.
QStringList pass(const char *port, int answered)
{
    QStringList out{QString::fromLatin1(port) + QStringLiteral(":C")};
    for (int n : {1, 2, 4, 8}) {
        out << QString::fromLatin1(port) + QLatin1Char(':') + QString::number(n)
            << QString::fromLatin1(port) + QStringLiteral(":C");
        // Comes after the pair is added, because a wrong echo is noticed only once the value has
        // been read back.
        if (n == answered)
            break;
    }
    return out;
}

// A board whose echo of 8 comes back wrong while gEchoFails8 is set.
bool gEchoFails8 = false;
// Passes the call on to the simulated board and spoils the answer afterwards. The values 1, 2 and
// 4 still echo correctly, so the search gets as far as the last step before it fails.
int16_t ZELNO_CALL getConfigFailing8(int16_t port, int32_t *value, uint8_t cm)
{
    const int16_t r = zelnosim::board().GetConfig(port, value, cm);
    if (gEchoFails8 && *value == 8)
        *value = 0;
    return r;
}

bool visible(Rig &r, Ctl name) { return r.f->ctl.visible(name); }
bool enabled(Rig &r, Ctl name) { return r.f->ctl.enabled(name); }

} // namespace

TEST(Connection, BoardOn378AnswersAtOnce)
{
    Rig r;
    r.initTables();
    r.board.setTracing(true);
    // Zero means that no port has been chosen yet; the search fills in the base address of the
    // port that answered.
    EXPECT_EQ(r.f->io.lptBase, 0);
    EXPECT_TRUE(r.f->CheckConnection());
    EXPECT_EQ(r.f->io.lptBase, 0x378);
    EXPECT_TRUE(r.f->connected);
    // One GetConfig and four echo pairs, then the hardware value: no stability check.
    EXPECT_EQ(echoCalls(r.board.trace()), pass("378", 8));
    // Nine echo calls plus the hardware value. The flash is therefore not identified on this path,
    // which fits the empty log below.
    EXPECT_EQ(r.board.trace().size(), 10u);
    EXPECT_EQ(r.board.trace().back().fn, Call::GetHWVer);
    EXPECT_EQ(r.ui.yields, 0);
    EXPECT_EQ(r.clock.t, 1000.0);
    EXPECT_TRUE(r.log().isEmpty());
    EXPECT_TRUE(visible(r, Ctl::Picture1));
    EXPECT_FALSE(visible(r, Ctl::Picture2));
    EXPECT_FALSE(visible(r, Ctl::l_fort));
    for (Ctl n : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify, Ctl::clBuffer,
                  Ctl::CheckManual, Ctl::TimerSwitch})
        EXPECT_TRUE(enabled(r, n)) << n;
}

TEST(Connection, BoardOn278PassesTheFiveSecondCheck)
{
    // One start rounds down and one rounds up. From 1000.3 the end is 1000 + 5 = 1005, about 4.7 s
    // away; from 1000.6 it is 1001 + 5 = 1006, about 5.4 s away. Hence the limits of 4.5 and 5.5
    // below.
    for (double start : {1000.3, 1000.6}) {
        SCOPED_TRACE(start);
        zelnosim::Settings s;
        s.port = 0x278;
        Rig r(s);
        r.initTables();
        r.clock.t = start;
        r.board.setTracing(true);
        EXPECT_TRUE(r.f->CheckConnection());
        EXPECT_EQ(r.f->io.lptBase, 0x278);
        // Five seconds from the start rounded to the whole second.
        const double took = r.clock.t - start;
        EXPECT_GE(took, 4.5);
        EXPECT_LE(took, 5.5);
        EXPECT_GE(r.clock.t, std::round(start) + 5.0);
        const QStringList calls = echoCalls(r.board.trace());
        // 0x378 is tried first and drops out at the value 1 after three calls, then 0x278 gives a
        // full echo of nine.
        EXPECT_EQ(calls.mid(0, 3), pass("378", 1));
        EXPECT_EQ(calls.mid(3, 9), pass("278", 8));
        // The echo is repeated all the time, with a yield after each round.
        EXPECT_EQ(calls.size() % 9, 3);
        // The calls add up to 3 + 9 + 9 per yield. With 102 yields that is 930; the division by 9
        // drops the failed port's three and gives 103, and taking off the first full echo leaves
        // 102.
        EXPECT_EQ(long(calls.size() / 9 - 1), r.ui.yields);
        EXPECT_GT(r.ui.yields, 100);
        EXPECT_TRUE(r.log().isEmpty());
    }
}

TEST(Connection, BoardPluggedInWhileWaiting)
{
    zelnosim::Settings s;
    s.plugInAfterCalls = 40;   // six calls a failed pass: seven passes fail
    Rig r(s);
    r.initTables();
    double pluggedAt = -1.0;
    QList<bool> warning;
    bool controlsOffWhileWaiting = true;
    bool redWhileWaiting = true;
    r.ui.onYield = [&] {
        // At six calls a pass the count is 36 after the sixth pass and 42 after the seventh.
        // Samples of the waiting display are therefore taken before the seventh pass is over, and
        // the first yield after it sets pluggedAt.
        if (r.board.callCount() <= 40) {
            warning << visible(r, Ctl::l_fort);
            controlsOffWhileWaiting = controlsOffWhileWaiting && !enabled(r, Ctl::read) &&
                                      !enabled(r, Ctl::TimerSwitch) && !r.f->connected;
            redWhileWaiting = redWhileWaiting && visible(r, Ctl::Picture2) && !visible(r, Ctl::Picture1);
        } else if (pluggedAt < 0) {
            pluggedAt = r.clock.t;
        }
    };
    EXPECT_TRUE(r.f->CheckConnection());
    // Compares the complete log, so the waiting message and the report must each appear once,
    // however many passes failed.
    EXPECT_EQ(r.log(), kEstablished);
    EXPECT_TRUE(controlsOffWhileWaiting);
    EXPECT_TRUE(redWhileWaiting);
    // "!" appears after the first failed pass and then blinks.
    ASSERT_FALSE(warning.isEmpty());
    EXPECT_FALSE(warning.first());
    EXPECT_GE(warning.count(true), 1);
    int changes = 0;
    for (int i = 1; i < warning.size(); ++i)
        changes += warning[i] != warning[i - 1];
    // One change would also fit a warning that came on and stayed; the second shows that it went
    // off again.
    EXPECT_GE(changes, 2);
    EXPECT_GE(r.ui.repaints, 3);
    // Three passes of 2 s each, then five seconds of echo before the search returns.
    EXPECT_GE(r.clock.t - pluggedAt, 4.5);
    EXPECT_GE(r.clock.t - 1000.0, 6.0 + 4.5);
    EXPECT_TRUE(r.f->connected);
    EXPECT_TRUE(visible(r, Ctl::Picture1));
    EXPECT_FALSE(visible(r, Ctl::Picture2));
    EXPECT_FALSE(visible(r, Ctl::l_fort));
    EXPECT_TRUE(enabled(r, Ctl::read));
    EXPECT_TRUE(enabled(r, Ctl::CheckManual));
    EXPECT_EQ(r.f->flashID, 0x015B);
    // The report names the flash device, and reading that must not leave flash access switched on.
    EXPECT_FALSE(r.board.flashAccess());
}

TEST(Connection, MismatchDuringTheStabilityCheckStartsOver)
{
    zelnosim::Settings s;
    s.port = 0x278;
    Rig r(s);
    r.initTables();
    int yields = 0;
    bool replugged = false;
    r.ui.onYield = [&] {
        // The check on 0x278 yields more than a hundred times, so the twentieth yield falls well
        // inside it.
        if (++yields == 20)
            r.board.setPort(0);   // gone in the middle of the five seconds
        // The board comes back only after the search has said that it is missing. The test thus
        // forces the way from a broken check into the waiting state, and replugged confirms below
        // that it was taken.
        if (!replugged && r.log().contains(QStringLiteral("No connection"))) {
            r.board.setPort(0x278);
            replugged = true;
        }
    };
    EXPECT_TRUE(r.f->CheckConnection());
    EXPECT_TRUE(replugged);
    EXPECT_EQ(r.log(), kEstablished);
    EXPECT_EQ(r.f->io.lptBase, 0x278);
}

TEST(Connection, EchoFailingOn8TriesBothPortsAgainEachPass)
{
    Rig r;
    ZelnoApi api = zelnosim::api();
    // Replaces one entry in a copy of the simulator's function table, so the other calls still go
    // to the simulated board.
    api.GetConfig = getConfigFailing8;
    r.f->io.setApi(api);
    r.initTables();
    r.board.setTracing(true);
    gEchoFails8 = true;
    r.ui.onYield = [&r] {
        // Two full passes have failed: let the board answer properly.
        if (echoCalls(r.board.trace()).count(QStringLiteral("378:1")) >= 2)
            gEchoFails8 = false;
    };
    EXPECT_TRUE(r.f->CheckConnection());
    // The flag is global and would outlast this test.
    gEchoFails8 = false;
    const QStringList calls = echoCalls(r.board.trace());
    // Twelve calls: 0x378 gets as far as 8 and fails there, so no stability check starts, and
    // 0x278 has no board and fails at 1. The next pass begins with 0x378 again.
    const QStringList onePass = pass("378", 8) + pass("278", 1);
    EXPECT_EQ(calls.mid(0, 12), onePass);
    EXPECT_EQ(calls.mid(12, 12), onePass);
    EXPECT_EQ(r.log(), kEstablished);
}

TEST(Connection, HardwareValueGivesRevisionAndConfiguration)
{
    struct Case { int32_t raw, revision, config; };
    // With bit 3 set the revision is 8 and the configuration is the low three bits: 0x0D gives 8
    // and 5, 0x0A gives 8 and 2. Below 8 the value itself is the revision and the configuration is
    // 2, as for 0x05 and 0x07.
    const Case cases[] = {{0x0D, 8, 5}, {0x05, 5, 2}, {0x0A, 8, 2}, {0x08, 8, 0}, {0x0F, 8, 7}, {0x07, 7, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        zelnosim::Settings s;
        s.hwValue = c.raw;
        Rig r(s);
        r.initTables();
        // None of the cases expects -5, so a match proves that the check wrote the field.
        r.f->boardConfig = -5;
        EXPECT_TRUE(r.f->CheckConnection());
        EXPECT_EQ(r.f->hwRaw, c.raw);
        EXPECT_EQ(r.f->hwRevision, c.revision);
        EXPECT_EQ(r.f->boardConfig, c.config);
    }
}

TEST(Connection, SwitchesOverrideLeavesTheConfiguration)
{
    zelnosim::Settings s;
    s.hwValue = 0x0D;
    Rig r(s);
    r.initTables();
    r.f->ctl.setChecked(Ctl::en_switches, true);
    // The raw value 0x0D would give 5, so a 6 that survives shows the override at work. The
    // revision is still taken from the board.
    r.f->boardConfig = 6;
    EXPECT_TRUE(r.f->CheckConnection());
    EXPECT_EQ(r.f->boardConfig, 6);
    EXPECT_EQ(r.f->hwRevision, 8);

    // The watchdog only hides "auto Update".
    r.board.setTracing(true);
    const bool timer = enabled(r, Ctl::TimerSwitch);
    r.f->TimerSwitch_Timer();
    EXPECT_FALSE(visible(r, Ctl::Label21));
    EXPECT_TRUE(r.board.trace().empty());
    EXPECT_EQ(enabled(r, Ctl::TimerSwitch), timer);
    EXPECT_EQ(r.f->boardConfig, 6);
}

TEST(Connection, WatchdogRefreshesQuietly)
{
    zelnosim::Settings s;
    s.hwValue = 0x0D;
    Rig r(s);
    r.initTables();
    EXPECT_TRUE(r.f->CheckConnection());
    // Set away from 5 so that the refresh by the watchdog becomes visible.
    r.f->boardConfig = 0;
    const int32_t bank = r.f->ctl.index(Ctl::ComboBank);
    // Label21 changes on a tick only while the service view counts as shown. Each tick flips it
    // once, so the second tick below brings it back.
    r.f->debugShown = true;
    const bool label = visible(r, Ctl::Label21);
    r.f->TimerSwitch_Timer();
    EXPECT_EQ(r.f->boardConfig, 5);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), bank);
    EXPECT_EQ(visible(r, Ctl::Label21), !label);
    EXPECT_TRUE(r.log().isEmpty());
    EXPECT_FALSE(r.board.flashAccess());
    EXPECT_TRUE(enabled(r, Ctl::TimerSwitch));
    r.f->TimerSwitch_Timer();
    EXPECT_EQ(visible(r, Ctl::Label21), label);
}

TEST(Connection, WatchdogWaitsForAnUnpluggedBoard)
{
    Rig r;
    r.startUp();
    ASSERT_TRUE(r.f->connected);
    // Start-up may already have written to the log, so the later checks look only at what comes
    // after this point.
    const qsizetype mark = r.log().size();
    r.board.setPort(0);
    bool redAtFirstYield = false;
    bool replugged = false;
    int yields = 0;
    r.ui.onYield = [&] {
        // Looks at the first yield alone: the display must have switched to red before the wait
        // first hands over control.
        if (++yields == 1)
            redAtFirstYield =
                visible(r, Ctl::Picture2) && !visible(r, Ctl::Picture1) && !enabled(r, Ctl::read);
        if (!replugged && r.logSince(mark).contains(QStringLiteral("No connection"))) {
            r.board.setPort(0x378);
            replugged = true;
        }
    };
    r.f->TimerSwitch_Timer();
    EXPECT_TRUE(redAtFirstYield);
    EXPECT_EQ(r.logSince(mark), kEstablished);
    EXPECT_TRUE(r.f->connected);
    EXPECT_TRUE(enabled(r, Ctl::TimerSwitch));
    EXPECT_TRUE(enabled(r, Ctl::read));
    EXPECT_FALSE(r.board.flashAccess());
    EXPECT_FALSE(visible(r, Ctl::l_fort));
}

TEST(Connection, WatchdogSkipsWhileSomethingElseRuns)
{
    Rig r;
    r.initTables();
    r.f->CheckConnection();
    r.board.setTracing(true);
    // A skipped tick makes no call to the board and leaves its own timer enabled, so the next tick
    // can try again.
    auto tickDoesNothing = [&r] {
        r.board.clearTrace();
        r.f->TimerSwitch_Timer();
        return r.board.trace().empty() && enabled(r, Ctl::TimerSwitch);
    };
    {
        // Each scope ends with its block, so the three reasons for skipping are tested one at a
        // time.
        Flasher::OpScope op(*r.f);
        EXPECT_TRUE(tickDoesNothing());
    }
    {
        Flasher::ModalScope modal(*r.f);
        EXPECT_TRUE(tickDoesNothing());
    }
    {
        Flasher::SearchScope search(*r.f);
        EXPECT_TRUE(tickDoesNothing());
    }
    // A tick inside an operation's yield leaves flash access as the operation set it.
    r.ui.onYield = [&r] { r.f->TimerSwitch_Timer(); };
    Flasher::OpScope op(*r.f);
    EXPECT_EQ(r.f->readFlashID(), 0x015B);
    // Removes the calls of readFlashID, so that the direct tick below is judged alone while the
    // operation is still open.
    r.board.clearTrace();
    r.f->TimerSwitch_Timer();
    EXPECT_TRUE(r.board.trace().empty());
}

TEST(Connection, ActivateSwitchesFlashAccess)
{
    Rig r;
    r.initTables();
    EXPECT_TRUE(r.f->activate(true));
    EXPECT_TRUE(r.board.flashAccess());
    EXPECT_TRUE(r.f->activate(false));
    EXPECT_FALSE(r.board.flashAccess());
}

TEST(Connection, NoLibraryDoesNotWaitForEver)
{
    Rig r;
    r.initTables();
    // An empty directory gives load no library to find. Waiting could not help then, so the search
    // must return false without a single yield instead of looping until a board appears.
    QTemporaryDir empty;
    r.f->io.load(empty.path());
    EXPECT_FALSE(r.f->CheckConnection());
    EXPECT_FALSE(r.f->activate(true));
    EXPECT_FALSE(r.f->connected);
    EXPECT_EQ(r.ui.yields, 0);
}
