// The session in-process, on the simulated board with a clock the test moves: what the
// program cannot show in seconds of real time, and the chip state it finds at the start.
#include "cli/Run.h"
#include "cli/Session.h"
#include "sim/zelnosim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace zelno;
using namespace zelno::cli;

namespace {

struct InProcess {
    board::ZelnoIO io;
    ManualClock clock;
    flashtable::Tables tables;
    std::atomic<bool> stop{false};
    std::optional<Session> session;

    explicit InProcess(const zelnosim::Settings &s = zelnosim::Settings())
    {
        zelnosim::board().reset(s);
        io.setApi(zelnosim::api());
        tables.setBuiltIn();
        clock.autoAdvance = 0.001;
        session.emplace(io, clock, tables, stop);
    }
    Session &start()
    {
        session->startDriver(QString());
        session->find(std::nullopt, 0.0);
        return *session;
    }
};

// An earlier process killed in unlock bypass leaves the chip there: the first run of
// the next one starts with the chip reset, so the identification reads the real codes.
TEST(Session, FirstRunResetsAChipLeftInUnlockBypass)
{
    InProcess p;
    zelnosim::Board &b = zelnosim::board();
    Session &s = p.start();
    for (auto [a, d] : {std::pair{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x20}}) {
        b.SetNibble(0x378, 8, 11, 0);
        b.SetAdr(0x378, a, 0);
        b.SetDat(0x378, d, 0);
    }
    b.SetNibble(0x378, 8, 0, 0);
    ASSERT_TRUE(b.inBypass());
    s.identify();
    EXPECT_EQ(s.chipId, 0x015B);
    EXPECT_FALSE(b.inBypass());
    EXPECT_FALSE(b.flashAccess());
}

TEST(Session, EraseThatNeverEndsIsATimeOutWithAccessOff)
{
    zelnosim::Settings hang;
    hang.eraseHangs = true;
    InProcess p(hang);
    Session &s = p.start();
    s.identify();
    const double before = p.clock.now();
    try {
        s.eraseSector(0x40000);
        FAIL() << "no time-out";
    } catch (const CliError &e) {
        EXPECT_EQ(e.exit, Exit::Failure);
        EXPECT_TRUE(e.message.contains(QLatin1String("erase time-out"))) << e.message.toStdString();
        EXPECT_TRUE(e.message.contains(QLatin1String("0x40000")));
    }
    EXPECT_GE(p.clock.now() - before, 34.0);
    EXPECT_FALSE(zelnosim::board().flashAccess());
}

// A stop asked for in the middle of programming: the loop ends at its chunk, the chip
// leaves unlock bypass, access goes off; what was programmed is counted.
TEST(Session, StopEndsProgrammingCleanly)
{
    InProcess p;
    Session &s = p.start();
    s.identify();
    std::vector<uint8_t> image(0x100000, 0x00);
    // The stop comes with the third chunk's progress.
    struct StopAfter final : StageProgress {
        std::atomic<bool> &stop;
        uint64_t seen = 0;
        explicit StopAfter(std::atomic<bool> &s) : stop(s) {}
        void advance(uint64_t n) override
        {
            seen += n;
            if (seen >= 3 * Session::kChunk)
                stop = true;
        }
    } progress(p.stop);
    s.progress = &progress;
    WriteOutcome w;
    WriteSteps steps;
    try {
        writeBank(s, banks::kBanks[0], image, steps, w);
        FAIL() << "not stopped";
    } catch (const CliError &e) {
        EXPECT_EQ(e.exit, Exit::Interrupted);
    }
    // The read of the bank comes first and is stopped too: no byte programmed then.
    EXPECT_EQ(w.programmed, 0u);
    EXPECT_FALSE(zelnosim::board().inBypass());
    EXPECT_FALSE(zelnosim::board().flashAccess());

    // Stopped inside the program loop itself.
    p.stop = false;
    progress.seen = 0;
    zelnosim::board().memory().assign(0x100000, 0xFF);
    WritePlan whole;
    whole.image = image;
    whole.program = {{0, 0x100000}};
    whole.programBytes = 0x100000;
    uint64_t programmed = 0;
    EXPECT_THROW(s.program(whole, programmed), CliError);
    EXPECT_EQ(programmed, 3 * Session::kChunk);
    EXPECT_EQ(zelnosim::board().memory()[3 * Session::kChunk - 1], 0x00);
    EXPECT_EQ(zelnosim::board().memory()[3 * Session::kChunk], 0xFF);
    EXPECT_FALSE(zelnosim::board().inBypass());
    EXPECT_FALSE(zelnosim::board().flashAccess());
}

} // namespace
