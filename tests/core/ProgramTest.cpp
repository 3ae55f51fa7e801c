// Programming a bank from the buffer in unlock bypass mode.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kEmpty =
    QStringLiteral("Buffer is empty, first open a file to program, or read back data from Zelno Board");
const QString kDone = QStringLiteral("programing finished without error. Please do now a Verify to make sure\r\n"
                                     "the content in the Zelno Board is same as in Buffer");
const QString kHint = QStringLiteral("please make sure that the Zelno Board is erased before you try to program !");
const QStringList kEntry = {QStringLiteral("AAAA"), QStringLiteral("WAA"), QStringLiteral("A555"),
                            QStringLiteral("W55"), QStringLiteral("AAAA"), QStringLiteral("W20")};
const QStringList kExit = {QStringLiteral("W90"), QStringLiteral("WF0")};

QString w(int data) { return QStringLiteral("W") + hexAll(data); }

} // namespace

// Bypass entry, the start address, then per byte 0xA0, the data, poll reads and one
// address step, and the bypass exit. 0xFF bytes are programmed like any other.
TEST(Program, EveryByteGoesThroughTheBypassProgramCycle)
{
    struct Case { int bank; bool allFF; };
    for (const Case c : {Case{kBlock2, true}, Case{kBlock3, false}}) {
        SCOPED_TRACE(c.bank);
        OpRig r(zelnosim::Settings(), c.bank);
        const int32_t s = r.start(c.bank), n = r.length(c.bank);
        std::vector<uint8_t> data(size_t(n), 0xFF);
        if (!c.allFF) {
            std::mt19937 gen(11);
            for (auto &b : data)
                b = uint8_t(gen());
        }
        r.load(c.bank, data);
        r.f->captionText = QStringLiteral("Zelno caption");
        r.f->ctl.setText(Ctl::Form1, QStringLiteral("changed"));
        r.f->ctl.setText(Ctl::crc_disp, QStringLiteral("crc before"));
        const auto bufBefore = r.f->flashBuf;
        const auto filledBefore = r.f->bankFilled;
        const auto *statuses = r.recordStatus();
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->program_Click();

        EXPECT_EQ(r.logSince(mark), QStringLiteral("Programming...\r\n") + kDone + QStringLiteral("\r\n\r\n"));
        // 256 KB: the counter runs from 000 to 100, one update every 2621 bytes.
        QStringList shown;
        for (const QString &t : *statuses)
            if (t.endsWith(QStringLiteral("% Done ...")))
                shown << t;
        ASSERT_EQ(shown.size(), 101);
        EXPECT_EQ(shown.front(), QStringLiteral("000% Done ..."));
        EXPECT_EQ(shown.back(), QStringLiteral("100% Done ..."));
        EXPECT_EQ(r.status(), kDone);   // both lines, no percentage left
        EXPECT_EQ(r.f->ctl.text(Ctl::Form1), QStringLiteral("Zelno caption"));
        EXPECT_EQ(r.crcLine(), QStringLiteral("crc before"));
        EXPECT_EQ(r.f->flashBuf, bufBefore);
        EXPECT_EQ(r.f->bankFilled, filledBefore);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.board.memory().begin() + s));
        EXPECT_FALSE(r.board.inBypass());
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));

        const QStringList cycles = busCycles(r.board.trace());
        ASSERT_GT(cycles.size(), 9);
        EXPECT_EQ(cycles.mid(0, 6), kEntry);
        EXPECT_EQ(cycles[6], QStringLiteral("A") + hexAll(s));
        EXPECT_EQ(cycles.mid(cycles.size() - 2), kExit);
        qsizetype p = 7;
        int32_t bytes = 0;
        for (; bytes < n && p + 3 < cycles.size(); ++bytes) {
            if (cycles[p] != QStringLiteral("WA0") || cycles[p + 1] != w(data[size_t(bytes)]))
                break;
            p += 2;
            const qsizetype firstRead = p;
            while (p < cycles.size() && cycles[p].startsWith(QLatin1Char('R')))
                ++p;
            if (p == firstRead || p >= cycles.size() || cycles[p] != QStringLiteral("+"))
                break;
            ++p;
        }
        EXPECT_EQ(bytes, n) << "cycle " << p << ": " << qPrintable(cycles[p]);
        EXPECT_EQ(p, cycles.size() - 2);
    }
}

// A byte that cannot take the wanted value fails the run at its absolute address; the
// chip leaves bypass mode before the message is written; later bytes stay untouched.
TEST(Program, FailedByteIsReportedAtItsAbsoluteAddressAfterTheBypassExit)
{
    struct Case { int bank; uint32_t at; bool stuckBit; const char *line; };
    const Case cases[] = {
        {kBlock3, 0x80000, true, "programing Error, on Adresse: 0x080000"},
        {kBlock3, 0x8ABCD, false, "programing Error, on Adresse: 0x08ABCD"},
        {kBank34, 0xFFFFF, true, "programing Error, on Adresse: 0x0FFFFF"},
        {kBlock1, 0x0000F, false, "programing Error, on Adresse: 0x00000F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        OpRig r(zelnosim::Settings(), c.bank);
        r.load(c.bank, std::vector<uint8_t>(size_t(r.length(c.bank)), 0x00));
        r.f->flashBuf[c.at] = 0xFF;   // wants a 1 the cell cannot give back
        if (c.stuckBit)
            r.board.setStuckAtZero(c.at, 0x01);
        else
            r.board.memory()[c.at] = 0x00;
        bool exitedBeforeMessage = false;
        r.f->ctl.onChange = [&](Ctl name) {
            if (name == Ctl::logview && r.log().contains(QStringLiteral("programing Error"))) {
                const QStringList cycles = busCycles(r.board.trace());
                exitedBeforeMessage = cycles.mid(cycles.size() - 2) == kExit && !r.board.inBypass();
            }
        };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->program_Click();

        const QString line = QLatin1String(c.line);
        EXPECT_EQ(r.logSince(mark), QStringLiteral("Programming...\r\n") + line + CRLF + kHint + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), line);
        EXPECT_TRUE(exitedBeforeMessage);
        // The failed byte: 0xA0, its data, three poll reads, then straight to the exit.
        const QStringList cycles = busCycles(r.board.trace());
        ASSERT_GE(cycles.size(), 7);
        EXPECT_EQ(cycles.mid(cycles.size() - 7, 2), (QStringList{QStringLiteral("WA0"), QStringLiteral("WFF")}));
        for (qsizetype k = cycles.size() - 5; k < cycles.size() - 2; ++k)
            EXPECT_TRUE(cycles[k].startsWith(QLatin1Char('R'))) << qPrintable(cycles[k]);
        if (c.at > uint32_t(r.start(c.bank)))
            EXPECT_EQ(r.board.memory()[c.at - 1], 0x00);   // programmed before the failure
        if (c.at + 1 < uint32_t(r.start(c.bank) + r.length(c.bank)))
            EXPECT_EQ(r.board.memory()[c.at + 1], 0xFF);   // never programmed
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

TEST(Program, RefusesWithoutTouchingTheBoardWhenTheSelectionIsNotWhollyFilled)
{
    OpRig r(zelnosim::Settings(), kBank1MB);
    r.load(kBank12, std::vector<uint8_t>(0x80000, 0x00));
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->program_Click();
    EXPECT_EQ(r.logSince(mark), kEmpty + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), kEmpty);
    EXPECT_TRUE(r.board.trace().empty());
}

// The list may move while the run's frame checks the connection; the range then taken
// must hold data too, or the chip would be programmed from an unloaded buffer.
TEST(Program, RefusesWhenTheListMovedToAnUnfilledBankInsideTheFrame)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.load(kBlock2, std::vector<uint8_t>(0x40000, 0x00));
    bool moved = false;
    r.f->ctl.onChange = [&](Ctl name) {
        if (!moved && name == Ctl::program && !r.f->ctl.enabled(name)) {
            moved = true;
            r.f->ctl.setIndex(Ctl::ComboBank, kBlock1);
        }
    };
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->program_Click();
    ASSERT_TRUE(moved);
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Programming...\r\n") + kEmpty + QStringLiteral("\r\n\r\n"));
    EXPECT_TRUE(noBusCycle(r.board.trace()));
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    EXPECT_TRUE(controlsBack(*r.f));
    EXPECT_TRUE(std::all_of(r.board.memory().begin(), r.board.memory().end(), [](uint8_t b) { return b == 0xFF; }));
}

// The same through the connection check itself: a board that comes back re-applies its
// switches (configuration 2, the whole chip) before the range is taken.
TEST(Program, BoardComingBackWithOtherSwitchesLeadsToTheEmptyBufferRefusal)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.load(kBlock2, std::vector<uint8_t>(0x40000, 0x00));
    r.board.plugInAfterCalls(18);   // one failed pass over both ports
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->program_Click();
    const QString log = r.logSince(mark);
    EXPECT_TRUE(log.contains(QStringLiteral(" connection established!\r\n"))) << qPrintable(log);
    EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n") + kEmpty + QStringLiteral("\r\n\r\n"))) << qPrintable(log);
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), kBank1MB);
    const QStringList cycles = busCycles(r.board.trace());
    EXPECT_FALSE(cycles.contains(QStringLiteral("W20")));
    EXPECT_FALSE(cycles.contains(QStringLiteral("WA0")));
    EXPECT_TRUE(std::all_of(r.board.memory().begin(), r.board.memory().end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(controlsBack(*r.f));
}

// With real program times the first poll read finds the chip busy: the poll goes on
// reading until the byte is done.
TEST(Program, BusyChipIsPolledUntilEveryByteIsDone)
{
    OpRig r(zelnosim::Settings(), kBlock4);
    std::vector<uint8_t> data(0x40000);
    std::mt19937 gen(2);
    for (auto &b : data)
        b = uint8_t(gen());
    r.load(kBlock4, data);
    double simTime = 0;
    r.board.setTimeFactor(1.0);
    r.board.setTimeSource([&] { return simTime += 1e-6; });   // each look moves 1 µs on
    r.board.setTracing(true);
    r.f->program_Click();
    EXPECT_EQ(r.status(), kDone);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), r.board.memory().begin() + 0xC0000));
    EXPECT_GT(countCycles(r.board.trace(), Call::GetDat), 2L * 0x40000);
    EXPECT_FALSE(r.board.inBypass());
}

// The poll's last read after the chip raised bit 5 counts the byte only: bits a library
// leaves above it do not fail a byte that was programmed.
TEST(Program, PollAfterTheTimeLimitBitComparesTheByte)
{
    struct Case { std::deque<int32_t> reads; bool ok; int readsOfByte; };
    const Case cases[] = {
        {{0x21, 0x21, 0x181}, true, 3},   // third read: the byte in all eight bits
        {{0x21, 0x21, 0x80}, false, 3},   // third read still differs
        {{0x21, 0xA1}, true, 2},          // second read: bit 7 is right
    };
    const uint32_t at = 0x10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.readsOfByte);
        OpRig r(zelnosim::Settings(), kBlock1);
        std::vector<uint8_t> data(0x40000, 0x00);
        data[at] = 0x81;
        r.load(kBlock1, data);
        r.f->io.setApi(ScriptedReads::api(at, c.reads));
        long yieldsBefore = 0;
        r.ui.onYield = [&] { yieldsBefore += r.board.addressRegister() == at ? 1 : 0; };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->program_Click();

        const QString text = c.ok ? kDone : QStringLiteral("programing Error, on Adresse: 0x000010");
        const QString tail = c.ok ? QString() : CRLF + kHint;
        EXPECT_EQ(r.logSince(mark), QStringLiteral("Programming...\r\n") + text + tail + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), text);
        EXPECT_EQ(yieldsBefore, c.readsOfByte == 3 ? 1 : 0);   // one yield before the third read
        const long otherBytes = c.ok ? 0x40000 - 1 : long(at);
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), otherBytes + c.readsOfByte);
        EXPECT_FALSE(r.board.inBypass());
        EXPECT_TRUE(controlsBack(*r.f));
    }
}
