// The board around the chip: port, echo, flash access, address register, plugging,
// driver calls, tracing, the image file and the environment variables.
#include "sim_bus.h"

#include <gtest/gtest.h>

#include "Portable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using zelnosim::Board;
using zelnosim::Call;
using zelnosim::kNoBoardValue;
using zelnosim::Settings;
using simtest::Bus;

namespace fs = std::filesystem;

namespace {

// True when all four echo values come back on `port`, as the connection check tests.
bool echoes(Board &b, int16_t port)
{
    // The four values set one bit of the nibble at a time, so a line that is stuck or missing
    // makes at least one of them come back wrong.
    for (uint8_t n : {1, 2, 4, 8}) {
        // Starting at -1, which matches none of the four values, makes a GetConfig that leaves v
        // untouched count as no echo.
        int32_t v = -1;
        // The probe writes the same selector 8 that holds the flash access value, so calling
        // echoes() also switches flash access off on the board it reaches.
        b.SetNibble(port, 8, n, 0);
        b.GetConfig(port, &v, 0);
        if (v != n)
            return false;
    }
    // After a successful check the last value written, 8, is still held in selector 8. A full
    // check costs eight board calls, which matters to tests that count calls.
    return true;
}

// Reads back what selector 8 holds, or kNoBoardValue when no board answers on the port. It counts
// as one call against the plug and unplug counters.
int32_t config(Board &b, int16_t port)
{
    int32_t v = -1;
    b.GetConfig(port, &v, 0);
    return v;
}

TEST(Board, EchoAndHardwareValueOnlyOnTheBoardPort)
{
    struct Case {
        // 0 stands for no board plugged in, so neither probed port may answer.
        int boardPort;
        int16_t probed;
        bool answers;
    };
    const Case cases[] = {
        {0x378, 0x378, true}, {0x378, 0x278, false}, {0x278, 0x278, true},
        {0x278, 0x378, false}, {0, 0x378, false},    {0, 0x278, false},
        {0x378, 0x3BC, false}, {0x378, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "board " << c.boardPort << " probed " << c.probed);
        Settings s;
        s.port = c.boardPort;
        s.hwValue = 0x0D;
        Board b(s);
        EXPECT_EQ(echoes(b, c.probed), c.answers);
        int32_t hw = -1;
        // GetHWVer returns 1 with or without a board. Absence shows in the value alone, so a
        // caller can't rely on the return code.
        EXPECT_EQ(b.GetHWVer(c.probed, &hw, 0), 1);
        EXPECT_EQ(hw, c.answers ? 0x0D : kNoBoardValue);
    }
}

TEST(Board, BusCyclesNeedFlashAccess)
{
    Board b;
    Bus bus{b};
    // Writing through memory() bypasses the bus and the chip's command sequence, so the cell can
    // be prepared while flash access is still off.
    b.memory()[0x10] = 0x3C;
    EXPECT_EQ(bus.read(0x10), kNoBoardValue);
    // 0x00 is the strongest test value here: programming clears bits, so any cycle that got
    // through would change 0x3C.
    bus.program(0x10, 0x00);
    EXPECT_EQ(b.memory()[0x10], 0x3C) << "write cycles without flash access are lost";

    bus.accessOn();
    EXPECT_TRUE(b.flashAccess());
    // Value 11 in selector 8 is what turns access on, and it reads back through GetConfig just as
    // an echo value does.
    EXPECT_EQ(config(b, 0x378), 11);
    EXPECT_EQ(bus.read(0x10), 0x3C);
    // Any other selector-8 value switches access off again, the echo values too.
    b.SetNibble(0x378, 8, 4, 0);
    EXPECT_FALSE(b.flashAccess());
    EXPECT_EQ(bus.read(0x10), kNoBoardValue);
    bus.accessOn();
    bus.accessOff();
    EXPECT_FALSE(b.flashAccess());
    // accessOff leaves 0 in selector 8, unlike the echo value 4 above, which also ended access.
    EXPECT_EQ(config(b, 0x378), 0);
}

TEST(Board, AddressRegister)
{
    Board b;
    Bus bus{b};
    bus.accessOn();
    auto &m = b.memory();
    // Four distinct values around the end of the chip, so that a step to a wrong address shows up
    // as a wrong byte.
    m[0xFFFFE] = 0xA2;
    m[0xFFFFF] = 0xA3;
    m[0] = 0x00;
    m[1] = 0x01;

    struct Case {
        int32_t loaded;
        uint32_t expected;
    };
    // The register keeps the low 20 bits: 0x123456 loses its top digit and becomes 0x23456, and
    // -1, all bits set, becomes 0xFFFFF.
    for (const Case c : {Case{0x12345, 0x12345}, Case{0x123456, 0x23456}, Case{-1, 0xFFFFF}}) {
        bus.setAddress(static_cast<uint32_t>(c.loaded));
        EXPECT_EQ(b.addressRegister(), c.expected);
    }
    // The step wraps from the last byte to the first.
    bus.setAddress(0xFFFFE);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        // readHere reads at the current register without moving it. The write of 9 to selector 9
        // is the step, so the loop visits 0xFFFFE, 0xFFFFF, 0 and 1.
        seen.push_back(bus.readHere());
        b.SetNibble(0x378, 9, 9, 0);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0xA2, 0xA3, 0x00, 0x01}));
    // Other selector 9 values do not step; nor does a call on another port.
    b.SetNibble(0x378, 9, 8, 0);
    // The board sits on 0x378, so this step and the address load below must both pass it by.
    b.SetNibble(0x278, 9, 9, 0);
    b.SetAdr(0x278, 0x5555, 0);
    // The fourth step of the loop moved the register from 1 to 2, and none of the three calls
    // since may have changed that.
    EXPECT_EQ(b.addressRegister(), 2u);
}

TEST(Board, UnplugAndPlugInAfterCalls)
{
    Board b;
    b.unplugAfterCalls(3);
    std::vector<int32_t> got;
    for (int i = 0; i < 5; ++i) {
        // Two calls per round, so the limit of 3 falls inside the second round: its SetNibble is
        // answered and its GetConfig is not.
        b.SetNibble(0x378, 8, 2, 0);
        got.push_back(config(b, 0x378));
    }
    // Calls 1-3 answer (SetNibble, GetConfig, SetNibble); call 4 is the first without board.
    EXPECT_EQ(got, (std::vector<int32_t>{2, kNoBoardValue, kNoBoardValue, kNoBoardValue, kNoBoardValue}));
    // Calls are counted while the board is away too: five rounds of two calls make 10.
    EXPECT_EQ(b.callCount(), 10);

    // The count starts afresh here, not from the ten calls already made.
    b.plugInAfterCalls(2);
    EXPECT_EQ(config(b, 0x378), kNoBoardValue);
    EXPECT_EQ(config(b, 0x378), kNoBoardValue);
    // The board returns with selector 8 still holding 2, the value written in the loop, so
    // unplugging does not clear it.
    EXPECT_EQ(config(b, 0x378), 2) << "third call after plugging in";

    // Unplugged (port 0) and plugged in later: the board comes back on 0x378.
    b.setPort(0);
    // With no board the check gives up at the first value, after two calls.
    EXPECT_FALSE(echoes(b, 0x378));
    b.plugInAfterCalls(1);
    // Uses up the one call that must still go unanswered. Without it the first SetNibble of
    // echoes() would be lost and the check would fail.
    config(b, 0x378);
    EXPECT_TRUE(echoes(b, 0x378));

    // -1 cancels a pending unplug.
    b.unplugAfterCalls(1);
    b.unplugAfterCalls(-1);
    // The eight calls of a full check would run past the cancelled limit of 1, so success shows
    // that the unplug is no longer pending.
    EXPECT_TRUE(echoes(b, 0x378));
    // Moving the board takes effect at once, and the old port goes silent.
    b.setPort(0x278);
    EXPECT_TRUE(echoes(b, 0x278));
    EXPECT_FALSE(echoes(b, 0x378));
}

TEST(Board, DriverCalls)
{
    Settings s;
    // The first two InitializeZelno calls return 0 and later ones return 1, also when repeated
    // after a success.
    s.initFailures = 2;
    s.driverVersion = 219;
    Board b(s);
    EXPECT_EQ(b.InstallZelnoDriver("/x/Zelno.sys", 0), 1);
    EXPECT_EQ(b.InitializeZelno(), 0);
    EXPECT_EQ(b.InitializeZelno(), 0);
    EXPECT_EQ(b.InitializeZelno(), 1);
    EXPECT_EQ(b.InitializeZelno(), 1);
    EXPECT_EQ(b.GetDrvVer(), 219);
    EXPECT_EQ(b.SetPortVal(0x378, 0xFF, 1), 1);

    s.installFails = true;
    // The settings still hold initFailures = 2, so the used-up count is armed again and
    // InitializeZelno, which had been succeeding, fails once more.
    b.reset(s);
    EXPECT_EQ(b.InstallZelnoDriver(nullptr, 0), 0);
    EXPECT_EQ(b.InitializeZelno(), 0) << "reset restarts the failure count";
}

TEST(Board, ShutdownStopsTheBoard)
{
    Board b;
    Bus bus{b};
    bus.accessOn();
    EXPECT_EQ(b.ShutdownZelno(), 1);
    EXPECT_TRUE(b.shutDown());
    EXPECT_FALSE(echoes(b, 0x378));
    int32_t hw = 0;
    b.GetHWVer(0x378, &hw, 0);
    EXPECT_EQ(hw, kNoBoardValue);
    // Access on and a full program sequence are sent after the shutdown. The cell must stay at the
    // erased value 0xFF, so the cycles do not reach the chip.
    bus.accessOn();
    bus.program(0, 0x00);
    EXPECT_EQ(b.memory()[0], 0xFF);
    // A driver started again reaches the board again.
    EXPECT_EQ(b.InitializeZelno(), 1);
    EXPECT_TRUE(echoes(b, 0x378));
}

TEST(Board, TraceRecordsEveryCallOnlyWhenOn)
{
    Board b;
    // Made before tracing is on. It must not turn up later either, which the size of 6 below
    // confirms.
    b.SetAdr(0x378, 5, 0);
    EXPECT_TRUE(b.trace().empty());
    b.setTracing(true);
    int32_t v = 0;
    b.InstallZelnoDriver("p", 0);
    b.SetNibble(0x378, 8, 11, 1);
    b.SetAdr(0x378, 0x12345, 1);
    b.SetDat(0x378, 0xF0, 1);
    b.GetDat(0x378, &v, 1);
    b.GetConfig(0x278, &v, 0);
    const std::vector<Call> &t = b.trace();
    // An ASSERT, because the lines below index up to t[5] and must not run on a shorter trace.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].fn, Call::Install);
    // For the install call, field b carries the result.
    EXPECT_EQ(t[0].b, 1);
    EXPECT_EQ(t[1].fn, Call::SetNibble);
    // For SetNibble, a is the selector, b the value and cm the last argument of the call.
    EXPECT_EQ(t[1].a, 8);
    EXPECT_EQ(t[1].b, 11);
    EXPECT_EQ(t[1].cm, 1);
    EXPECT_EQ(t[2].a, 0x12345);
    EXPECT_EQ(t[3].fn, Call::SetDat);
    EXPECT_EQ(t[4].fn, Call::GetDat);
    // For the reading calls, a holds the value handed back to the caller, here that of GetDat.
    EXPECT_EQ(t[4].a, 0xFF);
    EXPECT_EQ(t[5].port, 0x278);
    // A call on a port without a board is recorded as well, with the value the caller received.
    EXPECT_EQ(t[5].a, kNoBoardValue);
    b.clearTrace();
    EXPECT_TRUE(b.trace().empty());
    // clearTrace empties the list but is not what stops recording, so the reset has to come before
    // the next call for this check to mean anything.
    b.reset();
    b.GetDrvVer();
    EXPECT_TRUE(b.trace().empty()) << "reset turns tracing off";
}

// ---- image file ----

class ImageFile : public ::testing::Test {
protected:
    // Scratch folder of one test, made in SetUp and removed with its contents in TearDown.
    fs::path dir;
    std::string image;

    void SetUp() override
    {
        // Process id plus test name keeps tests that run at the same time in separate processes
        // out of each other's folder.
        dir = fs::temp_directory_path() / ("zelnosim-test-" + std::to_string(testkit::processId()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a crashed run with the same process id may have left, since several tests
        // depend on the image not existing yet.
        fs::remove_all(dir);
        fs::create_directories(dir);
        image = (dir / "flash.bin").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    Settings withImage() const
    {
        Settings s;
        s.imageFile = image;
        return s;
    }
    // Reads the whole image as it is on disk now. A missing file gives an empty vector, so check
    // existence or size before indexing when that is in doubt.
    std::vector<uint8_t> fileBytes() const
    {
        std::ifstream f(image, std::ios::binary);
        // The braces pick the vector's iterator-range constructor, as stream iterators can't be
        // converted to bytes for an initializer list.
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ImageFile, ContentsSurviveARestart)
{
    {
        Board b(withImage());
        Bus bus{b};
        bus.accessOn();
        EXPECT_EQ(bus.read(0x1234), 0xFF) << "a missing file is an erased chip";
        bus.program(0x1234, 0x5A);
        bus.program(0xFFFFF, 0x00);
        EXPECT_FALSE(fs::exists(image)) << "not written per byte";
        // Switching access off is what writes the image back, so the file appears here and not at
        // the program calls above.
        bus.accessOff();
        ASSERT_TRUE(fs::exists(image));
        const auto bytes = fileBytes();
        ASSERT_EQ(bytes.size(), 0x100000u);
        EXPECT_EQ(bytes[0x1234], 0x5A);
        EXPECT_EQ(bytes[0xFFFFF], 0x00);

        // Programmed but never switched off: the restart keeps it all the same.
        bus.accessOn();
        bus.program(0x2000, 0x11);
        // The reset must write the pending byte at 0x2000 before it loads the file again. In the
        // opposite order 0x11 would be lost.
        b.reset(withImage());
        EXPECT_EQ(b.memory()[0x1234], 0x5A);
        EXPECT_EQ(b.memory()[0x2000], 0x11);
    }
    // A second board on the same path has nothing but the file to load from, as the first one is
    // gone with its block.
    Board again(withImage());
    EXPECT_EQ(again.memory()[0x1234], 0x5A);
    EXPECT_EQ(again.memory()[0xFFFFF], 0x00);
    EXPECT_EQ(again.memory()[0x1235], 0xFF);
    // No temporary file may remain beside the image once it is written.
    EXPECT_FALSE(fs::exists(image + ".tmp"));
}

TEST_F(ImageFile, EraseAndShutdownWriteBack)
{
    {
        // An all-zero chip makes the erase visible, because erased bytes turn to 0xFF.
        std::vector<char> zeros(0x100000, 0);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the board loads it.
        std::ofstream(image, std::ios::binary).write(zeros.data(), zeros.size());
    }
    Board b(withImage());
    Bus bus{b};
    bus.accessOn();
    EXPECT_EQ(bus.read(0x50000), 0x00);
    bus.sectorErase(0x50000);
    // The sector runs from 0x50000 to 0x5FFFF. Its last byte and the first byte after it mark the
    // border, with access still on.
    EXPECT_EQ(fileBytes()[0x5FFFF], 0xFF) << "written when the erase completes";
    EXPECT_EQ(fileBytes()[0x60000], 0x00);
    b.memory()[0x77] = 0x77;
    // Shutdown writes back a change made directly through memory(), without an accessOff first.
    b.ShutdownZelno();
    EXPECT_EQ(fileBytes()[0x77], 0x77);
}

TEST_F(ImageFile, WrongSizeFileIsLeftAlone)
{
    {
        std::ofstream(image, std::ios::binary) << "not an image";
    }
    ::testing::internal::CaptureStderr();
    // The size is checked while the board is constructed, so stderr has to be captured before this
    // line.
    Board b(withImage());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("12 bytes"), std::string::npos) << err;
    Bus bus{b};
    bus.accessOn();
    EXPECT_EQ(bus.read(0), 0xFF);
    bus.program(0, 0x00);
    bus.accessOff();
    // The board works on as an erased chip in memory, but access off, an explicit flush and
    // shutdown must all leave the foreign file at its 12 bytes.
    EXPECT_FALSE(b.flushImage());
    b.ShutdownZelno();
    EXPECT_EQ(fs::file_size(image), 12u);
}

TEST_F(ImageFile, UnwritableFolderReportsFailure)
{
    Settings s;
    // makeImageFolder is not set here, so the missing folder is not created and the write fails.
    s.imageFile = (dir / "missing-folder" / "flash.bin").string();
    Board b(s);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(b.flushImage());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write image file"), std::string::npos);
}

TEST_F(ImageFile, DataFolderIsMadeAtTheFirstWriteBackAndAFailureIsSaid)
{
    Settings s;
    s.imageFile = (dir / "data" / "zelno-flasher" / "simulated-chip.bin").string();
    s.makeImageFolder = true;
    {
        Board b(s);
        EXPECT_FALSE(fs::exists(dir / "data")) << "nothing made before a write";
        Bus bus{b};
        bus.accessOn();
        bus.program(0x4321, 0x12);
        bus.accessOff();
    }
    // Loads what the first board wrote at accessOff, which shows that both missing folder levels
    // were made.
    Board again(s);
    EXPECT_EQ(again.memory()[0x4321], 0x12);

    // A file where the folder should be: said on stderr, the board goes on in memory.
    std::ofstream(dir / "blocker") << "x";
    // A regular file stands where a parent folder is needed, so creating the folder is bound to
    // fail.
    s.imageFile = (dir / "blocker" / "zelno-flasher" / "simulated-chip.bin").string();
    Board blocked(s);
    Bus bus{blocked};
    bus.accessOn();
    ::testing::internal::CaptureStderr();
    bus.program(0x10, 0x00);
    bus.accessOff();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot make the folder of image file " + s.imageFile), std::string::npos) << err;
    bus.accessOn();
    // The failed write-back must not cost the programmed byte: the chip in memory still holds
    // 0x00.
    EXPECT_EQ(bus.read(0x10), 0x00);
}

// ---- environment ----

class Environment : public ::testing::Test {
protected:
    // Each variable a test touched, with the value it had before (nullopt: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void keep(const char *name)
    {
        // Only the value from before the first change counts. Saving again on a second set() of
        // the same name would restore a test value in TearDown.
        for (const auto &e : saved)
            if (e.first == name)
                return;
        // The text is copied into a string, since the pointer from getenv may become invalid once
        // the environment is changed.
        const char *old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    void set(const char *name, const char *value)
    {
        keep(name);
        testkit::setEnv(name, value);
    }
    void unset(const char *name)
    {
        keep(name);
        testkit::unsetEnv(name);
    }
    void TearDown() override
    {
        // Variables that were unset before are removed again rather than set to an empty text, as
        // the two can mean different things.
        for (const auto &[name, value] : saved)
            if (value)
                testkit::setEnv(name.c_str(), value->c_str());
            else
                testkit::unsetEnv(name.c_str());
    }
};

TEST_F(Environment, EveryVariableSetsItsSetting)
{
    set("ZELNO_SIM_PORT", "278");
    set("ZELNO_SIM_HWVER", "0d");
    set("ZELNO_SIM_DRVVER", "219");
    set("ZELNO_SIM_INIT_FAILS", "3");
    set("ZELNO_SIM_INSTALL_FAILS", "1");
    set("ZELNO_SIM_CHIP", "04DA");
    set("ZELNO_SIM_BOOT", "Bottom");
    set("ZELNO_SIM_TIME_FACTOR", "0.25");
    set("ZELNO_SIM_IMAGE", "/tmp/some image.bin");
    set("ZELNO_SIM_UNPLUG_AFTER", "100");
    set("ZELNO_SIM_PLUG_AFTER", "7");
    set("ZELNO_SIM_ERASE_HANGS", "1");
    set("ZELNO_SIM_STUCK", "1234:01,FFFFF:80");
    set("ZELNO_SIM_READ_FAILS", "3:AA");
    ::testing::internal::CaptureStderr();
    const Settings s = Board::settingsFromEnvironment();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The port is read as hexadecimal without a prefix, while the driver version below is decimal.
    EXPECT_EQ(s.port, 0x278);
    EXPECT_EQ(s.hwValue, 0x0D);
    EXPECT_EQ(s.driverVersion, 219);
    EXPECT_EQ(s.initFailures, 3);
    EXPECT_TRUE(s.installFails);
    // The four hex digits of ZELNO_SIM_CHIP are split in two: 04 is the manufacturer and DA the
    // device.
    EXPECT_EQ(s.manufacturer, 0x04);
    EXPECT_EQ(s.device, 0xDA);
    EXPECT_EQ(s.bootLayout, 1);
    EXPECT_DOUBLE_EQ(s.timeFactor, 0.25);
    EXPECT_EQ(s.imageFile, "/tmp/some image.bin");
    EXPECT_EQ(s.unplugAfterCalls, 100);
    EXPECT_EQ(s.plugInAfterCalls, 7);
    EXPECT_TRUE(s.eraseHangs);
    ASSERT_EQ(s.stuckAtZero.size(), 2u);
    // Entries are address:mask in hex, separated by commas, and kept in the order given.
    EXPECT_EQ(s.stuckAtZero[1], (std::pair<uint32_t, uint8_t>{0xFFFFF, 0x80}));
    EXPECT_EQ(s.readFailures, 3);
    EXPECT_EQ(s.readFailureValue, 0xAA);
}

TEST_F(Environment, WithoutAnImageTheChipIsKeptInTheUsersDataFolder)
{
#ifdef _WIN32
    set("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
    Settings s = Board::settingsFromEnvironment();
    EXPECT_EQ(s.imageFile, "C:\\Users\\u\\AppData\\Local\\zelno-flasher\\simulated-chip.bin");
    EXPECT_TRUE(s.makeImageFolder);
#else
    struct Case {
        const char *xdg;    // nullptr: unset
        const char *home;
        const char *image;
    };
    // A relative XDG_DATA_HOME is ignored like an unset one, and the folder under HOME is used
    // instead.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/zelno-flasher/simulated-chip.bin"},
        {nullptr, "/home/u", "/home/u/.local/share/zelno-flasher/simulated-chip.bin"},
        {"", "/home/u", "/home/u/.local/share/zelno-flasher/simulated-chip.bin"},
        {"relative/data", "/home/u", "/home/u/.local/share/zelno-flasher/simulated-chip.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)"));
        if (c.xdg)
            set("XDG_DATA_HOME", c.xdg);
        else
            unset("XDG_DATA_HOME");
        set("HOME", c.home);
        ::testing::internal::CaptureStderr();
        const Settings s = Board::settingsFromEnvironment();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(s.imageFile, c.image);
        EXPECT_TRUE(s.makeImageFolder);
    }
    // No folder to be had: in memory, said once.
    unset("XDG_DATA_HOME");
    unset("HOME");
    ::testing::internal::CaptureStderr();
    Settings s = Board::settingsFromEnvironment();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.imageFile, "");
    // Counting line ends checks that the message is there and is not repeated.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // Set but empty: a fresh chip in memory only, whatever the folders.
    set("HOME", "/home/u");
    set("ZELNO_SIM_IMAGE", "");
    s = Board::settingsFromEnvironment();
    EXPECT_EQ(s.imageFile, "");
    EXPECT_FALSE(s.makeImageFolder);
#endif
}

TEST_F(Environment, BadValuesAreIgnoredWithOneLineEach)
{
    // Besides malformed text, some rows are just out of range: port 10000 needs more than 16 bits,
    // stuck address 100000 lies one past the last byte 0xFFFFF, and read value 100 does not fit in
    // a byte.
    const std::pair<const char *, const char *> bad[] = {
        {"ZELNO_SIM_PORT", "378h"},       {"ZELNO_SIM_PORT", "10000"},   {"ZELNO_SIM_HWVER", "zz"},
        {"ZELNO_SIM_DRVVER", "2.2"},      {"ZELNO_SIM_DRVVER", "-1"},    {"ZELNO_SIM_INIT_FAILS", "many"},
        {"ZELNO_SIM_INSTALL_FAILS", "2"}, {"ZELNO_SIM_CHIP", "1015B"},   {"ZELNO_SIM_BOOT", "middle"},
        {"ZELNO_SIM_TIME_FACTOR", "-1"},  {"ZELNO_SIM_TIME_FACTOR", "nan"}, {"ZELNO_SIM_TIME_FACTOR", "1x"},
        {"ZELNO_SIM_UNPLUG_AFTER", "-5"}, {"ZELNO_SIM_PLUG_AFTER", "x"}, {"ZELNO_SIM_ERASE_HANGS", "yes"},
        {"ZELNO_SIM_STUCK", "1234"},      {"ZELNO_SIM_STUCK", "100000:01"}, {"ZELNO_SIM_STUCK", "12:01,"},
        {"ZELNO_SIM_READ_FAILS", "3:100"}, {"ZELNO_SIM_READ_FAILS", ":1"},
    };
    const Settings defaults;
    for (auto [name, value] : bad) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        set(name, value);
        ::testing::internal::CaptureStderr();
        const Settings s = Board::settingsFromEnvironment();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Removed at once so that the next row meets one bad variable, not two, and its count of
        // one line holds. set() has already saved the earlier value for TearDown.
        testkit::unsetEnv(name);
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Every row is compared on all these fields, so a bad value must leave its own setting and
        // the others at their defaults.
        EXPECT_EQ(s.port, defaults.port);
        EXPECT_EQ(s.hwValue, defaults.hwValue);
        EXPECT_EQ(s.driverVersion, defaults.driverVersion);
        EXPECT_EQ(s.initFailures, defaults.initFailures);
        EXPECT_EQ(s.installFails, defaults.installFails);
        EXPECT_EQ(s.device, defaults.device);
        EXPECT_EQ(s.bootLayout, defaults.bootLayout);
        EXPECT_EQ(s.timeFactor, defaults.timeFactor);
        EXPECT_EQ(s.unplugAfterCalls, defaults.unplugAfterCalls);
        EXPECT_EQ(s.plugInAfterCalls, defaults.plugInAfterCalls);
        EXPECT_EQ(s.eraseHangs, defaults.eraseHangs);
        EXPECT_TRUE(s.stuckAtZero.empty());
        EXPECT_EQ(s.readFailures, 0);
    }
}

// Fault settings are armed by reset(), as the library does after reading the environment.
TEST(Board, FaultSettingsArmedByReset)
{
    Settings s;
    s.port = 0;
    s.plugInAfterCalls = 2;
    // The mask names the bits held at 0: an erased 0xFF with 0x0F stuck reads as 0xF0.
    s.stuckAtZero = {{0x10, 0x0F}};
    s.readFailures = 1;
    s.readFailureValue = 0x66;
    Board b(s);
    EXPECT_EQ(config(b, 0x378), kNoBoardValue);
    // Second and last unanswered call. The accessOn below is then the first to reach the board,
    // which comes back on 0x378 although the port was 0.
    EXPECT_EQ(config(b, 0x378), kNoBoardValue);
    Bus bus{b};
    bus.accessOn();
    // The single read failure is still unused after the unanswered calls, so it replaces this
    // first read. The next one shows the real cell with its stuck bits.
    EXPECT_EQ(bus.read(0x10), 0x66);
    EXPECT_EQ(bus.read(0x10), 0xF0);
}

} // namespace
