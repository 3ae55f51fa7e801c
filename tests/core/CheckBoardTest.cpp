// Check board... in the window: the board check as one guarded run, its lines in the log,
// the closing line, the compatibility mode in every call, and nothing written to the chip.
#include "FlashOpsKit.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

using zelnosim::Call;

// Only command cycles: the unlock cycles, autoselect and reset; nothing that erases or programs.
bool onlyCommandCycles(const std::vector<Call> &trace)
{
    for (const Call &c : trace)
        if (c.fn == Call::SetDat && c.a != 0xAA && c.a != 0x55 && c.a != 0x90 && c.a != 0xF0)
            return false;
    return true;
}

TEST(CheckBoard, StepLinesThenTheClosingLineAndNothingWritten)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> protectedSectors;
        const char *closing;
    };
    const Case cases[] = {
        {"good board", {}, "Board check: all steps ok"},
        {"protected sector", {0xF0000},
         "Board check: protection is wrong: sector 0x0F0000 is protected: the board cannot unprotect it "
         "(only 12 V on the chip changes it)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelnosim::Settings s;
        s.protectedSectors = c.protectedSectors;
        OpRig r(s, kBlock2);
        r.f->ctl.setChecked(Ctl::compmode, true);
        r.clock.autoAdvance = 0.001;   // the reads take time: a rate to give
        const std::vector<uint8_t> chip = randomBytes(0x100000, 7);
        r.board.memory() = chip;
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->checkBoard_Click();

        const QStringList lines = r.logSince(mark).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 13);
        EXPECT_EQ(lines.first(), QStringLiteral("Checking the board..."));
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^(ok     |WRONG  )[a-zA-Z0-9 ]+: "))).size(), 10);
        EXPECT_TRUE(lines.contains(QStringLiteral("ok     chip name: AMD Am29LV800BB")));
        EXPECT_TRUE(lines.filter(QStringLiteral("ok     rate: ")).first().contains(
            QLatin1String("bank 256K-2 (0x40000..0x7FFFF)")));
        EXPECT_EQ(lines[lines.size() - 3], QLatin1String(c.closing));
        EXPECT_EQ(lines[lines.size() - 2], QString());   // the empty line after the closing line
        EXPECT_EQ(r.status(), QLatin1String(c.closing));

        EXPECT_TRUE(onlyCommandCycles(r.board.trace()));
        EXPECT_EQ(r.board.memory(), chip);
        for (const Call &call : r.board.trace())
            if (call.fn >= Call::GetConfig && call.fn <= Call::GetDat)
                ASSERT_EQ(call.cm, 1) << "the compatibility mode ticked goes with every board call";
        EXPECT_FALSE(r.board.flashAccess());
        EXPECT_FALSE(r.board.inAutoselect());
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

TEST(CheckBoard, OneOperationAtATime)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    int clicks = 0;
    r.ui.onYield = [&] {
        if (clicks++ == 0)
            r.f->read_Click();
    };
    const qsizetype mark = r.log().size();
    r.f->checkBoard_Click();
    const QString log = r.logSince(mark);
    EXPECT_TRUE(log.startsWith(QStringLiteral("Checking the board...\r\n") + app::texts::busy + QStringLiteral("\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("Board check: all steps ok\r\n\r\n")));
    EXPECT_TRUE(controlsBack(*r.f));

    // And a check asked for during a read is refused in the same way.
    OpRig inRead(zelnosim::Settings(), kBlock2);
    clicks = 0;
    inRead.ui.onYield = [&] {
        if (clicks++ == 0)
            inRead.f->checkBoard_Click();
    };
    const qsizetype at = inRead.log().size();
    inRead.f->read_Click();
    EXPECT_FALSE(inRead.logSince(at).contains(QLatin1String("Checking the board")));
    EXPECT_TRUE(inRead.logSince(at).contains(app::texts::busy));
}

} // namespace
} // namespace zelno::test
