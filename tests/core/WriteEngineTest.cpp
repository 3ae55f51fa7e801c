// The write engine on the simulated board: what its result record says for each kind of
// write and each way it can fail, the steps its hooks see, and the bytes outside the bank.
#include "ops/WriteEngine.h"
#include "sim/zelnosim.h"
#include "SimTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using namespace zelno;

namespace {

// Each entry is a sector's first address, and a sector ends where the next one starts: 0x04000 to
// 0x05FFF is 8 KB, 0x50000 to 0x5FFFF is 64 KB. The expected erase addresses below are entries of
// this list, or of kWide where a test passes that.
const std::vector<int32_t> kBottomBoot = {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000,
                                          0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000,
                                          0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
// Sectors that reach over the edges of the 256 KB blocks (a Zelno.ini layout).
const std::vector<int32_t> kWide = {0x00000, 0x30000, 0x50000, 0x90000, 0xC0000};

// The fixed seed gives the same bytes on every run, so expected counts and the bits that must rise
// do not change between runs.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::vector<uint8_t> out(n);
    std::generate(out.begin(), out.end(), [gen = std::mt19937(seed)]() mutable { return uint8_t(gen()); });
    return out;
}

// Counts over the half-open range from..to. An erased byte already reads 0xFF, so this is the
// number of bytes still to be programmed once the range has been erased.
size_t notBlank(const std::vector<uint8_t> &v, size_t from, size_t to)
{
    return size_t(std::count_if(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to),
                                [](uint8_t b) { return b != 0xFF; }));
}

long writeCycles()
{
    return test::countOf(zelnosim::Call::SetDat);
}

// The board on 0x378 with the chip holding `chip`, and the link a front end has.
struct Rig {
    board::ZelnoIO io;
    ManualClock clock;
    const uint8_t cm = 0;
    // Optional because the link can be built only in the constructor's body, after the board is
    // reset and io has its API and port. It is declared after io, clock and cm, so it is destroyed
    // before them.
    std::optional<ops::BoardLink> link;
    std::vector<ops::Step> steps;   // as the hooks saw them begin
    // Stays 0 unless a test installs an advance hook that adds to it.
    uint64_t programmed = 0;        // as the hooks saw it go on
    ops::WriteHooks hooks;

    // The reset comes before the memory is filled, and tracing is switched on last so that no call
    // made while building the rig is recorded. The simulated board is shared, so building a second
    // Rig resets it under the first.
    Rig(const std::vector<uint8_t> &chip, const zelnosim::Settings &s = zelnosim::Settings())
    {
        zelnosim::board().reset(s);
        zelnosim::board().memory() = chip;
        io.setApi(zelnosim::api());
        io.lptBase = 0x378;
        clock.autoAdvance = 0.001;
        link.emplace(io, clock, cm, true);
        // The hook holds this Rig's address, so the Rig must stay where it was built.
        hooks.begin = [this](ops::Step step, uint32_t, uint64_t) { steps.push_back(step); };
        zelnosim::board().setTracing(true);
    }
    // Takes an image of the whole chip and passes on just the bank's part: for kBanks[4] that is
    // 0x40000 to 0x7FFFF. The image must reach the bank's end. Hooks have to be set before this
    // call.
    ops::WriteResult write(const banks::Bank &bank, const std::vector<uint8_t> &image, const ops::WriteSteps &ws = {},
                           const std::vector<int32_t> &layout = kBottomBoot)
    {
        const std::vector<uint8_t> bytes(image.begin() + bank.start, image.begin() + bank.start + bank.length);
        return ops::writeBank(*link, bank, bytes, {true, layout}, ws, hooks);
    }
};

using ops::Step;

TEST(WriteEngine, ResultRecordSaysWhatWasDone)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 1);
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> change;
        ops::WriteMode mode;
        bool chipErased;
        std::vector<uint32_t> erased;
        // A function, because the expected count depends on the image after the change has been
        // applied.
        std::function<uint64_t(const std::vector<uint8_t> &)> programmed;
        std::vector<Step> steps;
    };
    // In the second case ~old | 0x01 turns each 0 bit into 1: 0x35 becomes 0xCB, so bits 1, 3, 6
    // and 7 must rise and need an erase. That clears the whole sector, so all its non-blank bytes
    // are counted and not just the changed one. The third case writes 0x00, which can only clear
    // bits; a byte that was 0x00 already is not counted.
    const Case cases[] = {
        {"the chip holds the image already", [](std::vector<uint8_t> &) {}, ops::WriteMode::Smart, false, {},
         [](const auto &) { return uint64_t(0); }, {Step::Read, Step::Verify}},
        {"a bit must rise in one sector",
         [](std::vector<uint8_t> &v) { v[0x51234] = uint8_t(~v[0x51234]) | 0x01; }, ops::WriteMode::Smart, false,
         {0x50000}, [](const auto &v) { return uint64_t(notBlank(v, 0x50000, 0x60000)); },
         {Step::Read, Step::SectorErase, Step::Program, Step::Verify}},
        {"bits only clear: no erase",
         [](std::vector<uint8_t> &v) {
             v[0x23456] = 0x00;
             v[0x04001] = 0x00;
         },
         ops::WriteMode::Smart, false, {},
         [&chip](const auto &) { return uint64_t(chip[0x23456] != 0) + uint64_t(chip[0x04001] != 0); },
         {Step::Read, Step::Program, Step::Verify}},
        {"full on the whole chip: one chip erase", [](std::vector<uint8_t> &v) { v = randomBytes(0x100000, 2); },
         ops::WriteMode::Full, true, {}, [](const auto &v) { return uint64_t(notBlank(v, 0, 0x100000)); },
         {Step::ChipErase, Step::Program, Step::Verify}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(chip);
        std::vector<uint8_t> image = chip;
        c.change(image);
        // Empty until the hook runs, so the comparison below also fails when the plan is never
        // announced, even for a plan of 0 bytes.
        std::optional<uint64_t> planned;
        r.hooks.planned = [&](const ops::WritePlan &plan) { planned = plan.programBytes; };
        ops::WriteSteps ws;
        ws.mode = c.mode;
        const ops::WriteResult w = r.write(banks::kBanks[0], image, ws);
        EXPECT_FALSE(w.failure);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(w.chipErased, c.chipErased);
        EXPECT_EQ(w.erased, c.erased);
        EXPECT_EQ(w.programmed, c.programmed(image));
        EXPECT_EQ(planned, w.programmed);
        EXPECT_EQ(w.plannedBytes, w.programmed);
        EXPECT_TRUE(w.verified);
        EXPECT_EQ(w.verify.count, 0u);
        EXPECT_EQ(w.readBack.size(), 0x100000u);
        EXPECT_EQ(w.nothingWritten(), c.erased.empty() && !c.chipErased && c.programmed(image) == 0);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(zelnosim::board().memory(), image);
        if (w.nothingWritten())
            EXPECT_EQ(writeCycles(), 0) << "an unchanged chip sees no write cycle at all";
        EXPECT_FALSE(zelnosim::board().flashAccess());
    }
}

// Sectors of 0x30000..0x4FFFF and 0x50000..0x8FFFF reach below and above bank 256K-2:
// what lies outside the bank is read first and programmed back after the erase.
TEST(WriteEngine, SectorsOverTheBanksEdgesKeepTheBytesOutside)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 3);
    std::vector<uint8_t> image = chip;
    const std::vector<uint8_t> bank = randomBytes(0x40000, 4);
    std::copy(bank.begin(), bank.end(), image.begin() + 0x40000);
    for (const ops::WriteMode mode : {ops::WriteMode::Smart, ops::WriteMode::Full}) {
        SCOPED_TRACE(int(mode));
        zelnosim::Settings wide;
        // The simulated chip must have the same sectors as the layout given to write(), or an
        // erase would clear another range than the engine saves and restores.
        wide.sectorStarts.assign(kWide.begin(), kWide.end());
        Rig r(chip, wide);
        ops::WriteSteps ws;
        ws.mode = mode;
        const ops::WriteResult w = r.write(banks::kBanks[4], image, ws, kWide);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(w.erased, (std::vector<uint32_t>{0x30000, 0x50000}));
        // The image differs from the old chip only inside the bank, so equality over the whole
        // chip also proves that 0x30000 to 0x3FFFF and 0x80000 to 0x8FFFF came back.
        EXPECT_EQ(zelnosim::board().memory(), image);
        // Full mode does not begin by reading the bank, so it needs one outside read for each
        // edge. Only these leading steps are compared.
        const std::vector<Step> reads = mode == ops::WriteMode::Smart ? std::vector<Step>{Step::Read}
                                                                      : std::vector<Step>{Step::ReadOutside, Step::ReadOutside};
        EXPECT_TRUE(std::equal(reads.begin(), reads.end(), r.steps.begin()));
    }
}

// Every failure names its kind and where; bypass and flash access are left in every case.
TEST(WriteEngine, FailuresSayWhatAndWhere)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 5);
    const std::vector<uint8_t> erased(0x100000, 0xFF);
    zelnosim::Settings stuck;
    // Address and mask of the bits that stay 0: here bit 0 of 0x51234, so an erased byte reads
    // 0xFE.
    stuck.stuckAtZero = {{0x51234, 0x01}};
    zelnosim::Settings hangs;
    hangs.eraseHangs = true;
    zelnosim::Settings unplug;
    // Reading 0x100000 bytes takes 2097152 calls, which leaves roughly 400000 for the programming
    // before the board goes.
    unplug.unplugAfterCalls = 2500000;   // after the read (two calls a byte), in the programming
    struct Case {
        const char *name;
        zelnosim::Settings settings;
        std::vector<uint8_t> chip;
        std::function<void(std::vector<uint8_t> &)> change;
        std::function<ops::WriteResult(Rig &, const std::vector<uint8_t> &)> write;
        ops::Failure kind;
        Step step;
        // The sector's start for an erase, the byte's own address for a program or blank check
        // failure, and 0 where the failure belongs to no single byte.
        uint32_t address;
        // For a failed program this is the byte that was wanted, for a failed blank check the byte
        // that was read.
        uint8_t value;
    };
    const auto smart = [](Rig &r, const std::vector<uint8_t> &image) { return r.write(banks::kBanks[0], image); };
    const Case cases[] = {
        {"a chip not in the table", {}, chip, [](auto &v) { v[0x1000] ^= 0xFF; },
         [](Rig &r, const std::vector<uint8_t> &image) {
             // Calls the engine directly, since Rig::write always reports the chip as known.
             const std::vector<uint8_t> bytes(image.begin(), image.begin() + 0x40000);
             return ops::writeBank(*r.link, banks::kBanks[3], bytes, {false, {}}, {}, r.hooks);
         },
         ops::Failure::UnknownChip, Step::Read, 0, 0},
        {"a layout that does not start at 0", {}, chip, [](auto &v) { v[0x1000] ^= 0xFF; },
         [](Rig &r, const std::vector<uint8_t> &image) {
             return r.write(banks::kBanks[0], image, {}, {0x10000, 0x20000});
         },
         ops::Failure::BadLayout, Step::Read, 0, 0},
        {"a byte that does not take", stuck, chip, [](auto &v) { v[0x51234] = 0x01; }, smart,
         ops::Failure::ProgramFailed, Step::Program, 0x51234, 0x01},
        {"not blank after the erase", stuck, erased, [](auto &v) { v[0x51234] = 0x00; },
         [](Rig &r, const std::vector<uint8_t> &image) {
             // Full mode forces the erase that the blank check follows. Going from 0xFE to 0x00
             // only clears bits, so a smart write would need no erase here.
             ops::WriteSteps ws;
             ws.mode = ops::WriteMode::Full;
             ws.blankCheck = true;
             return r.write(banks::kBanks[4], image, ws);
         },
         ops::Failure::NotBlank, Step::BlankCheck, 0x51234, 0xFE},
        {"an erase that never ends", hangs, chip, [](auto &v) { v[0x61234] = uint8_t(~v[0x61234]) | 1; }, smart,
         ops::Failure::EraseTimeout, Step::SectorErase, 0x60000, 0},
        {"the board unplugged while programming", unplug, erased, [](auto &v) { v = randomBytes(0x100000, 6); }, smart,
         ops::Failure::BoardLost, Step::Program, 0, 0},
        {"stopped in the program loop", {}, erased, [](auto &v) { v = randomBytes(0x100000, 7); },
         [](Rig &r, const std::vector<uint8_t> &image) {
             // Adds up progress during the program step only, so that bytes reported by other
             // steps cannot trigger the stop. It relies on begin having recorded a step first.
             r.hooks.advance = [&r](uint64_t n) { r.programmed += r.steps.back() == Step::Program ? n : 0; };
             r.hooks.stopRequested = [&r] { return r.programmed >= 2 * ops::FlashSteps::kChunk; };
             return r.write(banks::kBanks[0], image);
         },
         ops::Failure::Stopped, Step::Program, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.chip, c.settings);
        std::vector<uint8_t> image = c.chip;
        c.change(image);
        const ops::WriteResult w = c.write(r, image);
        EXPECT_EQ(w.failure.kind, c.kind);
        EXPECT_FALSE(w.ok());
        EXPECT_FALSE(w.verified);
        if (c.kind == ops::Failure::UnknownChip || c.kind == ops::Failure::BadLayout) {
            EXPECT_TRUE(zelnosim::board().trace().empty()) << "refused before any call";
            // Compares two truths: the text must be there for a bad layout and must be absent for
            // an unknown chip.
            EXPECT_EQ(c.kind == ops::Failure::BadLayout, w.failure.layoutProblem.contains(QLatin1String("starts at 0x10000")));
            continue;
        }
        EXPECT_EQ(w.failure.step, c.step);
        EXPECT_EQ(w.failure.address, c.address);
        EXPECT_EQ(w.failure.value, c.value);
        if (c.kind == ops::Failure::BoardLost)
            continue;   // what the board was left in, nobody can tell
        EXPECT_FALSE(zelnosim::board().inBypass());
        EXPECT_FALSE(zelnosim::board().flashAccess());
        if (c.kind == ops::Failure::Stopped) {
            EXPECT_EQ(w.programmed, r.programmed) << "counted up to the stop";
            // The stop is asked for at two chunks, so it has to take effect before a third is
            // complete.
            EXPECT_LT(w.programmed, 3 * ops::FlashSteps::kChunk);
        }
    }
}

// A verify that finds differences is no failure of a step: the result names the first
// difference also when no address is to be listed.
TEST(WriteEngine, VerifyNamesTheFirstDifferenceWhenNoneIsListed)
{
    zelnosim::Settings stuck;
    stuck.stuckAtZero = {{0x41234, 0x01}, {0x45678, 0x80}};
    const std::vector<uint8_t> erased(0x100000, 0xFF);
    Rig r(erased, stuck);
    ops::WriteSteps ws;
    // Limits the list of addresses only; the count and the first difference are still kept.
    ws.maxDiffs = 0;
    // The image wants 0xFF where the chip reads 0xFE and 0x7F: nothing to program.
    const ops::WriteResult w = r.write(banks::kBanks[4], erased, ws);
    EXPECT_FALSE(w.failure);
    // Says that the comparison ran to its end, not that it matched; ok() is what also demands no
    // differences.
    EXPECT_TRUE(w.verified);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.verify.count, 2u);
    EXPECT_TRUE(w.verify.listed.empty());
    // Ends the test here when there is no first difference, because the lines below dereference
    // it.
    ASSERT_TRUE(w.verify.first);
    // The lower of the two stuck addresses. Its bit 0 is held at 0, so 0xFF reads back as 0xFE.
    EXPECT_EQ(w.verify.first->address, 0x41234u);
    EXPECT_EQ(w.verify.first->expected, 0xFF);
    EXPECT_EQ(w.verify.first->actual, 0xFE);
}

// A full write whose read of the chip ends early (a stop, a lost board) writes nothing
// after it and is no success: the bytes below the bank it did not read would be lost,
// and a blank check that did not run says nothing of the erase.
TEST(WriteEngine, AFullWriteEndsWhereAReadOfItFails)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 8);
    std::vector<uint8_t> image = chip;
    const std::vector<uint8_t> bank = randomBytes(0x40000, 9);
    std::copy(bank.begin(), bank.end(), image.begin() + 0x40000);
    struct Case {
        const char *name;
        Step at;        // the step in which it happens: its first occurrence
        bool unplug;    // the board stops answering, else one stop is asked for
        ops::Failure kind;
    };
    const Case cases[] = {
        {"stopped reading below the bank", Step::ReadOutside, false, ops::Failure::Stopped},
        {"stopped in the blank check", Step::BlankCheck, false, ops::Failure::Stopped},
        {"the board lost in the blank check", Step::BlankCheck, true, ops::Failure::BoardLost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelnosim::Settings wide;
        wide.sectorStarts.assign(kWide.begin(), kWide.end());
        Rig r(chip, wide);
        bool armed = false;
        r.hooks.begin = [&](Step step, uint32_t, uint64_t) {
            r.steps.push_back(step);
            if (step != c.at || std::count(r.steps.begin(), r.steps.end(), step) != 1)
                return;
            if (c.unplug)
                zelnosim::board().setPort(0);
            else
                armed = true;
        };
        // Only once: a step that ran on after it would find no stop asked for.
        r.hooks.stopRequested = [&] { return std::exchange(armed, false); };
        ops::WriteSteps ws;
        ws.mode = ops::WriteMode::Full;
        ws.blankCheck = true;
        const ops::WriteResult w = r.write(banks::kBanks[4], image, ws, kWide);
        EXPECT_EQ(w.failure.kind, c.kind);
        EXPECT_EQ(w.failure.step, c.at);
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(w.programmed, 0u);
        EXPECT_FALSE(w.verified);
        EXPECT_EQ(r.steps.back(), c.at) << "no step after it";
        zelnosim::board().setPort(0x378);
        if (c.at == Step::ReadOutside)
            EXPECT_EQ(zelnosim::board().memory(), chip) << "nothing erased";
    }
}

// A smart write compares the whole sectors it touches: for a bank not at 0 it reads those
// and no byte more.
TEST(WriteEngine, ASmartWriteReadsTheSectorsItTouches)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 10);
    struct Case {
        const char *name;
        std::vector<int32_t> layout;
        uint32_t from, bytes;
    };
    const Case cases[] = {
        {"sectors on the bank's edges", kBottomBoot, 0x40000, 0x40000},
        {"sectors over the bank's edges", kWide, 0x30000, 0x60000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelnosim::Settings s;
        s.sectorStarts.assign(c.layout.begin(), c.layout.end());
        Rig r(chip, s);
        std::vector<std::pair<uint32_t, uint64_t>> reads;
        r.hooks.begin = [&](Step step, uint32_t address, uint64_t total) {
            if (step == Step::Read)
                reads.emplace_back(address, total);
        };
        const ops::WriteResult w = r.write(banks::kBanks[4], chip, {}, c.layout);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(reads, (std::vector<std::pair<uint32_t, uint64_t>>{{c.from, c.bytes}}));
        EXPECT_EQ(test::countOf(zelnosim::Call::GetDat), long(c.bytes) + 0x40000) << "the region, then the bank's verify";
    }
}

} // namespace

namespace {

// Whether the trace holds a cycle that erases or programs: the erase setup, a program or
// the bypass entry after the unlock cycles.
bool anyEraseOrProgramCycle()
{
    for (const zelnosim::Call &c : zelnosim::board().trace())
        if (c.fn == zelnosim::Call::SetDat && (c.a == 0x80 || c.a == 0xA0 || c.a == 0x20))
            return true;
    return false;
}

// 0x90 at the command address.
long autoselects()
{
    long n = 0;
    int32_t address = -1;
    for (const zelnosim::Call &c : zelnosim::board().trace()) {
        if (c.fn == zelnosim::Call::SetAdr)
            address = c.a;
        else if (c.fn == zelnosim::Call::SetDat && c.a == 0x90 && address == 0xAAA)
            ++n;
    }
    return n;
}

} // namespace

// The protection of the sectors a write would erase or program is read once, and a
// protected one stops the write before its first erase or program cycle.
TEST(WriteEngine, ProtectedSectorsStopTheWriteBeforeAnyEraseOrProgramCycle)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 21);
    zelnosim::Settings s;
    s.protectedSectors = {0xE0000, 0xF0000};
    struct Case {
        const char *name;
        uint32_t changedAt;   // one byte of bank 256K-4 set to a value that needs an erase
        ops::WriteMode mode;
        std::vector<uint32_t> refused;
    };
    const Case cases[] = {
        {"smart, in a protected sector", 0xF1234, ops::WriteMode::Smart, {0xF0000}},
        {"full: every sector of the bank", 0xC0000, ops::WriteMode::Full, {0xE0000, 0xF0000}},
        {"smart, clear of them", 0xC1234, ops::WriteMode::Smart, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = chip;
        image[c.changedAt] = uint8_t(~chip[c.changedAt]);
        Rig r(chip, s);
        ops::WriteSteps ws;
        ws.mode = c.mode;
        const ops::WriteResult w = r.write(banks::kBanks[6], image, ws);
        EXPECT_EQ(autoselects(), 1) << "read once";
        if (c.refused.empty()) {
            EXPECT_TRUE(w.ok());
            EXPECT_EQ(zelnosim::board().memory()[c.changedAt], image[c.changedAt]);
            continue;
        }
        EXPECT_EQ(w.failure.kind, ops::Failure::Protected);
        EXPECT_EQ(w.failure.sectors, c.refused);
        EXPECT_FALSE(anyEraseOrProgramCycle());
        EXPECT_TRUE(w.nothingWritten());
        EXPECT_EQ(zelnosim::board().memory(), chip);
        EXPECT_FALSE(zelnosim::board().flashAccess());
        EXPECT_FALSE(zelnosim::board().inAutoselect());
    }
    // Nothing to write: no protection read at all.
    Rig same(chip, s);
    EXPECT_TRUE(same.write(banks::kBanks[6], chip).nothingWritten());
    EXPECT_EQ(autoselects(), 0);
}
