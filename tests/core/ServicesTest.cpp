// The core's services on their own, against the simulated board: no flasher, no window
// state. This is how the command line uses them.
#include "banks/Banks.h"
#include "board/BoardConnection.h"
#include "buffer/BufferFiles.h"
#include "flash/ByteBus.h"
#include "flash/ChipBus.h"
#include "flashtable/ChipTables.h"
#include "sim/zelnosim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace zelno;

namespace {

// The library on the in-process board, a clock that moves only when told, no window.
struct Bench {
    // The simulated board is one object shared by all tests in the process, so it is reset here
    // before anything else touches it. Then io is pointed at the simulator's functions.
    explicit Bench(const zelnosim::Settings &s = zelnosim::Settings()) : board(zelnosim::board())
    {
        board.reset(s);
        io.setApi(zelnosim::api());
    }
    zelnosim::Board &board;
    board::ZelnoIO io;
    ManualClock clock;
    uint8_t cm = 0;
    // Built from io, clock and cm, as is chip below. Members are initialised in the order of their
    // declaration, so those three have to stay above.
    board::Connection connection{io, clock, cm};
    flash::ChipBus chip{io, clock, cm};
};

// Counts the progress updates of a run.
struct CountingProgress final : flash::Progress {
    // The number of bytes between two updates, handed out by begin(). A run over 0x40000 bytes
    // therefore has to call show() 64 times.
    int32_t step = 0x1000;
    int shown = 0;
    int32_t begin(int32_t) override { return step; }
    void show() override { ++shown; }
};

} // namespace

TEST(ConnectionService, FindsTheBoardOnItsPortOrGivesUpWhenTimeRunsOut)
{
    // The last field is the port that io is left on. After a failed search it is the last one
    // tried, so {0x378, 0x278} without a board ends on 0x278.
    struct Case { int boardPort; std::vector<int32_t> ports; double seconds; board::Connection::Found found; int32_t at; };
    const Case cases[] = {
        {0x378, {0x378, 0x278}, -1.0, board::Connection::Found::Yes, 0x378},
        {0x278, {0x378, 0x278}, 0.0, board::Connection::Found::Yes, 0x278},
        {0x278, {0x378}, 0.0, board::Connection::Found::No, 0x378},      // only the port asked for
        {0, {0x378, 0x278}, 3.0, board::Connection::Found::No, 0x278},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.boardPort);
        zelnosim::Settings s;
        s.port = c.boardPort;
        Bench b(s);
        b.connection.ports = c.ports;
        int passes = 0;
        // The clock stands still by itself here, so this hook is what lets the time run out. Six
        // passes of 0.5 s use up the 3 s, while a limit of 0 gives up without calling the hook at
        // all.
        b.connection.notFound = [&] { ++passes; b.clock.sleep(0.5); };
        int32_t value = 0;
        EXPECT_EQ(b.connection.search(c.seconds, value), c.found);
        EXPECT_EQ(b.io.lptBase, c.at);
        if (c.found == board::Connection::Found::Yes) {
            EXPECT_EQ(value, 8);   // the last nibble of the echo
            EXPECT_FALSE(b.connection.waited());
        } else {
            EXPECT_EQ(passes, c.seconds > 0 ? 6 : 0);   // every half second until 3 s are over
        }
    }
}

TEST(ConnectionService, BoardThatFailedOnceMustAnswerFiveSecondsInARow)
{
    zelnosim::Settings s;
    // The board is missing at first and appears after 20 calls, so the search sees a failure
    // before it sees an answer.
    s.plugInAfterCalls = 20;
    Bench b(s);
    // No notFound hook sleeps in this test, so the clock has to move on by itself or the required
    // time would never pass.
    b.clock.autoAdvance = 0.01;
    int yields = 0;
    b.connection.yield = [&] { ++yields; };
    const double started = b.clock.t;
    int32_t value = 0;
    ASSERT_EQ(b.connection.search(-1.0, value), board::Connection::Found::Yes);
    EXPECT_TRUE(b.connection.waited());
    // Half a second below the five seconds, so the test does not depend on where exactly the steps
    // of the clock fall.
    EXPECT_GE(b.clock.t - started, 4.5);
    EXPECT_GT(yields, 0);
}

TEST(ConnectionService, LibraryThatCannotBeCalledEndsTheSearch)
{
    Bench b;
    QTemporaryDir empty;
    // Replaces the simulator's functions with a library from a folder that holds none. The result
    // has to be CallFailed and not No, and it has to come even though -1.0 lets a search wait for
    // a board.
    b.io.load(empty.path());
    int32_t value = 0;
    EXPECT_EQ(b.connection.search(-1.0, value), board::Connection::Found::CallFailed);
}

TEST(ConnectionService, EndOfRunEchoSeesABoardThatWentAway)
{
    Bench b;
    EXPECT_TRUE(board::answersAfterRun(b.io, 0x378, 0));
    EXPECT_FALSE(board::answersAfterRun(b.io, 0x278, 0));
    EXPECT_FALSE(board::answersAfterRun(b.io, 0, 0));
    // Takes the board off its port. The call that succeeded at the top, with the same arguments,
    // now has to fail.
    b.board.setPort(0);
    EXPECT_FALSE(board::answersAfterRun(b.io, 0x378, 0));
    // 0x0A splits into revision 8 and switch value 2. 0x05 is below 8 and is the revision as a
    // whole; its switch value comes out as 2, not as the 5 in its low bits.
    EXPECT_EQ(board::hwRevisionOf(0x0A), 8);
    EXPECT_EQ(board::configOf(0x0A, 8), 2);
    EXPECT_EQ(board::hwRevisionOf(0x05), 5);
    EXPECT_EQ(board::configOf(0x05, 5), 2);
}

// Identify, erase, program in bypass mode, read back, verify and blank-check one bank
// through the chip bus and the byte loops alone.
TEST(ChipBusService, WholeCycleOnOneBlock)
{
    Bench b;
    // No search runs in this test, so the port is set by hand.
    b.io.lptBase = 0x378;
    board::flashAccess(b.io, 0x378, 0, true);
    const flash::ChipCodes codes = b.chip.identify();
    EXPECT_EQ(codes.id(), 0x015B);
    EXPECT_FALSE(codes.floating());

    flashtable::Tables tables;
    tables.setBuiltIn();
    const auto chip = tables.find(codes.id());
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->name, QStringLiteral("AMD Am29LV800BB"));
    const banks::Bank bank = banks::kBanks[4];   // block 2
    // With zeros everywhere, the erase has to change each byte of the bank, and anything erased
    // outside it would show.
    std::fill(b.board.memory().begin(), b.board.memory().end(), uint8_t(0));
    for (const int32_t sector : tables.layout(chip->layout)) {
        // The layout lists the start addresses of the sectors for the whole chip. Only those from
        // 0x40000 up to, but not including, 0x80000 belong to block 2.
        if (sector < bank.start || sector >= bank.start + bank.length)
            continue;
        b.chip.sectorEraseSequence(sector);
        double elapsed = -1.0;
        // Each sector is polled to its end before the next sequence starts.
        ASSERT_TRUE(b.chip.erasePoll(elapsed));
    }
    // The byte just below the bank, 0x3FFFF, still has to be 0, so no sector before the bank was
    // erased.
    EXPECT_EQ(b.board.memory()[size_t(bank.start) - 1], 0);

    std::vector<uint8_t> image(size_t(bank.length));
    // Counts up from 7 and wraps from 255 to 0, so neighbouring bytes always differ.
    std::iota(image.begin(), image.end(), uint8_t(7));
    CountingProgress progress;
    int32_t v = 0;
    {
        flash::ProgressCountdown countdown(progress, bank.length);
        flash::ByteBus bus(b.chip);
        b.chip.bypassEntry();
        // The result is the number of bytes done, so the full size means success. The bypass mode
        // is entered before the loop and left before the chip is read back.
        EXPECT_EQ(flash::programBytes(bus, countdown, bank.start, image, v), image.size());
        b.chip.bypassExit();
    }
    EXPECT_EQ(progress.shown, bank.length / progress.step);
    std::vector<uint8_t> back(image.size());
    {
        flash::ProgressCountdown countdown(progress, bank.length);
        flash::ByteBus bus(b.chip);
        flash::readBytes(bus, countdown, bank.start, back, v);
    }
    EXPECT_EQ(back, image);
    {
        flash::NoProgress none;
        flash::ProgressCountdown countdown(none, bank.length);
        flash::ByteBus bus(b.chip);
        EXPECT_EQ(flash::verifyBytes(bus, countdown, bank.start, image, 5, v), image.size());
        // The image is changed here, not the chip. It has to come after the comparison with back
        // and after the first verify, which both need the image as programmed.
        image[0x123] ^= 0x10;
        flash::ProgressCountdown again(none, bank.length);
        // The result is an index into the image, not a chip address: 0x123 and not 0x40123. It
        // equals the size when nothing differs.
        EXPECT_EQ(flash::verifyBytes(bus, again, bank.start, image, 5, v), 0x123u);
        flash::ProgressCountdown blank(none, 0x1000);
        // Starts at 0x80000, right behind the bank. The result 0 says that the very first byte is
        // not blank, so the erase did not run past the end of the bank either.
        EXPECT_EQ(flash::blankBytes(bus, blank, bank.start + bank.length, 0x1000, 10, v), 0);   // block 3 holds zeros
    }
    board::flashAccess(b.io, 0x378, 0, false);
    EXPECT_FALSE(b.board.flashAccess());
    EXPECT_FALSE(b.board.inBypass());
}

TEST(ChipTablesService, LayoutsAndTheIniFile)
{
    flashtable::Tables t;
    t.setBuiltIn();
    EXPECT_EQ(t.layout(0).size(), 19u);
    EXPECT_EQ(t.layout(20).size(), 19u);
    EXPECT_EQ(t.layout(20).front(), 0);
    EXPECT_EQ(t.layout(20)[1], 0x04000);
    // Layout numbers outside the table, above or below, give an empty list.
    EXPECT_TRUE(t.layout(40).empty());
    EXPECT_TRUE(t.layout(-1).empty());
    EXPECT_FALSE(t.find(-1));
    EXPECT_FALSE(t.find(0x1234));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zelno.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // TABLE=3 refers to the section [TABLE003]. The id and the sector addresses are hexadecimal
    // without a prefix: 30000 is read as 0x30000.
    f.write("[Zelno Vostrel]\r\nActive=1\r\n[TABLE003]\r\nFlashsector001=0\r\nFlashsector002=30000\r\n"
            "Flashsector003=50000\r\n[FLASH005]\r\nID=C2DA\r\nTABLE=3\r\nTYPE=Test chip\r\n");
    // Closing writes out what QFile still buffers. loadIni opens the file by its path and could
    // otherwise find it empty.
    f.close();
    QStringList messages;
    flashtable::loadIni(t, path, [&](const QString &m) { messages << m; });
    EXPECT_TRUE(messages.isEmpty());
    const auto chip = t.find(0xC2DA);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->name, QStringLiteral("Test chip"));
    const auto sectors = t.layout(chip->layout);
    EXPECT_EQ(std::vector<int32_t>(sectors.begin(), sectors.end()), (std::vector<int32_t>{0, 0x30000, 0x50000}));
    // The layout table ends at the file's last marker; a layout without one ends there too.
    t.sectorTable.back() = 0x60000;
    // With the last marker overwritten, the layout is its three sectors plus the 0x60000 that took
    // the marker's place: 4 entries, and no read beyond the table.
    EXPECT_EQ(t.layout(chip->layout).size(), 4u);
}

TEST(BufferService, BlocksChecksumAndSafeWrites)
{
    // The first and last block are both inclusive. Selection 0 is the whole chip, blocks 0 to 3; 2
    // is the upper half; 6 is the last block alone; 7 and -1 select nothing.
    struct Case { int32_t selection; bool valid; int first, last; };
    for (const Case c : {Case{0, true, 0, 3}, Case{2, true, 2, 3}, Case{6, true, 3, 3}, Case{7, false, 0, 0},
                         Case{-1, false, 0, 0}}) {
        const auto span = buffer::blocksOf(c.selection);
        ASSERT_EQ(span.has_value(), c.valid) << c.selection;
        if (span) {
            EXPECT_EQ(span->first, c.first);
            EXPECT_EQ(span->last, c.last);
        }
    }
    const std::vector<uint8_t> bytes(0x100000, 0xFF);
    // 0x100000 bytes of 0xFF add up to 0x0FF00000, the largest sum a full buffer can give, and it
    // fits in 32 bits.
    EXPECT_EQ(buffer::byteSum(bytes), 0x0FF00000);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    ASSERT_TRUE(buffer::writeFileSafely(path, "abc", 3));
    EXPECT_FALSE(buffer::writeFileSafely(dir.path(), "abc", 3));   // never over a folder
    QFile in;
    qint64 length = 0;
    ASSERT_TRUE(buffer::openRegularFile(path, in, length));
    QByteArray data;
    ASSERT_TRUE(buffer::readExactly(in, length, data));
    EXPECT_EQ(data, QByteArray("abc"));
    EXPECT_FALSE(buffer::openRegularFile(dir.path(), in, length));
}

// A read asks for the size measured when the file was opened: one byte is read as one,
// and a file cut shorter since then fails the read instead of waiting for bytes forever.
TEST(BufferService, ReadExactlyTheMeasuredSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.bin"));
    // The literal is split because a hex escape takes all hex digits that follow it: "\xC3bcdef"
    // would be read as one number. A first byte above 0x7F also shows that the data is handled as
    // bytes, not as text.
    ASSERT_TRUE(buffer::writeFileSafely(path, "\xC3" "bcdefghij", 10));
    struct Case {
        qint64 ask;
        bool ok;
    };
    // Asking for more than the ten bytes stands in for a file that shrank after it was measured.
    // 11 is one byte too many, 0x40000 a whole block.
    for (const Case c : {Case{1, true}, Case{10, true}, Case{11, false}, Case{0x40000, false}}) {
        SCOPED_TRACE(c.ask);
        QFile in;
        qint64 length = 0;
        ASSERT_TRUE(buffer::openRegularFile(path, in, length));
        ASSERT_EQ(length, 10);
        QByteArray data;
        EXPECT_EQ(buffer::readExactly(in, c.ask, data), c.ok);
        if (c.ok)
            EXPECT_EQ(data, QByteArray("\xC3" "bcdefghij", int(c.ask)));
    }
}

TEST(BanksService, NamesAndSwitches)
{
    // Written with a small k, while the table spells its names with a capital one, so the lookup
    // ignores case.
    EXPECT_EQ(banks::bankNamed(QStringLiteral("256k-4"))->start, 0xC0000);
    EXPECT_EQ(banks::bankNamed(QStringLiteral("1M"))->length, 0x100000);
    EXPECT_FALSE(banks::bankNamed(QStringLiteral("2M")));
    // Switch values 0 and 1 select the two halves, 2 and 3 both the whole chip, and 4 to 7 the
    // four 256K blocks.
    const int32_t expected[8] = {1, 2, 0, 0, 3, 4, 5, 6};
    for (int32_t config = 0; config < 8; ++config)
        EXPECT_EQ(banks::bankOfConfig(config), expected[config]);
}

// The default bank as both front ends choose it: the whole chip for boards before
// revision 8 and for chips not in the table, else what the switches select.
TEST(BanksService, DefaultBankAndBlocks)
{
    struct Case { int32_t revision; bool chipKnown; int32_t switches; const char *bank; };
    const Case cases[] = {
        {8, true, 4, "256K-1"}, {8, true, 1, "512K-2"}, {9, true, 2, "1M"},
        {7, true, 4, "1M"},     {0, true, 6, "1M"},     {8, false, 4, "1M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.revision * 100 + c.switches);
        EXPECT_EQ(banks::switchesSelectBank(c.revision, c.chipKnown), c.revision >= 8 && c.chipKnown);
        // The names are C strings, so their characters are compared; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(banks::defaultBank(c.revision, c.chipKnown, c.switches).name, c.bank);
    }
    // Every bank is whole blocks, and only the first is the whole chip.
    for (const banks::Bank &b : banks::kBanks) {
        SCOPED_TRACE(b.name);
        const banks::BlockSpan s = banks::blocksOf(b);
        EXPECT_EQ(s.first * banks::kBlockSize, b.start);
        // last is inclusive, hence the + 1: blocks 2 to 3 are two blocks, 0x80000 bytes.
        EXPECT_EQ((s.last + 1 - s.first) * banks::kBlockSize, b.length);
        EXPECT_EQ(banks::isWholeChip(b), b.index == 0);
    }
}
