// Closing the window in the middle of a run: the board is left as a stopped run leaves
// it (unlock bypass left, flash access off, the driver shut down and no call after it),
// a chip still erasing is sent nothing, and the next start-up on that chip names it.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kChipLine = QStringLiteral("Flash Device : 0x015B - AMD Am29LV800BB\r\n");

// What the close puts on the board, in order (see callText). Bypass exit, the reset
// command, flash access off, the shut-down.
const QString kLeftClean = QStringLiteral("W90 WF0 A0 WF0 N8,0 S");
// A chip still erasing takes no write: only access off and the shut-down.
const QString kLeftErasing = QStringLiteral("N8,0 S");
// Flash access was off (the connection wait): only the shut-down.
const QString kShutDownOnly = QStringLiteral("S");

struct CloseRig : OpRig {
    explicit CloseRig(const zelnosim::Settings &s) : OpRig(s) {}
    ~CloseRig() { board.reset(); }   // the time source below refers to this rig's clock
    // Busy times follow the manual clock, which moves only when a test moves it.
    void timedChip()
    {
        board.setTimeFactor(1.0);
        board.setTimeSource([this] { return clock.t; });
    }
    void debugBoxes(const char *address, const char *data)
    {
        f->ctl.setText(Ctl::hexadr, QLatin1String(address));
        f->ctl.setText(Ctl::hexdat, QLatin1String(data));
    }
};

struct Case {
    const char *name;
    int bank;
    bool started;                                  // start-up has run before the click
    std::function<void(CloseRig &)> prepare;
    std::function<void(Flasher &)> click;
    std::function<bool(CloseRig &)> closeNow;      // the yield in which the window closes
    QString leaves;                                // the calls of the close
    bool erasing;                                  // the chip erases on after the close
};

bool running(CloseRig &r) { return r.board.flashAccess(); }
bool programming(CloseRig &r) { return r.board.inBypass() && r.board.memory()[0x40100] != 0xFF; }
bool erasing(CloseRig &r) { return r.board.flashAccess() && r.board.busy(); }
bool waitingForBoard(CloseRig &r) { return r.f->guard.searching() && !r.f->connected; }

void fill(CloseRig &r, int bank, uint8_t value)
{
    r.load(bank, std::vector<uint8_t>(size_t(r.length(bank)), value));
}

// A chip full of zeros, so an erase that has ended shows.
void zeros(CloseRig &r)
{
    std::fill(r.board.memory().begin(), r.board.memory().end(), uint8_t(0x00));
    r.timedChip();
}

// Command cycles of a program that has ended since, on that chip.
void leftBy(CloseRig &r, std::initializer_list<std::pair<int32_t, int32_t>> cycles)
{
    zelnosim::Board &b = r.board;
    b.InitializeZelno();
    b.SetNibble(0x378, 8, 11, 0);
    for (const auto &[address, data] : cycles) {
        b.SetAdr(0x378, address, 0);
        b.SetDat(0x378, data, 0);
    }
    b.SetNibble(0x378, 8, 0, 0);
    b.ShutdownZelno();
}

// A chip erase started by that program.
void eraseLeftRunning(CloseRig &r)
{
    zeros(r);
    leftBy(r, {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x80}, {0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x10}});
}

void randomData(CloseRig &r, int bank)
{
    r.load(bank, randomBytes(size_t(r.length(bank)), 7));
}

} // namespace

TEST(CloseDuringARun, LeavesTheBoardCleanAndTheNextStartUpNamesTheChip)
{
    const Case cases[] = {
        {"Read", kBlock2, true, nullptr, [](Flasher &f) { f.read_Click(); }, running, kLeftClean, false},
        {"Verify", kBlock2, true, [](CloseRig &r) { fill(r, kBlock2, 0xFF); }, [](Flasher &f) { f.verify_Click(); },
         running, kLeftClean, false},
        {"Blank check", kBlock2, true, nullptr, [](Flasher &f) { f.blankcheck_Click(); }, running, kLeftClean, false},
        {"Program", kBlock2, true, [](CloseRig &r) { randomData(r, kBlock2); }, [](Flasher &f) { f.program_Click(); },
         programming, kLeftClean, false},
        {"Erase, whole chip", kBank1MB, true, zeros, [](Flasher &f) { f.erase_Click(); }, erasing, kLeftErasing,
         true},
        {"Erase, sectors", kBlock2, true, zeros, [](Flasher &f) { f.erase_Click(); }, erasing, kLeftErasing, true},
        {"Compare with chip", kBlock2, true, nullptr, [](Flasher &f) { f.compareChip_Click(); }, running, kLeftClean,
         false},
        {"Write to chip, programming", kBlock2, true, [](CloseRig &r) { randomData(r, kBlock2); },
         [](Flasher &f) { f.writeChip_Click(); }, programming, kLeftClean, false},
        {"Write to chip, erasing", kBlock2, true,
         [](CloseRig &r) {
             randomData(r, kBlock2);
             zeros(r);
         },
         [](Flasher &f) { f.writeChip_Click(); }, erasing, kLeftErasing, true},
        // A debug read yields only while it waits for the board.
        {"Debug read", kBank1MB, true,
         [](CloseRig &r) {
             r.debugBoxes("4100", "00");
             r.board.setPort(0);
         },
         [](Flasher &f) { f.dbread_Click(); }, waitingForBoard, kShutDownOnly, false},
        // A byte that cannot be programmed: the poll yields with DQ5 up, the chip stuck there.
        {"Debug program", kBank1MB, true,
         [](CloseRig &r) {
             r.debugBoxes("4100", "01");
             r.board.setStuckAtZero(0x4100, 0x01);
         },
         [](Flasher &f) { f.dbprog_Click(); }, [](CloseRig &r) { return r.board.busy(); }, kLeftClean, false},
        {"Connection wait", kBank1MB, false, [](CloseRig &r) { r.board.setPort(0); },
         [](Flasher &f) { f.startUp(); }, waitingForBoard, kShutDownOnly, false},
        // Closed in the wait for the chip, not in the yield before the identification
        // (where nothing is known of the erase yet, and the chip ignores what it is sent).
        {"Start-up waiting for an erase", kBank1MB, false, eraseLeftRunning, [](Flasher &f) { f.startUp(); },
         [n = 0](CloseRig &r) mutable { return erasing(r) && ++n == 2; }, kLeftErasing, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        zelnosim::Settings s;
        s.statsFile = dir.filePath(QStringLiteral("stats.txt")).toStdString();
        CloseRig r(s);
        if (c.started) {
            r.startUp();
            r.selectBank(c.bank);
        }
        if (c.prepare)
            c.prepare(r);

        bool closed = false;
        r.ui.onYield = [&] {
            if (closed || !c.closeNow(r))
                return;
            closed = true;
            r.board.clearTrace();
            r.board.setTracing(true);
            r.f->Form_Unload();
        };
        EXPECT_THROW(c.click(*r.f), ProgramEnded);
        ASSERT_TRUE(closed);
        r.ui.onYield = nullptr;

        // The close's own calls, the shut-down last: nothing reached the board after it.
        EXPECT_EQ(callText(r.board.trace()), c.leaves);
        EXPECT_TRUE(r.board.shutDown());
        const auto stats = readSimStats(QString::fromStdString(s.statsFile));
        EXPECT_EQ(stats.count(QStringLiteral("access_at_shutdown")), 1u);
        EXPECT_EQ(stats.at(QStringLiteral("access_at_shutdown")), QStringLiteral("0"));
        EXPECT_EQ(stats.at(QStringLiteral("bypass_at_shutdown")), QStringLiteral("0"));
        EXPECT_EQ(stats.at(QStringLiteral("busy_at_shutdown")), c.erasing ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_FALSE(r.board.inAutoselect());

        // The next program on the same chip, the board back on its port; an erase still
        // running finishes while start-up waits for it.
        r.board.setTracing(false);
        r.board.setPort(0x378);
        FakeUi ui;
        ui.onYield = [&] { r.clock.t += 0.05; };
        Flasher next(ui, r.clock);
        next.programFolder = r.folder.path();
        next.io.setApi(zelnosim::api());
        next.startUp();
        EXPECT_TRUE(next.ctl.text(Ctl::logview).endsWith(kChipLine + QStringLiteral("\r\n")))
            << next.ctl.text(Ctl::logview).toStdString();
        EXPECT_FALSE(next.bankLocked);
        EXPECT_FALSE(r.board.busy());
        if (c.erasing)
            EXPECT_EQ(r.board.memory()[0x4FFFF], 0xFF) << "the erase has ended";
    }
}

// What an earlier program left: a chip that answers the identification with toggling
// status bits is waited for and asked again; an unknown chip reads the same twice and
// is asked once.
TEST(StartUpIdentification, CopesWithWhatAnEarlierProgramLeft)
{
    struct Row {
        const char *name;
        uint8_t device;
        std::function<void(CloseRig &)> left;
        QString line;
        int autoselects;
    };
    const Row rows[] = {
        {"erase running", 0x5B, eraseLeftRunning, kChipLine, 2},
        {"unknown chip", 0x77, nullptr, QStringLiteral("Flash Device : 0xFFFF\r\n"), 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        zelnosim::Settings s;
        s.device = row.device;
        CloseRig r(s);
        if (row.left)
            row.left(r);
        FakeUi ui;
        ui.onYield = [&] { r.clock.t += 0.05; };
        Flasher next(ui, r.clock);
        next.programFolder = r.folder.path();
        next.io.setApi(zelnosim::api());
        r.board.setTracing(true);
        next.startUp();
        EXPECT_TRUE(next.ctl.text(Ctl::logview).contains(row.line)) << next.ctl.text(Ctl::logview).toStdString();
        EXPECT_FALSE(r.board.busy());
        int autoselects = 0;
        int32_t address = -1;
        for (const Call &c : r.board.trace()) {
            if (c.fn == Call::SetAdr)
                address = c.a;
            autoselects += c.fn == Call::SetDat && c.a == 0x90 && address == 0xAAA;
        }
        EXPECT_EQ(autoselects, row.autoselects);
        EXPECT_LT(r.clock.t - 1000.0, 35.0) << "within the erase limit";
    }
}
