// One operation at a time, as the window delivers clicks: a click reaches its handler
// only while its control is enabled, and the guard refuses what still gets through.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

constexpr uint16_t kTop = 0x01DA;
const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");

// A click as the window delivers it: only to an enabled control. Returns whether the
// handler ran.
bool windowClick(Flasher &f, Ctl name, void (Flasher::*handler)())
{
    if (!f.ctl.enabled(name))
        return false;
    (f.*handler)();
    return true;
}

// Everything a user might click while a run goes on.
struct ClickStorm {
    Flasher &f;
    int delivered = 0;
    void operator()()
    {
        delivered += windowClick(f, Ctl::verify, &Flasher::verify_Click);
        delivered += windowClick(f, Ctl::read, &Flasher::read_Click);
        delivered += windowClick(f, Ctl::program, &Flasher::program_Click);
        delivered += windowClick(f, Ctl::clBuffer, &Flasher::clBuffer_Click);
        if (f.ctl.enabled(Ctl::ComboBank)) {
            ++delivered;
            f.ctl.setIndex(Ctl::ComboBank, kBank12);
            f.ComboBank_Click();
        }
        if (f.ctl.enabled(Ctl::CheckManual)) {
            ++delivered;
            f.ctl.setChecked(Ctl::CheckManual, !f.ctl.checked(Ctl::CheckManual));
            f.CheckManual_Click();
        }
    }
};

} // namespace

// From the sector walk to the closing line no click is delivered: the sector frames
// switch flash access but never enable the controls in between.
TEST(OperationGuard, BankEraseKeepsTheControlsOffBetweenItsSectors)
{
    Rig r(chipSettings(kTop));
    r.startUp();
    r.selectBank(kBlock4);
    r.f->bufferView.setBankFilled(kBank1MB, true);   // so verify and program would run if let in
    r.board.setTracing(true);

    ClickStorm storm{*r.f};
    int yields = 0;
    r.ui.onYield = [&] { ++yields; storm(); };
    const qsizetype mark = r.log().size();
    r.f->erase_Click();
    r.ui.onYield = nullptr;

    EXPECT_GT(yields, 14);
    EXPECT_EQ(storm.delivered, 0);
    EXPECT_EQ(r.logSince(mark),
              QStringLiteral("Erasing...\r\nStart bank erase ... Erasing Done within 0 seconds\r\n\r\n"));
    EXPECT_EQ(sectorErases(r.board.trace()),
              (std::vector<int32_t>{0xC0000, 0xD0000, 0xE0000, 0xF0000, 0xF8000, 0xFA000, 0xFC000}));
    EXPECT_EQ(r.f->ctl.index(Ctl::ComboBank), kBlock4);
    EXPECT_TRUE(r.f->ctl.checked(Ctl::CheckManual));
    EXPECT_TRUE(r.f->ctl.enabled(Ctl::ComboBank));
    EXPECT_TRUE(controlsBack(*r.f));
}

// Each sector still has its own access bracket; a bank erase that stops at a time-out
// gives the controls back all the same.
TEST(OperationGuard, BankEraseFramesEachSectorAndGivesTheControlsBackAfterATimeOut)
{
    Rig r(chipSettings(kTop));
    r.startUp();
    r.selectBank(kBlock1);
    r.board.setTracing(true);
    r.f->erase_Click();
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    long brackets = 0;
    for (const Call &c : r.board.trace())
        brackets += c.fn == Call::SetNibble && c.a == 8 && c.b == 11;
    EXPECT_EQ(brackets, 4);   // one per sector: 0x00000 to 0x30000 on a top boot chip

    r.board.setEraseHangs(true);
    r.clock.autoAdvance = 0.01;
    bool offDuringRun = true;
    r.ui.onYield = [&] { offDuringRun = offDuringRun && !r.f->ctl.enabled(Ctl::erase); };
    r.f->erase_Click();
    r.ui.onYield = nullptr;
    EXPECT_TRUE(offDuringRun);
    EXPECT_TRUE(r.log().endsWith(QStringLiteral("Error, timeout during erase process, please try again\r\n\r\n")));
    EXPECT_TRUE(controlsBack(*r.f));
}

// A board found after start-up began: the connection report and the start-up report
// each identify the chip. Clicks inside those identifications put no cycle on the bus
// between the autoselect and its reads, and both reports come out whole.
TEST(OperationGuard, ClicksInsideTheIdentificationAreRefusedAndTheReportsStayWhole)
{
    zelnosim::Settings s = chipSettings(kTop);
    s.plugInAfterCalls = 60;
    Rig r(s);
    r.f->init_tables();
    ClickStorm storm{*r.f};
    r.ui.onYield = [&] { storm(); };
    r.f->startUp();
    r.ui.onYield = nullptr;

    const QString log = r.log();
    const QString device = QStringLiteral("Flash Device : 0x01DA - AMD Am29LV800BT");
    EXPECT_TRUE(log.contains(QStringLiteral(" connection established!\r\nHardware Revision: V8\r\n") + device +
                             QStringLiteral("\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Hardware Revision: V8\r\n") + device + QStringLiteral("\r\n\r\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Reading")));
    EXPECT_FALSE(log.contains(QStringLiteral("0xFFFF")));
    EXPECT_EQ(r.f->flashID, 0x01DA);
    EXPECT_FALSE(r.f->guard.operationRunning());

    // Afterwards the buttons work as usual.
    const qsizetype mark = r.log().size();
    EXPECT_TRUE(windowClick(*r.f, Ctl::read, &Flasher::read_Click));
    EXPECT_TRUE(r.logSince(mark).startsWith(QStringLiteral("Reading")));
}

// Handlers called straight into the identification's yield (as a queued event would
// be) are refused; the busy line follows the report instead of splitting it.
TEST(OperationGuard, RefusedClickInTheIdentificationIsLoggedAfterTheReport)
{
    struct Case { const char *what; bool watchdog; };
    for (const Case c : {Case{"start-up", false}, Case{"connection report", true}}) {
        SCOPED_TRACE(c.what);
        Rig r(chipSettings(kTop));
        r.startUp();
        if (c.watchdog)
            r.board.plugInAfterCalls(12);
        r.board.setTracing(true);
        int handled = 0;
        r.ui.onYield = [&] {
            if (!r.board.flashAccess())
                return;
            ++handled;
            r.f->read_Click();
            r.f->dbread_Click();
            r.f->dbprog_Click();
            r.f->program_Click();
        };
        const qsizetype mark = r.log().size();
        if (c.watchdog)
            r.f->TimerSwitch_Timer();
        else
            r.f->startUp();
        r.ui.onYield = nullptr;
        ASSERT_GT(handled, 0);
        const QString since = r.logSince(mark);
        const QString report = QStringLiteral("Hardware Revision: V8\r\nFlash Device : 0x01DA - AMD Am29LV800BT") +
                               (c.watchdog ? QStringLiteral("\r\n") : QStringLiteral("\r\n\r\n"));
        EXPECT_TRUE(since.contains(report + kBusy)) << since.toStdString();
        EXPECT_EQ(since.count(kBusy), 1);
        EXPECT_EQ(r.f->flashID, 0x01DA);
        // The only writes inside the bracket are the autoselect and the reset.
        QStringList writes;
        for (const QString &cycle : busCycles(r.board.trace()))
            if (cycle.startsWith(QLatin1Char('W')))
                writes << cycle;
        EXPECT_EQ(writes.join(QLatin1Char(' ')), QStringLiteral("WAA W55 W90 WF0"));
        EXPECT_FALSE(r.f->guard.operationRunning());
    }
}
