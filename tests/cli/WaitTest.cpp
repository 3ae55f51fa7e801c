// Waiting for a board sleeps until the next look is due: counted on a clock that counts
// its sleeps, so no test waits in real time.
#include "cli/Session.h"
#include "sim/zelnosim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace zelno;
using namespace zelno::cli;

namespace {

struct CountingClock final : Clock {
    ManualClock inner;
    int sleeps = 0;
    double now() override { return inner.now(); }
    void sleep(double seconds) override
    {
        ++sleeps;
        inner.sleep(seconds);
    }
};

struct NoBoard {
    board::ZelnoIO io;
    CountingClock clock;
    flashtable::Tables tables;
    std::atomic<bool> stop{false};
    std::optional<Session> session;

    NoBoard()
    {
        zelnosim::Settings absent;
        absent.port = 0;
        zelnosim::board().reset(absent);
        io.setApi(zelnosim::api());
        tables.setBuiltIn();
        session.emplace(io, clock, tables, stop);
        session->startDriver(QString());
    }
};

} // namespace

TEST(Waiting, APauseIsOneSleepAndAStopEndsIt)
{
    NoBoard p;
    const double before = p.clock.now();
    p.session->pause(2.0);
    EXPECT_EQ(p.clock.sleeps, 1);
    EXPECT_GE(p.clock.now() - before, 2.0);

    p.stop = true;
    EXPECT_THROW(p.session->pause(2.0), CliError);
    EXPECT_EQ(p.clock.sleeps, 1);
}

// One sleep per search pass (a pass every 0.2 s), not one every few milliseconds.
TEST(Waiting, ASearchWithoutBoardSleepsOncePerPass)
{
    NoBoard p;
    const double before = p.clock.now();
    try {
        p.session->find(std::nullopt, 2.0);
        FAIL() << "a board was found";
    } catch (const CliError &e) {
        EXPECT_EQ(e.exit, Exit::NoBoard);
    }
    const double waited = p.clock.now() - before;
    EXPECT_GE(waited, 2.0);
    EXPECT_LE(p.clock.sleeps, int(waited / 0.2) + 1);
    EXPECT_GE(p.clock.sleeps, int(waited / 0.2) - 1);
}
