// The steps of a run on the simulated board: the re-reads of a compare, a stop among
// them, the progress shown and cleared around every step, and the clean start after an
// erase that did not end.
#include "ops/FlashSteps.h"
#include "sim/zelnosim.h"
#include "SimTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zelno;
using zelno::test::countOf;
using zelno::test::writeCycles;
using ops::Step;

namespace {

struct Rig {
    board::ZelnoIO io;
    ManualClock clock;
    const uint8_t cm = 0;
    std::optional<ops::BoardLink> link;
    ops::StepHooks hooks;
    int shown = 0;   // steps begun and not yet ended

    explicit Rig(const zelnosim::Settings &s = zelnosim::Settings())
    {
        zelnosim::board().reset(s);
        io.setApi(zelnosim::api());
        io.lptBase = 0x378;
        clock.autoAdvance = 0.001;
        link.emplace(io, clock, cm, true);
        hooks.begin = [this](Step, uint32_t, uint64_t) { ++shown; };
        hooks.end = [this] { --shown; };
    }
};

// A byte that reads wrong now and then counts as different only when the first read and
// every re-read give the wrong value.
TEST(FlashSteps, ADifferenceCountsOnlyWhenEveryRereadGivesIt)
{
    for (const int wrong : {0, 1, ops::FlashSteps::kRereads, ops::FlashSteps::kRereads + 1}) {
        SCOPED_TRACE(wrong);
        Rig r;
        zelnosim::board().setTracing(true);
        zelnosim::board().setReadFailures(wrong, 0x00);
        ops::FlashSteps run(*r.link, r.hooks);
        ops::Comparison c;
        ASSERT_TRUE(run.compare(0x12345, {}, 1, 10, Step::BlankCheck, c));
        const bool differs = wrong > ops::FlashSteps::kRereads;
        EXPECT_EQ(c.count, differs ? 1u : 0u);
        EXPECT_EQ(c.first.has_value(), differs);
        EXPECT_EQ(countOf(zelnosim::Call::GetDat), 1 + std::min(wrong, ops::FlashSteps::kRereads));
    }
}

// A compare of a chip that differs everywhere spends most of its time in re-reads: a stop
// asked for once the read is done ends it there too.
TEST(FlashSteps, AStopEndsTheRereadsOfACompare)
{
    Rig r;
    zelnosim::board().memory().assign(0x100000, 0x00);
    const uint32_t length = 0x10000;
    uint64_t read = 0;
    r.hooks.advance = [&](uint64_t n) { read += n; };
    r.hooks.stopRequested = [&] { return read >= length; };
    zelnosim::board().setTracing(true);
    ops::FlashSteps run(*r.link, r.hooks);
    ops::Comparison c;
    EXPECT_FALSE(run.compare(0, {}, length, 10, Step::BlankCheck, c));
    EXPECT_EQ(run.failure().kind, ops::Failure::Stopped);
    EXPECT_EQ(run.failure().step, Step::BlankCheck);
    EXPECT_LE(countOf(zelnosim::Call::GetDat), long(length + 2 * ops::FlashSteps::kChunk * ops::FlashSteps::kRereads));
    EXPECT_FALSE(zelnosim::board().flashAccess());
    EXPECT_EQ(r.shown, 0);
}

// Every step that shows progress clears it at its end, also one that is stopped, fails or
// times out.
TEST(FlashSteps, EveryStepShownIsClearedAtItsEnd)
{
    zelnosim::Settings hangs;
    hangs.eraseHangs = true;
    struct Case {
        const char *name;
        zelnosim::Settings settings;
        bool stop;
        std::function<bool(ops::FlashSteps &)> step;
        bool ok;
    };
    std::vector<uint8_t> bytes(0x3000);
    ops::Comparison c;
    ops::WritePlan plan;
    plan.base = 0x20000;
    plan.image.assign(0x3000, 0x12);
    plan.program = {{0x20000, 0x3000}};
    plan.programBytes = 0x3000;
    uint64_t programmed = 0;
    const Case cases[] = {
        {"read", {}, false, [&](ops::FlashSteps &s) { return s.read(0x1000, bytes); }, true},
        {"compare", {}, false, [&](ops::FlashSteps &s) { return s.compare(0x1000, {}, 0x3000, 1, Step::Verify, c); }, true},
        {"sector erase", {}, false, [](ops::FlashSteps &s) { return s.erase(0x10000u); }, true},
        {"program", {}, false, [&](ops::FlashSteps &s) { return s.program(plan, programmed); }, true},
        {"stopped read", {}, true, [&](ops::FlashSteps &s) { return s.read(0x1000, bytes); }, false},
        {"stopped compare", {}, true, [&](ops::FlashSteps &s) { return s.compare(0, {}, 0x3000, 1, Step::Verify, c); }, false},
        {"stopped program", {}, true, [&](ops::FlashSteps &s) { return s.program(plan, programmed); }, false},
        {"erase that times out", hangs, false, [](ops::FlashSteps &s) { return s.erase(std::nullopt); }, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Rig r(k.settings);
        int begun = 0;
        r.hooks.begin = [&](Step, uint32_t, uint64_t) {
            ++begun;
            ++r.shown;
        };
        // A stop once the step has shown itself: within it, not before it.
        r.hooks.stopRequested = [&] { return k.stop && r.shown > 0; };
        ops::FlashSteps run(*r.link, r.hooks);
        EXPECT_EQ(k.step(run), k.ok);
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(r.shown, 0) << "the progress bar is left standing";
    }
}

// An erase that did not end leaves the chip in a state nobody knows: the next run starts
// with bypass exit and reset before its first read.
TEST(FlashSteps, AfterAnEraseTimeOutTheNextRunStartsClean)
{
    zelnosim::Settings hangs;
    hangs.eraseHangs = true;
    Rig r(hangs);
    ops::FlashSteps run(*r.link, r.hooks);
    ASSERT_FALSE(run.erase(0x10000u));
    ASSERT_EQ(run.failure().kind, ops::Failure::EraseTimeout);
    zelnosim::board().setEraseHangs(false);
    zelnosim::board().setTracing(true);
    std::vector<uint8_t> one(1);
    ASSERT_TRUE(run.read(0x1234, one));
    const std::vector<std::string> cycles = writeCycles();
    ASSERT_GE(cycles.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(cycles.begin(), cycles.begin() + 4),
              (std::vector<std::string>{"W90", "WF0", "A0", "WF0"}));

    // Once only: the run after that starts with its read.
    zelnosim::board().clearTrace();
    ASSERT_TRUE(run.read(0x1234, one));
    EXPECT_EQ(countOf(zelnosim::Call::SetDat), 0);
}

} // namespace
