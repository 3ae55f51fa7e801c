// The faults of a real board that the simulated one plays on request: protected
// sectors, a chip deaf to the autoselect sequence, bits that flip on reads, a slow port.
#include "sim_bus.h"

#include "Portable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
#include <vector>

using zelnosim::Board;
using zelnosim::Settings;
using simtest::Bus;

namespace {

class SimFaults : public ::testing::Test {
protected:
    Board board;
    // Must stay below board: members are initialised in declaration order, and this one is built
    // from board.
    Bus bus{board};

    void restart(const Settings &s)
    {
        board.reset(s);
        bus.accessOn();
    }
    void fill(uint8_t v) { std::fill(board.memory().begin(), board.memory().end(), v); }
};

Settings protecting(std::vector<uint32_t> starts)
{
    Settings s;   // 015B: bottom boot
    s.protectedSectors = std::move(starts);
    return s;
}

TEST_F(SimFaults, ProtectionReadsOneAtSectorStartPlusFourInAutoselect)
{
    restart(protecting({0x04000, 0xF0000}));
    bus.autoselect();
    EXPECT_EQ(bus.read(0x00004), 0x00);
    EXPECT_EQ(bus.read(0x04004), 0x01);
    EXPECT_EQ(bus.read(0x05FFC), 0x01);   // any address of the sector, A1 set
    EXPECT_EQ(bus.read(0x06004), 0x00);
    EXPECT_EQ(bus.read(0xF0004), 0x01);
    // This 0x01 is the manufacturer code, not the protection flag of the same value: address bit 2
    // is clear here and set in 0xF0004.
    EXPECT_EQ(bus.read(0xF0000), 0x01);   // the codes stay where they are
    EXPECT_EQ(bus.read(0xF0002), 0x5B);
    bus.write(0, 0xF0);
    EXPECT_EQ(bus.read(0xF0004), 0xFF);   // read mode: the array again
}

TEST_F(SimFaults, EraseLeavesProtectedSectorsAndProgramDoesNotChangeThem)
{
    restart(protecting({0x04000}));
    fill(0x00);
    bus.sectorErase(0x04000);
    EXPECT_EQ(bus.readHere(), 0x00);      // ended at once: array data, no status
    EXPECT_FALSE(board.busy());
    EXPECT_EQ(board.memory()[0x04000], 0x00);

    bus.chipErase();
    // These four bytes sit at both edges of the protected sector, 0x04000 to 0x05FFF: its
    // neighbours are erased, its own first and last byte are not.
    EXPECT_EQ(board.memory()[0x03FFF], 0xFF);
    EXPECT_EQ(board.memory()[0x04000], 0x00);
    EXPECT_EQ(board.memory()[0x05FFF], 0x00);
    EXPECT_EQ(board.memory()[0x06000], 0xFF);

    // Set directly, since the chip erase left this byte at 0x00; starting from 0xFF, a program of
    // 0x12 that got through would show.
    board.memory()[0x04010] = 0xFF;
    bus.program(0x04010, 0x12);
    EXPECT_FALSE(board.busy());
    EXPECT_EQ(bus.read(0x04010), 0xFF);
    bus.bypassEnter();
    bus.bypassProgram(0x04011, 0x34);
    // The free sector takes its byte, so the refused program just before did not end bypass mode.
    bus.bypassProgram(0x06000, 0x34);
    EXPECT_EQ(board.memory()[0x04011], 0x00);   // unchanged (was 0x00)
    EXPECT_EQ(board.memory()[0x06000], 0x34);
}

TEST_F(SimFaults, TimedEraseOfProtectedAndFreeSectorsErasesOnlyTheFree)
{
    Settings s = protecting({0x04000});
    s.timeFactor = 1;
    double t = 10;
    // Done without restart() so that the hand-driven time source is in place before the first bus
    // command.
    board.reset(s);
    board.setTimeSource([&] { return t; });
    bus.accessOn();
    fill(0x00);
    bus.chipErase();
    EXPECT_TRUE(board.busy());
    t += 20;
    EXPECT_FALSE(board.busy());
    EXPECT_EQ(board.memory()[0x04000], 0x00);
    EXPECT_EQ(board.memory()[0x00000], 0xFF);
}

TEST_F(SimFaults, ChipThatIgnoresAutoselectReturnsArrayData)
{
    Settings s;
    s.ignoresAutoselect = true;
    restart(s);
    // With autoselect working, addresses 0 and 2 would give the codes 0x01 and 0x5B, so the array
    // bytes differ from both.
    board.memory()[0] = 0x12;
    board.memory()[2] = 0x34;
    bus.autoselect();
    EXPECT_FALSE(board.inAutoselect());
    EXPECT_EQ(bus.read(0), 0x12);
    EXPECT_EQ(bus.read(2), 0x34);
    bus.program(0x100, 0x5A);   // the other commands still work
    EXPECT_EQ(board.memory()[0x100], 0x5A);
}

std::vector<int32_t> readTwice(Board &board, Bus &bus, int n)
{
    std::vector<int32_t> out;
    bus.setAddress(0);
    for (int i = 0; i < n; ++i) {
        out.push_back(bus.readHere());
        board.SetNibble(0x378, 9, 9, 0);
    }
    return out;
}

TEST_F(SimFaults, BitFlipsAreRareSingleBitAndRepeatWithTheSeed)
{
    Settings s;
    s.flipRate = 0.01;
    s.flipSeed = 7;
    restart(s);
    const auto first = readTwice(board, bus, 20000);
    int flips = 0;
    for (int32_t v : first) {
        if (v != 0xFF) {
            ++flips;
            // XOR leaves the bits that differ from the erased 0xFF: a read of 0xFD gives 0x02, one
            // bit. A result of -1 would leave 24 bits and fail.
            EXPECT_EQ(std::popcount(unsigned(v ^ 0xFF)), 1);
        }
    }
    // 20000 reads at a rate of 0.01 make about 200 flips; the limits leave 100 either way.
    EXPECT_GT(flips, 100);
    EXPECT_LT(flips, 300);
    EXPECT_TRUE(std::all_of(board.memory().begin(), board.memory().end(), [](uint8_t b) { return b == 0xFF; }));

    restart(s);
    // Equal lists show that a reset starts the flip sequence again from the seed instead of
    // continuing it.
    EXPECT_EQ(readTwice(board, bus, 20000), first);
    s.flipSeed = 8;
    restart(s);
    EXPECT_NE(readTwice(board, bus, 20000), first);
    s.flipRate = 0;
    restart(s);
    const auto clean = readTwice(board, bus, 20000);
    EXPECT_TRUE(std::all_of(clean.begin(), clean.end(), [](int32_t v) { return v == 0xFF; }));
}

TEST_F(SimFaults, EachBoardCallTakesTheCallTime)
{
    Settings s;
    s.callSeconds = 200e-6;
    restart(s);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i)
        bus.readHere();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 50 reads of at least one call each need 10 ms or more. There is no upper limit, as a loaded
    // machine can take far longer.
    EXPECT_GE(took, 50 * 200e-6);
}

TEST(SimFaultEnvironment, VariablesAndBadValues)
{
    testkit::setEnv("ZELNO_SIM_PROTECT", "F8000,0");
    testkit::setEnv("ZELNO_SIM_NO_AUTOSELECT", "1");
    testkit::setEnv("ZELNO_SIM_FLIPS", "0.001:42");
    testkit::setEnv("ZELNO_SIM_CALL_US", "2.5");
    ::testing::internal::CaptureStderr();
    Settings s = Board::settingsFromEnvironment();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The list is read as hex without a prefix and keeps the order given; it is not sorted.
    EXPECT_EQ(s.protectedSectors, (std::vector<uint32_t>{0xF8000, 0}));
    EXPECT_TRUE(s.ignoresAutoselect);
    EXPECT_DOUBLE_EQ(s.flipRate, 0.001);
    EXPECT_EQ(s.flipSeed, 42u);
    EXPECT_DOUBLE_EQ(s.callSeconds, 2.5e-6);

    // The number 100000 is hex too, the first address past a chip that ends at 0xFFFFF, and 2 is
    // too large for a rate.
    const std::pair<const char *, const char *> bad[] = {
        {"ZELNO_SIM_PROTECT", "F8000,"}, {"ZELNO_SIM_PROTECT", "100000"}, {"ZELNO_SIM_NO_AUTOSELECT", "yes"},
        {"ZELNO_SIM_FLIPS", "2"},        {"ZELNO_SIM_FLIPS", "0.1:x"},    {"ZELNO_SIM_CALL_US", "-1"},
    };
    // The valid values have to go first: left set, they would fill fields the loop expects at
    // their defaults.
    for (const char *n : {"ZELNO_SIM_PROTECT", "ZELNO_SIM_NO_AUTOSELECT", "ZELNO_SIM_FLIPS", "ZELNO_SIM_CALL_US"})
        testkit::unsetEnv(n);
    for (auto [name, value] : bad) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        testkit::setEnv(name, value);
        ::testing::internal::CaptureStderr();
        s = Board::settingsFromEnvironment();
        const std::string err = ::testing::internal::GetCapturedStderr();
        testkit::unsetEnv(name);
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_TRUE(s.protectedSectors.empty());
        EXPECT_FALSE(s.ignoresAutoselect);
        // For 0.1:x this means the valid rate is dropped along with the bad seed.
        EXPECT_EQ(s.flipRate, 0);
        EXPECT_EQ(s.callSeconds, 0);
    }
}

TEST(SimFaultEnvironment, ProtectionOfANonStartIsIgnoredWithAWarning)
{
    ::testing::internal::CaptureStderr();
    // The constructor prints the warning, so the board is made inside the capture. 0x04001 lies in
    // the sector at 0x04000 but is not rounded down to it, so the flag read below stays 0.
    Board board(protecting({0x04001}));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("04001 is not a sector start"), std::string::npos);
    Bus bus{board};
    bus.accessOn();
    bus.autoselect();
    EXPECT_EQ(bus.read(0x04004), 0x00);
}

} // namespace
