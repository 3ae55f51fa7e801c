// The chip model against the 29LV800 datasheet: command sequences, status bits,
// sector layouts, unlock bypass and the time-outs of the embedded algorithms.
#include "sim_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using zelnosim::Board;
using zelnosim::Settings;
using simtest::Bus;

namespace {

// Masks for the status byte read during a program or erase. DQ7 is the complement of data bit 7
// while programming and 0 while erasing, DQ6 toggles from read to read, DQ5 reports the time
// limit, DQ3 the end of the sector window, and DQ2 toggles only for addresses in an erasing
// sector.
constexpr uint8_t DQ7 = 0x80, DQ6 = 0x40, DQ5 = 0x20, DQ3 = 0x08, DQ2 = 0x04;

// Splits a packed ID: 0x015B gives manufacturer 0x01 and device 0x5B. A boot layout of -1 leaves
// the choice to the device code, while 0 forces the top layout and 1 the bottom one.
Settings chip(uint16_t id, int bootLayout = -1)
{
    Settings s;
    s.manufacturer = static_cast<uint8_t>(id >> 8);
    s.device = static_cast<uint8_t>(id & 0xFF);
    s.bootLayout = bootLayout;
    return s;
}

class Chip : public ::testing::Test {
protected:
    // Must stay declared before the bus, which is built from it; members are initialised in
    // declaration order.
    Board board;
    Bus bus{board};
    // Manual clock in seconds. It moves only when a test adds to it, so time limits can be
    // approached from both sides without waiting.
    double t = 100.0;

    // With flash access off, reads give 0xFF and no bus cycle reaches the chip, so access comes
    // first.
    void SetUp() override { bus.accessOn(); }

    // The factor stretches the chip's own durations, so tests multiply their clock steps by it
    // too: 8 us at factor 10 becomes 80 us.
    void useManualClock(double factor)
    {
        board.setTimeFactor(factor);
        // Captures the fixture, not the value, so the board sees later changes to the clock.
        board.setTimeSource([this] { return t; });
    }
    // For tests that loop over cases: SetUp runs once per test, so access has to be switched on
    // again after each reset here.
    void restart(const Settings &s)
    {
        board.reset(s);
        bus.accessOn();
    }
    // Writes the array directly, without commands, and can therefore raise bits from 0 to 1, which
    // programming cannot. A background other than 0xFF makes erased bytes stand out.
    void fill(uint8_t v) { std::fill(board.memory().begin(), board.memory().end(), v); }
};

// ---- identification ----

struct IdCase {
    uint16_t id;
    const char *name;
};

class Identify : public Chip, public ::testing::WithParamInterface<IdCase> {};

TEST_P(Identify, AutoselectGivesCodesUntilReset)
{
    const IdCase c = GetParam();
    restart(chip(c.id));
    // Markers under the addresses where autoselect answers. They differ from the codes, so a read
    // tells which mode the chip is in.
    board.memory()[0x000] = 0x12;
    board.memory()[0x002] = 0x34;
    board.memory()[0x10002] = 0x56;

    bus.autoselect();
    EXPECT_TRUE(board.inAutoselect());
    // Manufacturer at X00, device at X02, protection at SA+04 (unprotected); upper
    // address bits do not matter for the codes.
    EXPECT_EQ(bus.read(0x000), c.id >> 8);
    EXPECT_EQ(bus.read(0x002), c.id & 0xFF);
    EXPECT_EQ(bus.read(0x004), 0x00);
    EXPECT_EQ(bus.read(0x10002), c.id & 0xFF);
    EXPECT_EQ(bus.read(0xF0004), 0x00);
    // Reading does not leave autoselect; the reset command does, from any address.
    EXPECT_EQ(bus.read(0x000), c.id >> 8);
    bus.write(0x7777, 0xF0);
    EXPECT_FALSE(board.inAutoselect());
    EXPECT_EQ(bus.read(0x000), 0x12);
    EXPECT_EQ(bus.read(0x002), 0x34);
    EXPECT_EQ(bus.read(0x10002), 0x56);
}

// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FourChips, Identify,
                         ::testing::Values(IdCase{0x01DA, "AmdTop"}, IdCase{0x015B, "AmdBottom"},
                                           IdCase{0x04DA, "FujitsuTop"}, IdCase{0x045B, "FujitsuBottom"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sequences that break off somewhere put the chip back into read mode; the command
// addresses decode only the low address bits.
TEST_F(Chip, CommandSequencesNeedTheirExactCycles)
{
    struct Case {
        const char *what;
        // Address and data of each write, in order.
        std::vector<std::pair<uint32_t, uint8_t>> cycles;
        bool autoselect;
    };
    // Only the low address bits count: 0x7FAAA and 0x3555 end in 0xAAA and 0x555 and pass. A stray
    // first cycle does no harm because no sequence has begun. After the unknown command the
    // sequence is dropped, so 0x55 and 0x90 without a new 0xAA do nothing.
    const Case cases[] = {
        {"datasheet sequence", {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x90}}, true},
        {"upper address bits ignored", {{0x7FAAA, 0xAA}, {0x3555, 0x55}, {0xFFAAA, 0x90}}, true},
        {"word-mode addresses", {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}}, false},
        {"wrong second address", {{0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0x90}}, false},
        {"wrong second data", {{0xAAA, 0xAA}, {0x555, 0x54}, {0xAAA, 0x90}}, false},
        {"command at wrong address", {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAB, 0x90}}, false},
        {"reset inside the sequence", {{0xAAA, 0xAA}, {0x555, 0xF0}, {0xAAA, 0x90}}, false},
        {"stray cycle first", {{0x123, 0x00}, {0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x90}}, true},
        {"unknown command", {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x77}, {0x555, 0x55}, {0xAAA, 0x90}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh start per case, so that a half-finished sequence or autoselect mode cannot leak
        // into the next one.
        restart(chip(0x01DA));
        board.memory()[0] = 0x3C;
        for (auto [a, d] : c.cycles)
            bus.write(a, d);
        EXPECT_EQ(board.inAutoselect(), c.autoselect);
        EXPECT_EQ(bus.read(0), c.autoselect ? 0x01 : 0x3C);
    }
}

// ---- programming ----

TEST_F(Chip, ProgramOnlyClearsBitsAndFailsWithDq5)
{
    // A case fails when the data has a 1 where the old byte has a 0, that is when data & ~old is
    // not zero. 0x30 over 0xF0 gives 0 and works; 0x80 over 0x7F gives 0x80 and fails.
    struct Case {
        uint8_t old, data;
        bool fails;
    };
    const Case cases[] = {
        {0xFF, 0x5A, false}, {0xF0, 0x30, false}, {0x5A, 0x5A, false}, {0xFF, 0x00, false},
        {0xFF, 0xFF, false}, {0x0F, 0xFF, true},  {0x00, 0x01, true},  {0x7F, 0x80, true},
        {0x80, 0x7F, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "old " << int(c.old) << " data " << int(c.data));
        restart(Settings());
        const uint32_t a = 0x4321;
        board.memory()[a] = c.old;
        bus.program(a, c.data);
        const int32_t first = bus.read(a);
        if (!c.fails) {
            // Time factor 0: the first status read already shows the data.
            EXPECT_EQ(first, c.data);
            EXPECT_FALSE(board.busy());
            continue;
        }
        // Time limit exceeded: DQ7 stays the complement of data bit 7, DQ6 toggles,
        // DQ5 is up, at any address, until a reset.
        const int32_t second = bus.read(0x9999);
        for (int32_t v : {first, second}) {
            EXPECT_EQ(v & DQ7, ~c.data & DQ7);
            EXPECT_EQ(v & DQ5, DQ5);
        }
        // Holds only for two consecutive reads; another read in between would flip DQ6 once more
        // and make them equal.
        EXPECT_NE(first & DQ6, second & DQ6);
        EXPECT_TRUE(board.busy());
        bus.write(a, 0xA0);   // commands other than reset are ignored
        EXPECT_TRUE(board.busy());
        bus.write(0x0, 0xF0);
        EXPECT_FALSE(board.busy());
        // The failed program has still cleared the bits it could: 0x7F over 0x80 leaves 0x00, and
        // 0xFF over 0x0F leaves 0x0F.
        EXPECT_EQ(bus.read(a), c.old & c.data);
    }
}

// The parameter is the time factor. Running the same steps at several factors shows that the
// durations scale with it.
class TimedChip : public Chip, public ::testing::WithParamInterface<double> {};

TEST_P(TimedChip, DataPollingAndToggleWhileProgramming)
{
    const double f = GetParam();
    useManualClock(f);
    const uint32_t a = 0x1000;
    // The two bytes cover both polarities of DQ7: it reads 1 while 0x00 is programmed and 0 while
    // 0xA5 is. Adding the byte to the address gives each its own erased cell, 0x1000 and 0x10A5.
    for (uint8_t data : {uint8_t(0x00), uint8_t(0xA5)}) {
        SCOPED_TRACE(int(data));
        bus.program(a + data, data);
        ASSERT_TRUE(board.busy());
        // No earlier read exists on the first pass, so -1 skips the toggle check.
        int32_t prev = -1;
        for (int i = 0; i < 4; ++i) {
            const int32_t v = bus.readHere();
            EXPECT_EQ(v & DQ7, ~data & DQ7);
            EXPECT_EQ(v & DQ5, 0);
            if (prev >= 0) {
                EXPECT_NE(v & DQ6, prev & DQ6) << "DQ6 toggles on every read";
            }
            prev = v;
        }
        t += 8e-6 * f;
        EXPECT_EQ(bus.readHere() & DQ7, ~data & DQ7) << "still busy before 9 us";
        // The total is now 9.5 us, past the 9 us a byte takes. The two equal reads that follow
        // show that toggling has ended.
        t += 1.5e-6 * f;
        EXPECT_EQ(bus.readHere(), data);
        EXPECT_EQ(bus.readHere(), data);
    }
}

TEST_P(TimedChip, FailingProgramRaisesDq5OnlyAfterTheTimeLimit)
{
    const double f = GetParam();
    useManualClock(f);
    board.memory()[0x20] = 0x00;
    // Bit 7 would have to rise from 0 to 1, so this can never succeed. As data bit 7 is 1, DQ7
    // reads 0 throughout, and only DQ5 changes between the checks at 100 us and 350 us.
    bus.program(0x20, 0x80);
    t += 100e-6 * f;
    int32_t v = bus.readHere();
    EXPECT_EQ(v & (DQ7 | DQ5), 0) << "busy, limit not reached";
    t += 250e-6 * f;
    v = bus.readHere();
    EXPECT_EQ(v & (DQ7 | DQ5), DQ5);
    t += 10.0;
    EXPECT_EQ(bus.readHere() & DQ5, DQ5) << "stays until reset";
    bus.write(0, 0xF0);
    EXPECT_EQ(bus.read(0x20), 0x00);
}

TEST_P(TimedChip, SectorEraseStatusBits)
{
    const double f = GetParam();
    useManualClock(f);
    fill(0x00);
    // Bottom boot (default 0x5B): 0x04000-0x05FFF is the first 8 KB sector.
    bus.sectorErase(0x04000);
    ASSERT_TRUE(board.busy());

    // The address matters here, since DQ2 depends on whether it lies in an erasing sector.
    auto status = [&](uint32_t a) { return bus.read(a); };
    int32_t in1 = status(0x05000), in2 = status(0x05000);
    EXPECT_EQ(in1 & DQ7, 0);
    EXPECT_EQ(in1 & DQ3, 0) << "window for more sectors still open";
    EXPECT_NE(in1 & DQ6, in2 & DQ6);
    EXPECT_NE(in1 & DQ2, in2 & DQ2) << "DQ2 toggles inside the erasing sector";
    const int32_t out1 = status(0x06000), out2 = status(0x06000);
    EXPECT_EQ(out1 & DQ2, out2 & DQ2) << "DQ2 steady outside it";
    EXPECT_NE(out1 & DQ6, out2 & DQ6);

    // Past the window in which further sectors are accepted; the erase itself is now running.
    t += 60e-6 * f;
    EXPECT_EQ(status(0x04000) & DQ3, DQ3) << "window closed";
    t += 0.5 * f;
    EXPECT_NE(status(0x04000), 0xFF);
    EXPECT_EQ(board.memory()[0x04000], 0x00) << "contents change when the erase completes";
    // About 0.8 s in total, enough for one sector. The reads below probe both ends of the sector
    // and the bytes just outside it.
    t += 0.3 * f;
    EXPECT_EQ(status(0x04000), 0xFF);
    EXPECT_EQ(status(0x05FFF), 0xFF);
    EXPECT_EQ(status(0x06000), 0x00);
    EXPECT_EQ(status(0x03FFF), 0x00);
}

TEST_P(TimedChip, MoreSectorsInsideTheWindowAndAbortByOtherCommand)
{
    const double f = GetParam();
    useManualClock(f);
    fill(0x00);
    bus.sectorErase(0x20000);
    t += 20e-6 * f;
    // A further sector needs only this one cycle, with no new unlock sequence; the address picks
    // the sector.
    bus.write(0x50000, 0x30);
    t += 20e-6 * f;
    bus.write(0x70000, 0x30);
    t += 60e-6 * f;
    bus.write(0x90000, 0x30);   // too late: ignored
    // Allows 0.7 s for each of the three accepted sectors. The fourth must remain 0x00, as must
    // 0x30000, which was never named.
    t += 3 * 0.7 * f;
    EXPECT_EQ(bus.read(0x20000), 0xFF);
    EXPECT_EQ(bus.read(0x5FFFF), 0xFF);
    EXPECT_EQ(bus.read(0x70000), 0xFF);
    EXPECT_EQ(bus.read(0x90000), 0x00);
    EXPECT_EQ(bus.read(0x30000), 0x00);

    // Any other command inside the window stops the erase before it starts.
    bus.sectorErase(0xA0000);
    bus.write(0xA0000, 0xF0);
    EXPECT_FALSE(board.busy());
    t += 5.0;
    EXPECT_EQ(bus.read(0xA0000), 0x00);
}

TEST_P(TimedChip, ChipEraseTakesFourteenSeconds)
{
    const double f = GetParam();
    useManualClock(f);
    fill(0x12);
    bus.chipErase();
    // Checks just before and just after the 14 s mark: 13.9 s and 14.1 s at factor 1, 139 s and
    // 141 s at factor 10.
    t += 13.9 * f;
    const int32_t a = bus.readHere(), b = bus.readHere();
    EXPECT_EQ(a & (DQ7 | DQ3), DQ3);
    EXPECT_NE(a & DQ2, b & DQ2) << "every sector is erasing";
    EXPECT_TRUE(board.busy());
    t += 0.2 * f;
    EXPECT_EQ(bus.readHere(), 0xFF);
    EXPECT_TRUE(std::all_of(board.memory().begin(), board.memory().end(), [](uint8_t v) { return v == 0xFF; }));
}

// The name drops the fraction, so factors such as 1.0 and 1.5 would clash as x1.
INSTANTIATE_TEST_SUITE_P(Factors, TimedChip, ::testing::Values(1.0, 10.0),
                         [](const auto &info) { return "x" + std::to_string(int(info.param)); });

// ---- erase ----

// Erasing each sector in turn must wipe exactly the datasheet's sector.
TEST_F(Chip, SectorLayoutsOfBothBootBlocks)
{
    // Start addresses in rising order. The top layout ends in sectors of 32, 8, 8 and 16 KB; the
    // bottom layout mirrors this at the start of the chip. The others are 64 KB.
    const std::vector<uint32_t> top = {0x00000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000,
                                       0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000,
                                       0xE0000, 0xF0000, 0xF8000, 0xFA000, 0xFC000};
    const std::vector<uint32_t> bottom = {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000,
                                          0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000,
                                          0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
    struct Case {
        Settings s;
        // Refers to one of the lists above, which must outlive the cases.
        const std::vector<uint32_t> &starts;
    };
    // The last three show the setting against the device code: 0xA7 is top by default and bottom
    // when forced, and 0x5B, normally bottom, is forced to top.
    const Case cases[] = {
        {chip(0x01DA), top}, {chip(0x04DA), top}, {chip(0x015B), bottom}, {chip(0x045B), bottom},
        {chip(0x01A7, 1), bottom}, {chip(0x01A7), top}, {chip(0x015B, 0), top},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.s.device) << " boot " << c.s.bootLayout);
        restart(c.s);
        for (size_t i = 0; i < c.starts.size(); ++i) {
            const uint32_t start = c.starts[i];
            // The last sector has no successor and runs to the end of the 1 MB array.
            const uint32_t end = i + 1 < c.starts.size() ? c.starts[i + 1] : 0x100000;
            fill(0x00);
            // Erase through an address in the middle of the sector.
            bus.sectorErase(start + (end - start) / 2 + 1);
            EXPECT_EQ(bus.readHere(), 0xFF) << "first poll read already final";
            const auto &m = board.memory();
            // If nothing was erased, this gives the array size, which matches no start address.
            const auto first = std::find(m.begin(), m.end(), 0xFF) - m.begin();
            const auto count = std::count(m.begin(), m.end(), 0xFF);
            EXPECT_EQ(first, static_cast<long>(start)) << "sector " << i;
            EXPECT_EQ(count, static_cast<long>(end - start)) << "sector " << i;
        }
    }
}

TEST_F(Chip, ChipEraseAtFactorZeroAndInBypass)
{
    fill(0x00);
    bus.chipErase();
    EXPECT_EQ(bus.readHere(), 0xFF);
    EXPECT_EQ(std::count(board.memory().begin(), board.memory().end(), 0xFF), 0x100000);

    // Unlock bypass takes the erase commands without unlock cycles and returns to bypass.
    fill(0x00);
    bus.bypassEnter();
    bus.write(0x1234, 0x80);
    bus.write(0x4321, 0x10);
    EXPECT_EQ(bus.read(0x80000), 0xFF);
    EXPECT_TRUE(board.inBypass());
    // Sets the background again; after the chip erase, a sector erase would leave no trace.
    fill(0x00);
    bus.write(0, 0x80);
    bus.write(0x30000, 0x30);
    EXPECT_EQ(bus.read(0x3FFFF), 0xFF);
    EXPECT_EQ(bus.read(0x40000), 0x00);
    EXPECT_TRUE(board.inBypass());
}

TEST_F(Chip, HangingEraseTogglesForeverUntilReleased)
{
    board.setEraseHangs(true);
    fill(0x00);
    bus.sectorErase(0x10000);
    // The poll compares consecutive reads; they must never settle or read 0xFF.
    int32_t prev = bus.readHere();
    for (int i = 0; i < 100000; ++i) {
        const int32_t v = bus.readHere();
        // ASSERT rather than EXPECT, so that a fault ends the loop at once instead of reporting up
        // to 100000 times.
        ASSERT_NE(v, prev);
        ASSERT_NE(v, 0xFF);
        prev = v;
    }
    bus.write(0, 0xF0);
    EXPECT_TRUE(board.busy()) << "reset does not stop an erase";
    // Once released, the pending erase completes by the next read, as the time factor is 0.
    board.setEraseHangs(false);
    EXPECT_EQ(bus.read(0x10000), 0xFF);
    EXPECT_FALSE(board.busy());
}

// ---- unlock bypass ----

TEST_F(Chip, BypassProgramsWithTwoCyclesAndExits)
{
    // Both second bytes end bypass. Each pair runs on a restarted board, and the exit cycles use
    // unrelated addresses because the address plays no part.
    const std::pair<uint8_t, uint8_t> exits[] = {{0x90, 0x00}, {0x90, 0xF0}};
    for (auto [first, second] : exits) {
        SCOPED_TRACE(::testing::Message() << "exit 90 " << std::hex << int(second));
        restart(Settings());
        bus.bypassEnter();
        ASSERT_TRUE(board.inBypass());
        for (uint32_t a = 0x500; a < 0x510; ++a)
            bus.bypassProgram(a, static_cast<uint8_t>(a));
        EXPECT_EQ(bus.read(0x505), 0x05) << "array reads in bypass";
        // Without unlock cycles these are not commands in read mode, but they are in bypass.
        bus.write(0x777, 0xF0);
        EXPECT_TRUE(board.inBypass()) << "reset is not an exit";
        bus.write(0x777, 0x90);
        // A wrong second byte cancels the exit, so the valid one below must begin with 0x90 again.
        bus.write(0x777, 0x55);
        EXPECT_TRUE(board.inBypass()) << "0x90 needs 0x00 or 0xF0";
        bus.write(0x12345, first);
        bus.write(0x54321, second);
        EXPECT_FALSE(board.inBypass());
        // Back in read mode: a bare A0 + data does not program any more.
        bus.bypassProgram(0x600, 0x00);
        EXPECT_EQ(bus.read(0x600), 0xFF);
        for (uint32_t a = 0x500; a < 0x510; ++a)
            EXPECT_EQ(board.memory()[a], static_cast<uint8_t>(a));
    }
}

// The program run's exit after a failed byte: 0x90 is ignored while DQ5 is up, 0xF0
// resets, and the chip must end in read mode, not in bypass.
TEST_F(Chip, BypassExitAfterFailedByteEndsInReadMode)
{
    board.memory()[0x100] = 0x00;
    bus.bypassEnter();
    // Bit 0 and others would have to rise, so the byte fails. Data bit 7 is 0 this time, so DQ7
    // reads 1 together with DQ5.
    bus.bypassProgram(0x100, 0x7F);
    EXPECT_EQ(bus.readHere() & (DQ7 | DQ5), DQ7 | DQ5);
    bus.writeHere(0x90);
    bus.writeHere(0xF0);
    EXPECT_FALSE(board.busy());
    EXPECT_FALSE(board.inBypass());
    // Tells the two modes apart: in bypass this pair would program 0x00, while in read mode the
    // byte stays 0xFF.
    bus.bypassProgram(0x200, 0x00);
    EXPECT_EQ(bus.read(0x200), 0xFF);
}

// ---- faults ----

TEST_F(Chip, StuckBitsReadZeroAndRefuseProgramming)
{
    // The mask names the bits that read as 0: 0x01 turns 0xFF into 0xFE, and 0x80 turns it into
    // 0x7F.
    board.setStuckAtZero(0x8000, 0x01);
    board.setStuckAtZero(0xFFFFF, 0x80);
    EXPECT_EQ(bus.read(0x8000), 0xFE);
    EXPECT_EQ(bus.read(0xFFFFF), 0x7F);
    EXPECT_EQ(bus.read(0x8001), 0xFF);

    // An erase still completes; only the read shows the bit.
    fill(0x00);
    bus.chipErase();
    EXPECT_EQ(bus.readHere(), 0xFF);
    EXPECT_EQ(bus.read(0x8000), 0xFE);

    bus.program(0x8000, 0xFE);   // the stuck bit wanted as 0: fine
    EXPECT_EQ(bus.readHere(), 0xFE);
    bus.program(0xFFFFF, 0xF0);   // wanted as 1: time limit
    EXPECT_EQ(bus.readHere() & (DQ7 | DQ5), DQ5);
    bus.write(0, 0xF0);
    // The other bits were programmed despite the failure: 0xF0 without the stuck bit 7 is 0x70.
    EXPECT_EQ(bus.read(0xFFFFF), 0x70);
}

TEST_F(Chip, ReadFailuresHitOnlyArrayReads)
{
    board.memory()[0x42] = 0x99;
    // The next two array reads give 0x55. Autoselect reads and reads with access off must not use
    // up this count, so both come before the array reads, and the third of those shows the real
    // 0x99.
    board.setReadFailures(2, 0x55);
    bus.autoselect();
    EXPECT_EQ(bus.read(0), 0x01) << "autoselect reads are not array reads";
    bus.write(0, 0xF0);
    bus.accessOff();
    EXPECT_EQ(bus.read(0x42), 0xFF) << "no bus cycle without flash access";
    bus.accessOn();
    EXPECT_EQ(bus.read(0x42), 0x55);
    EXPECT_EQ(bus.read(0x42), 0x55);
    EXPECT_EQ(bus.read(0x42), 0x99);
}

} // namespace
