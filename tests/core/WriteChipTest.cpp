// Write to chip: the window's smart write sends the board exactly what `zelno write`
// sends, writes edited bytes, touches an unchanged chip with reads only, and reports its
// failures as Program and Verify do.
#include "FlashOpsKit.h"

#include "cli/Run.h"
#include "sim/zelnosim.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <tuple>

namespace zelno::test {
namespace {

using zelnosim::Call;

// The bus cycles of a trace from `from` on: address, data written, data read, address step.
using Cycle = std::tuple<int, int32_t>;
std::vector<Cycle> busOf(const std::vector<Call> &trace, size_t from = 0)
{
    std::vector<Cycle> out;
    for (size_t i = from; i < trace.size(); ++i) {
        const Call &c = trace[i];
        if (c.fn == Call::SetAdr || c.fn == Call::SetDat || c.fn == Call::GetDat)
            out.emplace_back(int(c.fn), c.a);
        else if (c.fn == Call::SetNibble && c.a == 9 && c.b == 9)
            out.emplace_back(int(c.fn), 0);
    }
    return out;
}

// Where the command line's write begins: after the reset that ends its identification.
size_t afterIdentification(const std::vector<Call> &trace)
{
    bool autoselect = false;
    int32_t lastAddress = -1;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Call &c = trace[i];
        if (c.fn == Call::SetAdr)
            lastAddress = c.a;
        if (c.fn != Call::SetDat)
            continue;
        if (c.a == 0x90 && lastAddress == 0xAAA)
            autoselect = true;
        else if (autoselect && c.a == 0xF0)
            return i + 1;
    }
    return trace.size();
}

// `zelno write --bank <name> <file>`, in this process, on the simulated board.
int zelnoWrite(const QString &bank, const QString &file, const QString &folder)
{
    board::ZelnoIO io;
    io.setApi(zelnosim::api());
    ManualClock clock;
    clock.autoAdvance = 0.001;
    std::atomic<bool> stop{false};
    cli::Environment env;
    env.programFolder = folder;
    env.stop = &stop;
    env.clock = &clock;
    env.io = &io;
    env.out = std::tmpfile();
    env.err = std::tmpfile();
    const int exit = cli::runCommandLine({QStringLiteral("write"), QStringLiteral("--bank"), bank, file}, env);
    std::fclose(env.out);
    std::fclose(env.err);
    return exit;
}

QString bytesFile(const QString &path, const std::vector<uint8_t> &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    return path;
}

// A flasher after start-up with `image` in the buffer of bank `index`, filled.
struct WriteRig : Rig {
    WriteRig(const zelnosim::Settings &s, const std::vector<uint8_t> &chip) : Rig(s)
    {
        board.memory() = chip;
        startUp();
    }
    void put(int index, const std::vector<uint8_t> &image)
    {
        selectBank(index);
        const int32_t start = f->bankRanges[size_t(index)][0];
        std::copy(image.begin(), image.end(), f->flashBuf.begin() + start);
        f->bufferView.setBankFilled(index, true);
    }
    void write()
    {
        board.clearTrace();
        board.setTracing(true);
        f->writeChip_Click();
        board.setTracing(false);
    }
};

TEST(WriteChip, SendsTheBoardTheBusCyclesOfZelnoWrite)
{
    struct Case {
        const char *what;
        uint16_t chip;
        int bank;
        // The chip before, from the image.
        std::function<void(std::vector<uint8_t> &chip, const std::vector<uint8_t> &image, int32_t start)> before;
    };
    const Case cases[] = {
        {"erased chip: program only", 0x01DA, kBlock2,
         [](std::vector<uint8_t> &, const std::vector<uint8_t> &, int32_t) {}},
        {"a 0 that must become 1: one sector erased", 0x015B, kBlock2,
         [](std::vector<uint8_t> &chip, const std::vector<uint8_t> &image, int32_t start) {
             std::copy(image.begin(), image.end(), chip.begin() + start);
             chip[0x51234] = 0x00;
             chip[0x6FFFF] &= 0x0F;   // only bits to clear: programmed without an erase
         }},
        {"boot sectors of block 1", 0x015B, kBlock1,
         [](std::vector<uint8_t> &chip, const std::vector<uint8_t> &image, int32_t start) {
             std::copy(image.begin(), image.end(), chip.begin() + start);
             chip[0x04001] = uint8_t(image[0x04001] & 0x7F);
             chip[0x08000] = 0x00;
         }},
        {"unchanged chip: reads only", 0x01DA, kBlock4,
         [](std::vector<uint8_t> &chip, const std::vector<uint8_t> &image, int32_t start) {
             std::copy(image.begin(), image.end(), chip.begin() + start);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const banks::Bank &bank = banks::kBanks[size_t(c.bank)];
        const std::vector<uint8_t> image = randomBytes(size_t(bank.length), unsigned(c.bank * 7 + c.chip));
        std::vector<uint8_t> chip = randomBytes(0x100000, 99);
        std::fill(chip.begin() + bank.start, chip.begin() + bank.start + bank.length, uint8_t(0xFF));
        c.before(chip, image, bank.start);

        // The command line.
        zelnosim::Board &board = zelnosim::board();
        board.reset(chipSettings(c.chip));
        board.memory() = chip;
        board.setTracing(true);
        QTemporaryDir folder;
        const QString file = bytesFile(folder.filePath(QStringLiteral("image.bin")), image);
        ASSERT_EQ(zelnoWrite(QLatin1String(bank.name), file, folder.path()), 0);
        const std::vector<Cycle> cli = busOf(board.trace(), afterIdentification(board.trace()));
        const std::vector<uint8_t> cliChip = board.memory();
        board.setTracing(false);

        // The window.
        WriteRig rig(chipSettings(c.chip), chip);
        rig.put(c.bank, image);
        rig.write();
        const std::vector<Cycle> window = busOf(rig.board.trace());
        EXPECT_TRUE(rig.log().endsWith(QStringLiteral(", verify ok\r\n\r\n")) ||
                    rig.log().endsWith(app::texts::writeUnchanged + QStringLiteral("\r\n\r\n")))
            << rig.log().right(200).toStdString();

        ASSERT_FALSE(cli.empty());
        EXPECT_EQ(window.size(), cli.size());
        const auto differ = std::mismatch(window.begin(), window.end(), cli.begin(), cli.end());
        EXPECT_TRUE(differ.first == window.end() && differ.second == cli.end())
            << "first difference at cycle " << (differ.first - window.begin());
        EXPECT_EQ(rig.board.memory(), cliChip);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), cliChip.begin() + bank.start));
        EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + bank.start, cliChip.begin()));
    }
}

TEST(WriteChip, EditedBytesReachTheChipAndAnUnchangedChipIsOnlyRead)
{
    // Block 2 holds 37 bytes in sector 0x50000; the chip holds an older version of them.
    std::vector<uint8_t> image(0x40000, 0xFF);
    for (int i = 0; i < 37; ++i)
        image[size_t(0x10100 + i)] = uint8_t(0x40 + i);
    std::vector<uint8_t> chip(0x100000, 0xFF);
    std::copy(image.begin(), image.end(), chip.begin() + 0x40000);
    WriteRig rig(chipSettings(0x01DA), chip);
    rig.put(kBlock2, image);

    // An edit that needs a 0 turned into a 1 is written by erasing its sector.
    rig.board.memory()[0x50100] = 0x00;
    const uint8_t edited[] = {0x12, 0x34};
    ASSERT_TRUE(rig.f->editor.write(0x50101, edited).changed);
    ASSERT_TRUE(rig.f->editor.edited(0x50101));
    const qsizetype mark = rig.log().size();
    rig.write();
    EXPECT_EQ(rig.logSince(mark), QStringLiteral("Writing changes to 256kb Bank (Block 2)...\r\n"
                                                 "Write: 1 sector erased (0x050000), 37 bytes programmed, verify ok"
                                                 "\r\n\r\n"));
    EXPECT_EQ(rig.status(), QStringLiteral("Write: 1 sector erased (0x050000), 37 bytes programmed, verify ok"));
    EXPECT_EQ(rig.board.memory()[0x50101], 0x12);
    EXPECT_EQ(rig.board.memory()[0x50102], 0x34);
    EXPECT_EQ(rig.board.memory()[0x50100], 0x40);
    EXPECT_FALSE(rig.f->editor.edited(0x50101));   // written: no longer marked
    EXPECT_EQ(rig.f->differences.run(), app::Differences::Run::Verify);
    EXPECT_TRUE(rig.f->differences.list().empty());
    EXPECT_TRUE(rig.f->ctl.enabled(Ctl::program));

    // Again: the chip already holds it. No cycle writes anything: no erase, no program.
    const qsizetype again = rig.log().size();
    rig.write();
    EXPECT_EQ(rig.logSince(again), QStringLiteral("Writing changes to 256kb Bank (Block 2)...\r\n") +
                                       app::texts::writeUnchanged + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(countCycles(rig.board.trace(), Call::SetDat), 0);
    EXPECT_GT(countCycles(rig.board.trace(), Call::GetDat), 0x40000);
}

TEST(WriteChip, FailuresAreReportedAsProgramAndVerifyReportThem)
{
    std::vector<uint8_t> image(0x40000, 0x00);
    const std::vector<uint8_t> erased(0x100000, 0xFF);
    const QString start = QStringLiteral("Writing changes to 256kb Bank (Block 2)...\r\n");
    // The board gone in the middle of programming: the lost board's line, nothing else.
    {
        WriteRig rig(chipSettings(0x01DA), erased);
        rig.put(kBlock2, image);
        rig.board.unplugAfterCalls(0x40000 * 2 + 5000);
        const qsizetype mark = rig.log().size();
        rig.write();
        EXPECT_EQ(rig.logSince(mark), start + app::texts::lostBoard(QStringLiteral("write")) + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(rig.status(), app::texts::lostBoard(QStringLiteral("write")));
    }
    // A byte that must become 0x01 where a bit is stuck at 0: Program's lines.
    {
        WriteRig rig(chipSettings(0x01DA), erased);
        image[0x10] = 0x01;
        rig.put(kBlock2, image);
        rig.board.setStuckAtZero(0x40010, 0x01);
        const qsizetype mark = rig.log().size();
        rig.write();
        EXPECT_EQ(rig.logSince(mark), start + app::texts::programError(0x40010) + QStringLiteral("\r\n") +
                                          app::texts::programHint + QStringLiteral("\r\n\r\n"));
        EXPECT_FALSE(rig.board.inBypass());
    }
    // A protected sector in the way: named in the closing line before any erase or program cycle.
    {
        zelnosim::Settings s = chipSettings(0x01DA);
        s.protectedSectors = {0x50000};
        WriteRig rig(s, erased);
        rig.put(kBlock2, image);
        const qsizetype mark = rig.log().size();
        rig.write();
        const QString refused = QStringLiteral("Write refused: sector 0x050000 is protected: the board cannot unprotect it");
        EXPECT_EQ(rig.logSince(mark), start + refused + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(rig.status(), refused);
        for (const Call &c : rig.board.trace())
            EXPECT_FALSE(c.fn == Call::SetDat && (c.a == 0x80 || c.a == 0xA0 || c.a == 0x20)) << c.a;
        EXPECT_EQ(rig.board.memory(), erased);
        EXPECT_TRUE(rig.f->ctl.enabled(Ctl::program));
    }
    // An unknown chip: its sectors are not known, as for the bank erase.
    {
        WriteRig rig(chipSettings(0x0177), erased);
        rig.put(kBank1MB, std::vector<uint8_t>(0x100000, 0x00));
        const qsizetype mark = rig.log().size();
        rig.write();
        EXPECT_EQ(rig.logSince(mark), QStringLiteral("Writing changes to 1MB Bank (Block 1 - 4)...\r\n") +
                                          app::texts::unknownChip + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(countCycles(rig.board.trace(), Call::SetDat), 0);
    }
    // A bank with nothing in it, and a click during another run.
    {
        WriteRig rig(chipSettings(0x01DA), erased);
        rig.selectBank(kBlock3);
        const qsizetype mark = rig.log().size();
        rig.write();
        EXPECT_EQ(rig.logSince(mark), app::texts::programEmpty + QStringLiteral("\r\n\r\n"));
        {
            Flasher::OpScope running(*rig.f);
            rig.write();
        }
        EXPECT_TRUE(rig.logSince(mark).endsWith(app::texts::busy + QStringLiteral("\r\n")));
        EXPECT_TRUE(rig.board.trace().empty() || countCycles(rig.board.trace(), Call::SetDat) == 0);
    }
}

} // namespace
} // namespace zelno::test
