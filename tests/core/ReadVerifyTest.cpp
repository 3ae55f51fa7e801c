// Read copies a bank of the chip into the buffer; Verify compares them, with a budget
// of failed reads for the whole run.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kVerifyEmpty =
    QStringLiteral("Buffer is empty, first open a file for verifying with Zelno Board data");
const QString kVerifyOk = QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data");

} // namespace

TEST(Read, CopiesTheBankAndLeavesTheRestAlone)
{
    struct Case { int bank; const char *done; int updates; const char *lastPct; };
    const Case cases[] = {
        {kBlock2, "Read Done, 0x040000 Bytes read from Zelno Board to Buffer", 101, "100% Done ..."},
        {kBank34, "Read Done, 0x080000 Bytes read from Zelno Board to Buffer", 100, "099% Done ..."},
        {kBank1MB, "Read Done, 0x100000 Bytes read from Zelno Board to Buffer", 100, "099% Done ..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bank);
        OpRig r(zelnosim::Settings(), c.bank);
        const auto chip = randomBytes(0x100000, 7);
        std::copy(chip.begin(), chip.end(), r.board.memory().begin());
        // Data from a file elsewhere in the buffer must survive a read of this bank.
        std::fill(r.f->flashBuf.begin(), r.f->flashBuf.end(), uint8_t(0x5A));
        r.f->bankFilled = {true, false, true, false};
        auto *statuses = r.recordStatus();
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->read_Click();

        const QString done = QString::fromLatin1(c.done);
        EXPECT_EQ(r.logSince(mark), QStringLiteral("Reading...\r\n") + done + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), done);
        const int32_t s = r.start(c.bank), n = r.length(c.bank);
        for (int32_t a = 0; a < 0x100000; ++a) {
            const uint8_t want = (a >= s && a < s + n) ? chip[size_t(a)] : uint8_t(0x5A);
            if (r.f->flashBuf[size_t(a)] != want) {
                ADD_FAILURE() << "buffer differs at " << a;
                break;
            }
        }
        for (int b = 0; b < 4; ++b) {
            const bool inBank = b * 0x40000 >= s && b * 0x40000 < s + n;
            EXPECT_EQ(r.f->bankFilled[size_t(b)], inBank || b == 0 || b == 2) << "block " << b + 1;
        }
        // Two calls per byte, nothing else on the bus but the start address.
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), n);
        EXPECT_EQ(countCycles(r.board.trace(), Call::SetNibble), n);
        EXPECT_EQ(countCycles(r.board.trace(), Call::SetDat), 0);
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        int updates = 0;
        QString last;
        for (const QString &t : *statuses)
            if (t.endsWith(QStringLiteral("% Done ..."))) {
                if (updates == 0)
                    EXPECT_EQ(t, QStringLiteral("000% Done ..."));
                ++updates;
                last = t;
            }
        EXPECT_EQ(updates, c.updates);
        EXPECT_EQ(last, QString::fromLatin1(c.lastPct));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

TEST(Read, BlankChipShowsItsChecksumAndKeepsTheFileLine)
{
    OpRig r(zelnosim::Settings(), kBlock3);
    r.f->ctl.setText(Ctl::file_disp, QStringLiteral("some.bin"));
    r.f->read_Click();
    EXPECT_EQ(r.crcLine(), QStringLiteral("Checksum: 0x03FC0000  (File)\r\nChecksum: 0x03FC0000  (Buffer)"));
    EXPECT_EQ(r.fileLine(), QStringLiteral("some.bin"));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(kBlock3));
    // The bank map shows the block filled and marked.
    EXPECT_EQ(r.f->bankView[2][0], boxFilledMarked);
}

TEST(Verify, ReportsAgreementOrTheFirstDifference)
{
    struct Case {
        uint32_t chipAddress; uint8_t chipValue; uint8_t bufValue;
        const char *closing;
    };
    const Case cases[] = {
        {0, 0, 0, nullptr},   // equal everywhere
        {0x4000A, 0xFF, 0x12, "Verify Error on Adresse 0x04000A Buffer data is 0x12, Zelno board data is 0xFF"},
        {0x7FFFF, 0x00, 0xA5, "Verify Error on Adresse 0x07FFFF Buffer data is 0xA5, Zelno board data is 0x00"},
        {0x4BCDE, 0x0C, 0xFF, "Verify Error on Adresse 0x04BCDE Buffer data is 0xFF, Zelno board data is 0x0C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chipAddress);
        OpRig r(zelnosim::Settings(), kBlock2);
        const auto data = randomBytes(0x40000, 3);
        std::copy(data.begin(), data.end(), r.board.memory().begin() + 0x40000);
        r.load(kBlock2, data);
        if (c.closing) {
            r.board.memory()[c.chipAddress] = c.chipValue;
            r.f->flashBuf[c.chipAddress] = c.bufValue;
        }
        const auto bufBefore = r.f->flashBuf;
        const auto filledBefore = r.f->bankFilled;
        r.f->ctl.setText(Ctl::crc_disp, QStringLiteral("crc before"));
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->verify_Click();

        const QString closing = c.closing ? QString::fromLatin1(c.closing) : kVerifyOk;
        EXPECT_EQ(r.logSince(mark), QStringLiteral("Verifying...\r\n") + closing + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), closing);
        EXPECT_EQ(r.f->flashBuf, bufBefore);
        EXPECT_EQ(r.f->bankFilled, filledBefore);
        EXPECT_EQ(r.crcLine(), QStringLiteral("crc before"));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
        // Nothing after the difference is read.
        const long compared = c.closing ? long(c.chipAddress - 0x40000) : 0x40000L;
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), compared + (c.closing ? 5 : 0));
    }
}

// The five failed reads are a budget for the whole run: repeats needed at earlier
// addresses leave fewer for the address that really differs.
TEST(Verify, FailedReadsCountOverTheWholeRun)
{
    struct Case { std::vector<int> repeatsAt; int readsOfDifference; };
    const Case cases[] = {
        {{}, 5},
        {{1, 1}, 3},          // two earlier addresses each needed one repeat
        {{4}, 1},             // four mismatches already: the next one ends the run
        {{1, 1, 1, 1}, 1},
    };
    const int32_t differs = 0x40000 + 9000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.readsOfDifference);
        OpRig r(zelnosim::Settings(), kBlock2);
        r.load(kBlock2, std::vector<uint8_t>(0x40000, 0xFF));
        r.f->flashBuf[size_t(differs)] = 0x33;
        // Each progress update (offsets 0, 2621, 5242, ...) arms wrong reads for the byte after it.
        size_t update = 0;
        r.ui.onYield = [&] {
            if (r.board.flashAccess() && update < c.repeatsAt.size())
                r.board.setReadFailures(c.repeatsAt[update++], 0x00);
        };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->verify_Click();

        EXPECT_EQ(r.logSince(mark), QStringLiteral("Verifying...\r\nVerify Error on Adresse 0x042328 "
                                                   "Buffer data is 0x33, Zelno board data is 0xFF\r\n\r\n"));
        int repeats = 0;
        for (int n : c.repeatsAt)
            repeats += n;
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), (differs - 0x40000) + repeats + c.readsOfDifference);
    }
}

TEST(Verify, RefusesWithoutTouchingTheBoardWhenTheSelectionIsNotWhollyFilled)
{
    OpRig r(zelnosim::Settings(), kBank12);
    r.load(kBlock1, std::vector<uint8_t>(0x40000, 0x00));
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->verify_Click();
    EXPECT_EQ(r.logSince(mark), kVerifyEmpty + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), kVerifyEmpty);
    EXPECT_TRUE(r.board.trace().empty());
}

// The connection check at the start of a run may move the bank list (a board that came
// back re-applies its switches). The run compares the range it has taken, so it must
// check that range again and refuse rather than compare against an empty buffer.
TEST(Verify, RefusesWhenTheListMovedToAnUnfilledBankInsideTheFrame)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.load(kBlock2, std::vector<uint8_t>(0x40000, 0xFF));
    bool moved = false;
    r.f->ctl.onChange = [&](Ctl name) {
        if (!moved && name == Ctl::verify && !r.f->ctl.enabled(name)) {
            moved = true;
            r.f->ctl.setIndex(Ctl::ComboBank, kBank1MB);
        }
    };
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->verify_Click();
    ASSERT_TRUE(moved);
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Verifying...\r\n") + kVerifyEmpty + QStringLiteral("\r\n\r\n"));
    EXPECT_TRUE(noBusCycle(r.board.trace()));
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    EXPECT_TRUE(controlsBack(*r.f));
}
