// Erase: the whole chip with one chip erase, a smaller bank sector by sector along the
// identified chip's layout; time texts, unknown chips and time-outs.
#include "FlashOpsKit.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kTimeout = QStringLiteral("Error, timeout during erase process, please try again");
constexpr uint16_t kTop = 0x01DA, kBottom = 0x015B;

QString sep() { return QLocale::system().decimalPoint(); }

// A rig whose chip holds zeros everywhere, so erased bytes show.
struct EraseRig : OpRig {
    EraseRig(uint16_t chip, int bank) : OpRig(chipSettings(chip), bank)
    {
        std::fill(board.memory().begin(), board.memory().end(), uint8_t(0x00));
    }
    // Busy times follow the manual clock; each reading of it moves it on by `tick`.
    void timedChip(double factor, double tick)
    {
        board.setTimeFactor(factor);
        board.setTimeSource([this] { return clock.t; });
        clock.autoAdvance = tick;
    }
    // Replaces the layout of the bottom boot chip by `layout` at the end of the table.
    void customLayout(const std::vector<int32_t> &layout)
    {
        f->tables.sectorTable.resize(40);
        f->tables.sectorTable.insert(f->tables.sectorTable.end(), layout.begin(), layout.end());
        f->tables.sectorTableCount = int32_t(f->tables.sectorTable.size());
        f->tables.flashIdTable[3] = {0x015B, 40, 3};
    }
    bool onlyErased(uint32_t from, uint32_t to) const   // [from, to) 0xFF, the rest untouched
    {
        const auto &m = board.memory();
        for (uint32_t a = 0; a < m.size(); ++a)
            if ((m[a] == 0xFF) != (a >= from && a < to))
                return false;
        return true;
    }
};

} // namespace

TEST(EraseTime, TwoDecimalsHalfToEvenInTheShortestForm)
{
    const struct { double seconds; const char *text; } cases[] = {
        {11.37, "11.37"}, {11.375, "11.38"}, {11.385, "11.38"}, {3.0, "3"}, {2.5, "2.5"},
        {2.499, "2.5"}, {0.004, "0"}, {0.005, "0"}, {0.015, "0.02"}, {0.1, "0.1"}, {34.999, "35"},
        {120.05, "120.05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatSeconds(c.seconds), QString::fromLatin1(c.text).replace(QLatin1Char('.'), sep()))
            << c.seconds;
}

TEST(Erase, WholeChipIsOneChipEraseWithoutIdentification)
{
    EraseRig r(kBottom, kBank1MB);
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();
    r.f->erase_Click();
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Erasing...\r\nErasing Done within 0 seconds\r\n\r\n"));
    EXPECT_EQ(r.status(), QStringLiteral("Erasing  Done within 0 seconds"));
    EXPECT_EQ(r.f->flashID, -1);
    const QStringList cycles = busCycles(r.board.trace());
    EXPECT_EQ(cycles.mid(0, 12), (QStringList{"AAAA", "WAA", "A555", "W55", "AAAA", "W80", "AAAA", "WAA",
                                              "A555", "W55", "AAAA", "W10"}));
    EXPECT_EQ(countCycles(r.board.trace(), Call::SetDat), 6);   // nothing after the sequence
    EXPECT_TRUE(r.onlyErased(0, 0x100000));
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    EXPECT_TRUE(controlsBack(*r.f));
}

// The status line collects a dot every 35,000 polls; the Done text follows them.
TEST(Erase, ChipEraseShowsDotsAndTheElapsedTime)
{
    EraseRig r(kTop, kBank1MB);
    r.timedChip(11.37 / 14.0, 0.0001);   // the chip erase takes 11.37 s
    const qsizetype mark = r.log().size();
    r.f->erase_Click();
    const QString e = QStringLiteral("11") + sep() + QStringLiteral("37");
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Erasing...\r\nErasing Done within ") + e + QStringLiteral(" seconds\r\n\r\n"));
    // About 113,700 polls: three dots.
    EXPECT_EQ(r.status(), QStringLiteral("Erasing ... Done within ") + e + QStringLiteral(" seconds"));
    EXPECT_TRUE(r.onlyErased(0, 0x100000));
}

TEST(Erase, BankEraseCoversEverySectorOfTheLayoutThatOverlapsTheBank)
{
    struct Case { uint16_t chip; int bank; std::vector<int32_t> sectors; };
    const Case cases[] = {
        {kTop, kBlock4, {0xC0000, 0xD0000, 0xE0000, 0xF0000, 0xF8000, 0xFA000, 0xFC000}},
        {kBottom, kBlock4, {0xC0000, 0xD0000, 0xE0000, 0xF0000}},
        {kBottom, kBlock1, {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000}},
        {kTop, kBlock1, {0x00000, 0x10000, 0x20000, 0x30000}},
        {kTop, kBank34, {0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000, 0xF8000,
                         0xFA000, 0xFC000}},
        {kBottom, kBank12, {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000,
                            0x60000, 0x70000}},
        {kBottom, kBlock2, {0x40000, 0x50000, 0x60000, 0x70000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chip << " bank " << c.bank);
        EraseRig r(c.chip, c.bank);
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->erase_Click();

        EXPECT_EQ(r.logSince(mark),
                  QStringLiteral("Erasing...\r\nStart bank erase ... Erasing Done within 0 seconds\r\n\r\n"));
        EXPECT_EQ(r.status(), QStringLiteral("Erasing  Done within 0 seconds"));
        EXPECT_EQ(sectorErases(r.board.trace()), c.sectors);
        EXPECT_EQ(r.f->flashID, c.chip);
        EXPECT_TRUE(r.onlyErased(uint32_t(r.start(c.bank)), uint32_t(r.start(c.bank) + r.length(c.bank))));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

// Each sector's time counts as whole seconds: 0.7 s counts 1, 0.4 s counts 0.
TEST(Erase, BankTotalIsTheSumOfWholeSecondsPerSector)
{
    const struct { double factor; const char *total; } cases[] = {{1.0, "4"}, {0.4 / 0.7, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        EraseRig r(kBottom, kBlock4);
        r.timedChip(c.factor, 0.001);
        const qsizetype mark = r.log().size();
        r.f->erase_Click();
        const QString done = QStringLiteral(" Done within ") + QLatin1String(c.total) + QStringLiteral(" seconds");
        EXPECT_EQ(r.logSince(mark), QStringLiteral("Erasing...\r\nStart bank erase ... Erasing") + done +
                                        QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), QStringLiteral("Erasing ") + done);
        EXPECT_TRUE(r.onlyErased(0xC0000, 0x100000));
    }
}

TEST(Erase, LayoutsFromTheTableAreWalkedAsGiven)
{
    struct Case { const char *what; std::vector<int32_t> layout; int bank; std::vector<int32_t> sectors; };
    const Case cases[] = {
        {"empty layout", {-1}, kBlock2, {}},
        {"sector reaching outside the bank", {0x00000, 0x30000, 0x50000, -1}, kBlock2, {0x30000, 0x50000}},
        {"first entry above the bank start", {0x50000, 0x60000, 0x90000, -1}, kBlock2, {0x50000, 0x60000}},
        {"no end marker", {0x00000, 0x80000}, kBlock4, {0x80000}},
        {"bank above the last entry", {0x00000, 0x40000, -1}, kBlock3, {0x40000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EraseRig r(kBottom, c.bank);
        r.customLayout(c.layout);
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();
        r.f->erase_Click();
        EXPECT_EQ(r.logSince(mark),
                  QStringLiteral("Erasing...\r\nStart bank erase ... Erasing Done within 0 seconds\r\n\r\n"));
        EXPECT_EQ(sectorErases(r.board.trace()), c.sectors);
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

TEST(Erase, UnknownChipIsRefusedInGermanAndIdentifiedOnlyOnce)
{
    EraseRig r(0x01FF, kBlock2);
    r.f->ctl.setText(kStatusName, QStringLiteral("before"));
    r.board.setTracing(true);
    qsizetype mark = r.log().size();

    r.f->erase_Click();
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Erasing...\r\nUnbekanntes Flash Device 1FF\r\n\r\n"));
    EXPECT_EQ(r.status(), QStringLiteral("before"));
    EXPECT_EQ(r.f->flashID, 0x01FF);
    EXPECT_EQ(r.f->flashLayout, -1);
    EXPECT_TRUE(sectorErases(r.board.trace()).empty());
    EXPECT_FALSE(busCycles(r.board.trace()).contains(QStringLiteral("W80")));
    EXPECT_TRUE(controlsBack(*r.f));

    // flashID is no longer -1: the next press goes straight to the second message.
    r.board.clearTrace();
    mark = r.log().size();
    r.f->erase_Click();
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Erasing...\r\nUnbekanntes Flash Device!!\r\n\r\n"));
    EXPECT_EQ(r.status(), QStringLiteral("before"));
    EXPECT_TRUE(noBusCycle(r.board.trace()));
    EXPECT_TRUE(r.onlyErased(0, 0));
}

// An erase that never ends times out when the clock's whole seconds reach the
// deadline's: started at 100.75, at 135.0. No command follows; a bank erase stops there.
TEST(Erase, HangingEraseTimesOutAfterThirtyFiveSecondsAndStopsTheBankErase)
{
    struct Case { int bank; const char *log; int writes; };
    const Case cases[] = {
        {kBank1MB, "Erasing...\r\n", 6},
        {kBlock4, "Erasing...\r\nStart bank erase ... ", 4 + 6},   // identification, one sector
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bank);
        zelnosim::Settings s = chipSettings(kBottom);
        s.eraseHangs = true;
        OpRig r(s, c.bank);
        r.clock.t = 100.75;
        int busyYields = 0;
        r.ui.onYield = [&] {
            if (r.board.busy()) {
                ++busyYields;
                r.clock.t += 0.25;   // once per 35,000 polls
            }
        };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        r.f->erase_Click();

        EXPECT_EQ(r.logSince(mark), QLatin1String(c.log) + kTimeout + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), kTimeout);
        EXPECT_EQ(r.clock.t, 135.0);
        EXPECT_EQ(busyYields, 137);
        // The erase sequence was the last write: no reset, no further sector.
        EXPECT_EQ(countCycles(r.board.trace(), Call::SetDat), c.writes);
        EXPECT_LE(sectorErases(r.board.trace()).size(), 1u);
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

// Between two sectors the bank erase is still running: other operations are refused.
TEST(Erase, BankEraseIsOneOperationFromItsWalkToItsClosingLine)
{
    EraseRig r(kTop, kBank34);
    r.f->flashID = -1;
    int yields = 0, idleYields = 0;
    r.ui.onYield = [&] {
        ++yields;
        if (!r.f->guard.operationRunning())
            ++idleYields;
        if (yields == 30)
            r.f->read_Click();
    };
    const qsizetype mark = r.log().size();
    r.f->erase_Click();
    EXPECT_GT(yields, 30);
    EXPECT_EQ(idleYields, 0);
    const QString log = r.logSince(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("Busy: please wait until the running operation has finished\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("Reading...")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("Erasing Done within 0 seconds\r\n\r\n")));
    EXPECT_TRUE(r.onlyErased(0x80000, 0x100000));
}

// The list entry is read once: moving the list during the identification changes
// neither the kind of erase nor the sectors.
TEST(Erase, ListIndexIsReadOnceForTheKindOfEraseAndTheSectors)
{
    EraseRig r(kBottom, kBlock4);
    bool moved = false;
    r.ui.onYield = [&] {
        if (!moved) {
            moved = true;
            r.f->ctl.setIndex(Ctl::ComboBank, kBank1MB);
        }
    };
    r.board.setTracing(true);
    r.f->erase_Click();
    ASSERT_TRUE(moved);
    EXPECT_EQ(sectorErases(r.board.trace()), (std::vector<int32_t>{0xC0000, 0xD0000, 0xE0000, 0xF0000}));
    EXPECT_FALSE(busCycles(r.board.trace()).contains(QStringLiteral("W10")));
    EXPECT_TRUE(r.onlyErased(0xC0000, 0x100000));
}

// Where a bank erase lets the window in: once in the identification, once per step of
// the sector walk, once before each sector and once in each sector run (showing
// "Erasing "). I = identification, w = idle between runs, E = inside a run.
TEST(Erase, YieldsOncePerWalkStepAndTwicePerSector)
{
    struct Case { const char *what; int bank; std::vector<int32_t> layout; QString yields; };
    const Case cases[] = {
        {"whole chip", kBank1MB, {}, QStringLiteral("E")},
        // Bottom boot, block 2: eleven entries below 0x80000, four of them from 0x40000 on.
        {"block 2", kBlock2, {}, QStringLiteral("I") + QString(11, QLatin1Char('w')) + QStringLiteral("wEwEwEwE")},
        {"empty layout", kBlock2, {-1}, QStringLiteral("I")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EraseRig r(kBottom, c.bank);
        if (!c.layout.empty())
            r.customLayout(c.layout);
        r.f->ctl.setText(kStatusName, QStringLiteral("before"));
        QString seen;
        r.ui.onYield = [&] {
            if (!r.board.flashAccess())
                seen += QLatin1Char('w');
            else
                seen += r.status() == QStringLiteral("Erasing ") ? QLatin1Char('E') : QLatin1Char('I');
        };
        r.f->erase_Click();
        EXPECT_EQ(seen, c.yields);
        EXPECT_TRUE(controlsBack(*r.f));
    }
}
