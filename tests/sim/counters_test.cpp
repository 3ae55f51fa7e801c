// The statistics file, replugging and custom sector layouts: what a program's tests
// count on to see what it did to the chip.
#include "sim_bus.h"

#include <gtest/gtest.h>

#include "Portable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using zelnosim::Board;
using zelnosim::Settings;
using simtest::Bus;

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("zelnosim-counters-" + std::to_string(testkit::processId()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

std::map<std::string, std::string> readStats(const fs::path &file)
{
    std::map<std::string, std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

bool echoes(Board &b, int16_t port = 0x378)
{
    for (uint8_t n : {1, 2, 4, 8}) {
        int32_t v = -1;
        b.SetNibble(port, 8, n, 0);
        b.GetConfig(port, &v, 0);
        if (v != n)
            return false;
    }
    return true;
}

TEST(Counters, StatisticsFileCountsErasesProgramsAndTheStateAtShutdown)
{
    TempDir dir;
    Settings s;
    s.statsFile = (dir.path / "stats.txt").string();
    Board b(s);
    Bus bus{b};
    bus.accessOn();
    bus.sectorErase(0x40000);
    bus.sectorErase(0x4FFFF);   // any address inside names its sector
    bus.chipErase();
    bus.program(0x10, 0x00);
    bus.bypassEnter();
    bus.bypassProgram(0x11, 0x12);
    bus.bypassProgram(0x12, 0x34);
    // Left in bypass with access on: the file must say so.
    EXPECT_FALSE(fs::exists(s.statsFile)) << "written at ShutdownZelno only";
    b.ShutdownZelno();

    const auto st = readStats(s.statsFile);
    EXPECT_EQ(st.at("chip_erases"), "1");
    EXPECT_EQ(st.at("sector_erases"), "2");
    EXPECT_EQ(st.at("erased_sectors"), "0x40000,0x40000");
    EXPECT_EQ(st.at("programmed_bytes"), "3");
    EXPECT_EQ(st.at("boards"), "1");
    EXPECT_EQ(st.at("access_at_shutdown"), "1");
    EXPECT_EQ(st.at("bypass_at_shutdown"), "1");
    EXPECT_EQ(st.at("busy_at_shutdown"), "0");

    // A clean end, and counters since the reset only.
    b.reset(s);
    Bus again{b};
    again.accessOn();
    again.accessOff();
    b.ShutdownZelno();
    const auto clean = readStats(s.statsFile);
    EXPECT_EQ(clean.at("chip_erases"), "0");
    EXPECT_EQ(clean.at("erased_sectors"), "");
    EXPECT_EQ(clean.at("programmed_bytes"), "0");
    EXPECT_EQ(clean.at("access_at_shutdown"), "0");
    EXPECT_EQ(clean.at("bypass_at_shutdown"), "0");
}

TEST(Counters, ReplugAfterARunBringsAFreshBoardOnTheSamePort)
{
    Settings s;
    s.port = 0x278;
    s.replugAfterCalls = 20;
    s.replugCycles = 1;
    Board b(s);
    Bus bus{b, 0x278};
    b.memory()[5] = 0x00;

    // Idle calls before any run never unplug it.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(echoes(b, 0x278));

    // A run with a short pause (access off, then on again) goes on undisturbed.
    bus.accessOn();
    bus.program(0x10, 0x00);
    bus.accessOff();
    ASSERT_TRUE(echoes(b, 0x278));
    bus.accessOn();
    bus.accessOff();

    // After the run: 20 calls with access off, then the board is gone ...
    int answered = 0;
    while (echoes(b, 0x278) && answered < 100)
        ++answered;
    EXPECT_GE(answered, 2);
    EXPECT_LE(answered, 3);
    // ... for 20 calls, then a fresh board with an erased chip answers on the same port.
    int missed = 0;
    while (!echoes(b, 0x278) && missed < 100)
        ++missed;
    EXPECT_GE(missed, 2);
    EXPECT_LE(missed, 11);
    EXPECT_FALSE(b.flashAccess());
    EXPECT_EQ(b.memory()[5], 0xFF);
    EXPECT_EQ(b.memory()[0x10], 0xFF);

    // One cycle only: this board stays.
    bus.accessOn();
    bus.accessOff();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(echoes(b, 0x278));
}

TEST(Counters, CustomSectorLayoutDecidesWhatASectorEraseClears)
{
    Settings s;
    s.sectorStarts = {0x00000, 0x30000, 0x50000, 0x80000};
    Board b(s);
    Bus bus{b};
    for (uint32_t a : {0x2FFFFu, 0x30000u, 0x4FFFFu, 0x50000u})
        b.memory()[a] = 0x00;
    bus.accessOn();
    bus.sectorErase(0x41234);
    EXPECT_EQ(b.memory()[0x2FFFF], 0x00);
    EXPECT_EQ(b.memory()[0x30000], 0xFF);
    EXPECT_EQ(b.memory()[0x4FFFF], 0xFF);
    EXPECT_EQ(b.memory()[0x50000], 0x00);

    // The last sector runs to the chip's end.
    b.memory()[0xFFFFF] = 0x00;
    bus.sectorErase(0x80000);
    EXPECT_EQ(b.memory()[0xFFFFF], 0xFF);
}

TEST(Counters, EnvironmentVariables)
{
    struct Case {
        const char *name;
        const char *value;
        bool accepted;
    };
    const Case cases[] = {
        {"ZELNO_SIM_SECTORS", "0,30000,0x50000", true},
        {"ZELNO_SIM_SECTORS", "10000,20000", false},   // must start at 0
        {"ZELNO_SIM_SECTORS", "0,20000,20000", false}, // must rise
        {"ZELNO_SIM_SECTORS", "0,100000", false},      // must stay on the chip
        {"ZELNO_SIM_REPLUG", "100:3", true},
        {"ZELNO_SIM_REPLUG", "100", true},
        {"ZELNO_SIM_REPLUG", "0", false},
        {"ZELNO_SIM_REPLUG", "x:1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        testkit::setEnv(c.name, c.value);
        ::testing::internal::CaptureStderr();
        const Settings s = Board::settingsFromEnvironment();
        const std::string err = ::testing::internal::GetCapturedStderr();
        testkit::unsetEnv(c.name);
        EXPECT_EQ(err.empty(), c.accepted) << err;
        if (std::string(c.name) == "ZELNO_SIM_SECTORS")
            EXPECT_EQ(s.sectorStarts.empty(), !c.accepted);
        else
            EXPECT_EQ(s.replugAfterCalls > 0, c.accepted);
    }
    testkit::setEnv("ZELNO_SIM_REPLUG", "100:3");
    testkit::setEnv("ZELNO_SIM_STATS", "/tmp/x.txt");
    const Settings s = Board::settingsFromEnvironment();
    testkit::unsetEnv("ZELNO_SIM_REPLUG");
    testkit::unsetEnv("ZELNO_SIM_STATS");
    EXPECT_EQ(s.replugAfterCalls, 100);
    EXPECT_EQ(s.replugCycles, 3);
    EXPECT_EQ(s.statsFile, "/tmp/x.txt");
}

} // namespace
