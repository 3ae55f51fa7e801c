// The session in-process, on the simulated board with a clock the test moves: what the
// program cannot show in seconds of real time, and the chip state it finds at the start.
#include "cli/Command.h"
#include "cli/Run.h"
#include "cli/Session.h"
#include "sim/zelnosim.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A single write's context, for the one way to the write engine.
    Options options;
    Environment env;
    RunContext context{options, env};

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

// As `erase` runs it: a full write of 0xFF over the bank.
TEST(Session, EraseThatNeverEndsIsATimeOutWithAccessOff)
{
    zelnosim::Settings hang;
    hang.eraseHangs = true;
    InProcess p(hang);
    Session &s = p.start();
    s.identify();
    const banks::Bank bank = *banks::bankNamed(QStringLiteral("256K-2"));
    const std::vector<uint8_t> blank(size_t(bank.length), 0xFF);
    WriteSteps steps;
    steps.mode = WriteMode::Full;
    steps.verify = false;
    const double before = p.clock.now();
    WriteOutcome w;
    try {
        p.context.write(s, bank, blank, steps, w);
        FAIL() << "no time-out";
    } catch (const CliError &e) {
        EXPECT_EQ(e.exit, Exit::Failure);
        EXPECT_TRUE(e.message.contains(QLatin1String("erase time-out"))) << e.message.toStdString();
        EXPECT_TRUE(e.message.contains(QLatin1String("0x40000")));
    }
    EXPECT_GE(p.clock.now() - before, 34.0);
    EXPECT_FALSE(zelnosim::board().flashAccess());
}

// A stop asked for in the middle of a write: the loop ends at its chunk, the chip
// leaves unlock bypass, access goes off; what was programmed is counted.
TEST(Session, StopEndsAWriteCleanly)
{
    // The stop comes with the third chunk's progress of the stage named.
    struct StopAfter final : StageProgress {
        std::atomic<bool> &stop;
        QString stage;
        QString current;
        uint64_t seen = 0;
        StopAfter(std::atomic<bool> &s, const char *st) : stop(s), stage(QLatin1String(st)) {}
        void begin(const QString &label, uint64_t) override { current = label; }
        void advance(uint64_t n) override
        {
            if (current != stage)
                return;
            seen += n;
            if (seen >= 3 * Session::kChunk)
                stop = true;
        }
    };
    // An erased chip and an image of 0x00: no erase, every byte programmed.
    const std::vector<uint8_t> image(0x100000, 0x00);
    struct Case {
        const char *stage;
        uint64_t programmed;
    };
    for (const Case c : {Case{"read", 0}, Case{"program", 3 * Session::kChunk}}) {
        SCOPED_TRACE(c.stage);
        InProcess p;
        Session &s = p.start();
        s.identify();
        StopAfter progress(p.stop, c.stage);
        s.progress = &progress;
        WriteOutcome w;
        try {
            p.context.write(s, banks::kBanks[0], image, WriteSteps{}, w);
            FAIL() << "not stopped";
        } catch (const CliError &e) {
            EXPECT_EQ(e.exit, Exit::Interrupted);
        }
        EXPECT_EQ(w.programmed, c.programmed);
        const std::vector<uint8_t> &chip = zelnosim::board().memory();
        const auto zeros = size_t(std::count(chip.begin(), chip.end(), 0x00));
        EXPECT_EQ(zeros, c.programmed) << "the chip holds exactly the bytes counted";
        if (c.programmed > 0)
            EXPECT_EQ(chip[c.programmed - 1], 0x00);
        EXPECT_FALSE(zelnosim::board().inBypass());
        EXPECT_FALSE(zelnosim::board().flashAccess());
    }
}

} // namespace
