// Blank check: every byte of the bank must read 0xFF; ten other reads in one run end it.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {
// The success line expected twice after a blank run: as the last line of the log and as the status
// text left standing.
const QString kOk = QStringLiteral("Blankcheck OK, Zelno Board is empty");
} // namespace

TEST(BlankCheck, BlankRangeIsReportedWithProgressOnTheAbsoluteAddress)
{
    // The step is the bank length divided by 100 and rounded: 262144 / 100 gives 2621, 1048576 /
    // 100 gives 10486. An update comes where the absolute address is a multiple of the step, so
    // block 1 meets 0 to 100 * 2621 and gets 101 updates, while block 4 meets 301 to 400 times
    // 2621 and gets 100.
    struct Case { int bank; const char *range; uint32_t step, firstShownAt; int updates; const char *last; };
    const Case cases[] = {
        {kBank1MB, "checking range from 0x000000 to 0x0FFFFF", 10486, 0x00000, 100, "099% Done ..."},
        // 0x40000 is no multiple of 2621: the first update comes at 101 * 2621.
        {kBlock2, "checking range from 0x040000 to 0x07FFFF", 2621, 0x40A11, 100, "099% Done ..."},
        {kBlock1, "checking range from 0x000000 to 0x03FFFF", 2621, 0x00000, 101, "100% Done ..."},
        {kBlock4, "checking range from 0x0C0000 to 0x0FFFFF", 2621, 301 * 2621, 100, "099% Done ..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        OpRig r(zelnosim::Settings(), c.bank);   // no file loaded: the check runs anyway
        std::vector<uint32_t> shownAt;
        std::vector<QString> shown;
        // The address register is sampled at the moment the status changes, which ties each
        // progress text to the byte being checked. The filter on the ending keeps the final result
        // line out of the list.
        r.f->ctl.onChange = [&](Ctl name) {
            if (name == kStatusName && r.status().endsWith(QStringLiteral("% Done ..."))) {
                shownAt.push_back(r.board.addressRegister());
                shown.push_back(r.status());
            }
        };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->blankcheck_Click();

        EXPECT_EQ(r.logSince(mark), QStringLiteral("Blankcheck in progress...\r\n") + QLatin1String(c.range) +
                                        QStringLiteral("\r\n") + kOk + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), kOk);
        ASSERT_EQ(int(shown.size()), c.updates);
        EXPECT_EQ(shown.front(), QStringLiteral("000% Done ..."));
        EXPECT_EQ(shown.back(), QLatin1String(c.last));
        EXPECT_EQ(shownAt.front(), c.firstShownAt);
        for (uint32_t a : shownAt)
            EXPECT_EQ(a % c.step, 0u) << a;
        // Reads only: no command reaches the chip.
        EXPECT_EQ(countCycles(r.board.trace(), Call::SetDat), 0);
        // One read per byte: on a blank bank no address is read twice.
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), r.length(c.bank));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
        EXPECT_FALSE(r.f->bufferView.isBankFilled(c.bank));
    }
}

// Ten reads other than 0xFF anywhere in the run end it; the budget is not reset per address.
TEST(BlankCheck, DataIsReportedAtItsAddressAfterTheRunsTenthFailedRead)
{
    // The earlier failures use up part of the ten: with 3 of them the bad byte gets 7 reads, with
    // 9 its first wrong read already ends the run, here on the last address of the block.
    struct Case { int earlierFailures; uint32_t at; uint8_t value; const char *line; };
    const Case cases[] = {
        {0, 0x40010, 0x7F, "Blankcheck Error, on Adresse: 0x040010, data = 0x7F (empty state = 0xff)"},
        {3, 0x40010, 0x7F, "Blankcheck Error, on Adresse: 0x040010, data = 0x7F (empty state = 0xff)"},
        {9, 0x7FFFF, 0x00, "Blankcheck Error, on Adresse: 0x07FFFF, data = 0x00 (empty state = 0xff)"},
        {0, 0x4ABCD, 0xFE, "Blankcheck Error, on Adresse: 0x04ABCD, data = 0xFE (empty state = 0xff)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        OpRig r(zelnosim::Settings(), kBlock2);
        r.board.memory()[c.at] = c.value;
        // Wrong reads at the first address, which then reads 0xFF.
        r.board.setReadFailures(c.earlierFailures, 0x12);
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->blankcheck_Click();

        const QString line = QLatin1String(c.line);
        EXPECT_TRUE(r.logSince(mark).endsWith(QStringLiteral("to 0x07FFFF\r\n") + line +
                                              QStringLiteral("\r\nZelno Board ist not Blank\r\n\r\n")))
            << qPrintable(r.logSince(mark));
        // The status keeps the line with address and data; the closing "not Blank" line goes to
        // the log only.
        EXPECT_EQ(r.status(), line);
        // Each address before the bad one gives one good read, and the failed reads at the first
        // address come on top. For 0x40010 with 3 earlier failures that is 16 + 3 = 19, then 7
        // more at the bad byte, 26 in all.
        const long before = long(c.at - 0x40000) + c.earlierFailures;
        EXPECT_EQ(countCycles(r.board.trace(), Call::GetDat), before + (10 - c.earlierFailures));
        EXPECT_EQ(countCycles(r.board.trace(), Call::SetDat), 0);
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}
