// The run frame both front ends use, on the simulated board: the driver start's outcomes
// and attempts, and the clean start that follows a lost board.
#include "ops/BoardRun.h"
#include "sim/zelnosim.h"
#include "SimTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zelno;
using zelno::test::countOf;
using zelno::test::writeCycles;

TEST(BoardRun, DriverStartOutcomesAndSharedAttempts)
{
    struct Case {
        const char *what;
        bool noInstall;   // the library lacks InstallZelnoDriver: every call of it fails
        int initFailures;
        int16_t version;
        ops::DriverStart expected;
        long installs, inits;
    };
    const Case cases[] = {
        {"started", false, 0, 220, ops::DriverStart::Started, 1, 1},
        {"three failed initialisations", false, 3, 220, ops::DriverStart::Started, 1, 4},
        {"install and initialise share five attempts", false, 4, 220, ops::DriverStart::NotInitialised, 1, 4},
        {"never installed", true, 0, 220, ops::DriverStart::NotInstalled, 0, 0},
        {"another version", false, 0, 221, ops::DriverStart::WrongVersion, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zelnosim::Settings s;
        s.initFailures = c.initFailures;
        s.driverVersion = c.version;
        zelnosim::board().reset(s);
        zelnosim::board().setTracing(true);
        board::ZelnoIO io;
        ZelnoApi api = zelnosim::api();
        if (c.noInstall)
            api.InstallZelnoDriver = nullptr;
        io.setApi(api);
        int around = 0;
        int16_t last = -1;
        int16_t version = 0;
        EXPECT_EQ(ops::startDriver(io, QStringLiteral("/opt/zelno"), {[&] { ++around; }}, last, version), c.expected);
        EXPECT_EQ(countOf(zelnosim::Call::Install), c.installs);
        EXPECT_EQ(countOf(zelnosim::Call::Init), c.inits);
        // Before and after every attempt, also one whose call could not be made.
        EXPECT_EQ(around, c.noInstall ? 2 * ops::kDriverAttempts : int(2 * (c.installs + c.inits)));
    }
}

// A run whose board stopped answering leaves the chip in an unknown state: the next
// flash access starts with bypass exit and reset, and only that one.
TEST(BoardRun, ALostBoardMakesTheNextRunStartClean)
{
    zelnosim::board().reset(zelnosim::Settings());
    board::ZelnoIO io;
    io.setApi(zelnosim::api());
    io.lptBase = 0x378;
    ManualClock clock;
    const uint8_t cm = 0;
    ops::BoardLink link(io, clock, cm, true);
    zelnosim::board().setTracing(true);

    const auto resets = [] { return countOf(zelnosim::Call::SetDat); };
    link.accessOn();
    EXPECT_TRUE(link.endOfRun());
    EXPECT_EQ(resets(), 0);   // a known chip: no commands

    link.accessOn();
    zelnosim::board().setPort(0);
    EXPECT_FALSE(link.endOfRun());
    zelnosim::board().setPort(0x378);
    zelnosim::board().clearTrace();
    link.accessOn();
    EXPECT_GT(resets(), 0);   // bypass exit and reset
    EXPECT_EQ(writeCycles(), (std::vector<std::string>{"W90", "WF0", "A0", "WF0"}));
    EXPECT_TRUE(link.endOfRun());
    zelnosim::board().clearTrace();
    link.accessOn();
    EXPECT_EQ(resets(), 0);
    link.accessOff();
}

// The start after a search, as start-up and the command line take it: it stops at the
// first call the library cannot make, and reads the switches from the hardware value.
TEST(BoardRun, TheStartAfterASearchStopsAtTheFirstCallThatCannotBeMade)
{
    struct Case {
        const char *what;
        bool noPortSetUp, noHardware, setUpPort;
        ops::AfterSearch expected;
        long portSetUps, hardwareReads;
    };
    const Case cases[] = {
        {"both calls made", false, false, true, ops::AfterSearch::Ready, 1, 1},
        {"without the port set-up", false, false, false, ops::AfterSearch::Ready, 0, 1},
        {"a library without SetPortVal", true, false, true, ops::AfterSearch::PortSetUpFailed, 0, 0},
        {"a library without GetHWVer", false, true, true, ops::AfterSearch::HardwareFailed, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zelnosim::Settings s;
        s.hwValue = 0x0B;   // revision 8, switches on 3
        zelnosim::board().reset(s);
        board::ZelnoIO io;
        ZelnoApi api = zelnosim::api();
        if (c.noPortSetUp)
            api.SetPortVal = nullptr;
        if (c.noHardware)
            api.GetHWVer = nullptr;
        io.setApi(api);
        io.lptBase = 0x378;
        ManualClock clock;
        const uint8_t cm = 0;
        ops::BoardLink link(io, clock, cm, true);
        zelnosim::board().setTracing(true);
        ops::BoardFacts facts{-7};
        int16_t portResult = -1;

        EXPECT_EQ(link.afterSearch(c.setUpPort, facts, &portResult), c.expected);

        EXPECT_EQ(countOf(zelnosim::Call::SetPortVal), c.portSetUps);
        EXPECT_EQ(countOf(zelnosim::Call::GetHWVer), c.hardwareReads);
        if (c.expected == ops::AfterSearch::Ready) {
            EXPECT_EQ(facts.raw, 0x0B);
            EXPECT_EQ(facts.revision, board::hwRevisionOf(0x0B));
            EXPECT_EQ(facts.switches, board::configOf(0x0B, facts.revision));
        } else {
            EXPECT_EQ(facts.raw, -7);   // left as it was
        }
        for (const zelnosim::Call &call : zelnosim::board().trace())
            if (call.fn == zelnosim::Call::SetPortVal) {
                EXPECT_EQ(call.port, 0x378);
                EXPECT_EQ(call.a, 0xFF);
                EXPECT_EQ(call.b, 1);
            }
    }
}
