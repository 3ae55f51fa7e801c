// The chip's command set over the board: sequences against the simulated chip, the ID
// read, both polls, the operation frame and the progress display.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

// The bus calls of a trace in a compact form: N:sel,nib  A:addr  D:data  R:read  C:config.
QString busText(const std::vector<Call> &trace)
{
    // Nibble arguments are written in decimal, addresses and data in hex. The parts keep the order
    // of the calls, so comparing the text also checks the order of the bus cycles.
    QStringList parts;
    for (const Call &c : trace) {
        switch (c.fn) {
        case Call::SetNibble: parts << QStringLiteral("N:%1,%2").arg(c.a).arg(c.b); break;
        case Call::SetAdr: parts << QStringLiteral("A:") + hexAll(c.a); break;
        case Call::SetDat: parts << QStringLiteral("D:") + hexAll(c.a); break;
        case Call::GetDat: parts << QStringLiteral("R:") + hexAll(c.a); break;
        case Call::GetConfig: parts << QStringLiteral("C"); break;
        case Call::GetHWVer: parts << QStringLiteral("H"); break;
        // A call of another kind shows up as "?" instead of vanishing, so an unexpected one makes
        // the comparison fail.
        default: parts << QStringLiteral("?"); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Reads scripted for GetDat (the rest of the board is the simulated one). When the script
// runs out, `fallback` answers every further read.
std::deque<int32_t> gReads;
std::function<int32_t()> gFallback;
// Counts scripted and fallback reads alike. The script state is global because scriptedGetDat is a
// plain function whose parameters have no room for it.
long gReadCount = 0;

int16_t ZELNO_CALL scriptedGetDat(int16_t, int32_t *value, uint8_t)
{
    ++gReadCount;
    if (!gReads.empty()) {
        *value = gReads.front();
        gReads.pop_front();
    } else {
        *value = gFallback ? gFallback() : 0xFF;
    }
    return 1;
}

// The constructor clears the script, the fallback and the counter, so nothing leaks in from the
// case before. A test must therefore fill gReads and gFallback after creating the rig; anything
// set earlier is lost.
struct ScriptedRig : Rig {
    ScriptedRig()
    {
        gReads.clear();
        gFallback = nullptr;
        gReadCount = 0;
        ZelnoApi api = zelnosim::api();
        api.GetDat = scriptedGetDat;
        f->io.setApi(api);
        initTables();
        // The base address is set directly instead of being found by a search, so the read count
        // belongs to the poll alone.
        f->io.lptBase = 0x378;
    }
};

// A rig with the board found and flash access on, tracing from here.
struct BusRig : Rig {
    explicit BusRig(const zelnosim::Settings &s = zelnosim::Settings()) : Rig(s)
    {
        initTables();
        f->activate(true);
        board.setTracing(true);
        // Switching flash access on uses the bus as well; clearing here makes the trace start with
        // the test's own calls.
        board.clearTrace();
    }
};

// The two unlock cycles that AMD-style flash chips expect before a command, at their byte-mode
// addresses. An erase needs them twice, before 0x80 and again before the final command byte.
const QString kUnlock = QStringLiteral("A:AAA D:AA A:555 D:55");

} // namespace

TEST(CommandSet, SequencesLeaveTheChipInTheirMode)
{
    // Each case checks two things: the exact bus cycles of run, and through check what they did to
    // the simulated chip. prepare may be empty; it brings the chip into the state the sequence
    // starts from.
    struct Case {
        const char *name;
        std::function<void(Flasher &, zelnosim::Board &)> prepare;
        std::function<void(Flasher &)> run;
        QString bus;
        std::function<void(zelnosim::Board &)> check;
    };
    // In bypass mode programming takes just 0xA0 and the data at the address already held, and the
    // exit also sends no address, so the register stays where the run stopped. The step cases
    // start at 0xFFFFE: two steps reach 0x100000, which wraps to 0 in the 20-bit register.
    const std::vector<Case> cases = {
        {"autoselect", nullptr, [](Flasher &f) { f.chip.autoselectSequence(); },
         kUnlock + QStringLiteral(" A:AAA D:90"),
         [](zelnosim::Board &b) { EXPECT_TRUE(b.inAutoselect()); }},
        {"reset after autoselect", [](Flasher &f, zelnosim::Board &) { f.chip.autoselectSequence(); },
         [](Flasher &f) { f.chip.resetCommand(); }, QStringLiteral("A:0 D:F0"),
         [](zelnosim::Board &b) { EXPECT_FALSE(b.inAutoselect()); EXPECT_FALSE(b.busy()); }},
        {"chip erase",
         [](Flasher &, zelnosim::Board &b) { b.memory()[0x00000] = 0; b.memory()[0xFFFFF] = 0x12; },
         [](Flasher &f) { f.chip.chipEraseSequence(); },
         kUnlock + QStringLiteral(" A:AAA D:80 ") + kUnlock + QStringLiteral(" A:AAA D:10"),
         [](zelnosim::Board &b) {
             // Both ends of the memory were set to other values beforehand, as an already blank
             // chip would hide an erase that did nothing.
             EXPECT_EQ(b.memory()[0x00000], 0xFF);
             EXPECT_EQ(b.memory()[0xFFFFF], 0xFF);
             EXPECT_EQ(b.addressRegister(), 0xAAAu);
         }},
        {"sector erase (bottom boot, 0x04000)",
         [](Flasher &, zelnosim::Board &b) {
             // The sector runs from 0x04000 to 0x05FFF. Its first and last byte must turn to 0xFF
             // while the neighbours on both sides keep their 0, which pins down both borders.
             for (uint32_t a : {0x03FFFu, 0x04000u, 0x05FFFu, 0x06000u})
                 b.memory()[a] = 0;
         },
         [](Flasher &f) { f.chip.sectorEraseSequence(0x04000); },
         kUnlock + QStringLiteral(" A:AAA D:80 ") + kUnlock + QStringLiteral(" A:4000 D:30"),
         [](zelnosim::Board &b) {
             EXPECT_EQ(b.memory()[0x03FFF], 0x00);
             EXPECT_EQ(b.memory()[0x04000], 0xFF);
             EXPECT_EQ(b.memory()[0x05FFF], 0xFF);
             EXPECT_EQ(b.memory()[0x06000], 0x00);
             EXPECT_EQ(b.addressRegister(), 0x4000u);
         }},
        {"bypass entry", nullptr, [](Flasher &f) { f.chip.bypassEntry(); }, kUnlock + QStringLiteral(" A:AAA D:20"),
         [](zelnosim::Board &b) { EXPECT_TRUE(b.inBypass()); }},
        {"bypass program at the address held",
         [](Flasher &f, zelnosim::Board &) { f.chip.bypassEntry(); f.chip.setAddress(0x12345); },
         [](Flasher &f) { f.chip.write(0xA0); f.chip.write(0x5A); }, QStringLiteral("D:A0 D:5A"),
         [](zelnosim::Board &b) { EXPECT_EQ(b.memory()[0x12345], 0x5A); EXPECT_TRUE(b.inBypass()); }},
        {"bypass exit where the run stopped",
         [](Flasher &f, zelnosim::Board &) { f.chip.bypassEntry(); f.chip.setAddress(0x7FFFF); },
         [](Flasher &f) { f.chip.bypassExit(); }, QStringLiteral("D:90 D:F0"),
         [](zelnosim::Board &b) { EXPECT_FALSE(b.inBypass()); EXPECT_EQ(b.addressRegister(), 0x7FFFFu); }},
        {"byte program", nullptr, [](Flasher &f) { f.chip.byteProgramSequence(0xF1234, 0xA5); },
         kUnlock + QStringLiteral(" A:AAA D:A0 A:F1234 D:A5"),
         [](zelnosim::Board &b) { EXPECT_EQ(b.memory()[0xF1234], 0xA5); EXPECT_FALSE(b.inBypass()); }},
        {"address step", [](Flasher &f, zelnosim::Board &) { f.chip.setAddress(0xFFFFE); },
         [](Flasher &f) { f.chip.step(); f.chip.step(); }, QStringLiteral("N:9,9 N:9,9"),
         [](zelnosim::Board &b) { EXPECT_EQ(b.addressRegister(), 0u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusRig r;
        if (c.prepare)
            c.prepare(*r.f, r.board);
        // Drops the cycles made by prepare, so that the comparison sees only those of run.
        r.board.clearTrace();
        c.run(*r.f);
        EXPECT_EQ(busText(r.board.trace()), c.bus);
        c.check(r.board);
    }
}

TEST(CommandSet, ReadFlashIdKnowsTheBuiltInChips)
{
    // The ID is the manufacturer code in the high byte and the device code in the low byte: 0x04
    // and 0x5B give 0x045B. Layout and type are found separately, so two chips can share a layout
    // and still differ in type.
    struct Case { uint8_t man, dev; int32_t layout, type; };
    const Case cases[] = {{0x04, 0xDA, 0, 0}, {0x04, 0x5B, 20, 1}, {0x01, 0xDA, 0, 2}, {0x01, 0x5B, 20, 3}};
    for (const Case &c : cases) {
        const int32_t id = c.man * 256 + c.dev;
        SCOPED_TRACE(hexN(id, 4).toStdString());
        zelnosim::Settings s;
        s.manufacturer = c.man;
        s.device = c.dev;
        Rig r(s);
        r.initTables();
        r.board.setTracing(true);
        const long yieldsBefore = r.ui.yields;
        EXPECT_EQ(r.f->readFlashID(), id);
        EXPECT_EQ(r.f->flashID, id);
        EXPECT_EQ(r.f->flashLayout, c.layout);
        EXPECT_EQ(r.f->flashType, c.type);
        EXPECT_EQ(r.ui.yields - yieldsBefore, 1);
        // After the search: access on, autoselect, both codes, reset, access off.
        const QString bus = busText(r.board.trace());
        // In byte mode the manufacturer code is read at address 0 and the device code at address
        // 2. The reset must come before access is switched off, or the chip would stay in
        // autoselect and go on returning codes instead of its data.
        const QString tail = QStringLiteral("N:8,11 ") + kUnlock + QStringLiteral(" A:AAA D:90 A:0 R:%1 A:2 R:%2 A:0 D:F0 N:8,0")
                                                                        .arg(hexAll(c.man), hexAll(c.dev));
        // Only the end of the trace is compared, because the search for the board puts its own
        // cycles in front.
        EXPECT_TRUE(bus.endsWith(tail)) << bus.toStdString();
        EXPECT_FALSE(r.board.inAutoselect());
        EXPECT_FALSE(r.board.flashAccess());
        EXPECT_TRUE(r.log().isEmpty());
    }
}

TEST(CommandSet, ReadFlashIdOfUnknownChipKeepsTheType)
{
    zelnosim::Settings s;
    s.manufacturer = 0x01;
    s.device = 0xFF;
    Rig r(s);
    r.initTables();
    // Values of an earlier identification, set so that the test can tell what an unknown chip
    // overwrites and what it keeps.
    r.f->flashType = 2;
    r.f->flashLayout = 20;
    r.board.setTracing(true);
    EXPECT_EQ(r.f->readFlashID(), -1);
    // The raw codes are stored although the call returns -1. The layout becomes -1 but the type
    // keeps its old 2, so flashType alone does not tell whether the last read knew the chip.
    EXPECT_EQ(r.f->flashID, 0x01FF);
    EXPECT_EQ(r.f->flashLayout, -1);
    EXPECT_EQ(r.f->flashType, 2);
    // The unknown chip takes the same way out as a known one: reset first, then access off.
    EXPECT_TRUE(busText(r.board.trace()).endsWith(QStringLiteral("A:0 D:F0 N:8,0")));
    EXPECT_FALSE(r.board.inAutoselect());
    EXPECT_FALSE(r.board.flashAccess());
}

TEST(CommandSet, ReadFlashIdWithoutLibraryLeavesTheIdentification)
{
    Rig r;
    r.initTables();
    QTemporaryDir empty;
    // Loading from an empty folder leaves the interface without a library, so its calls fail. The
    // ID must then stay at -1 rather than be put together from values never read.
    r.f->io.load(empty.path());
    EXPECT_EQ(r.f->readFlashID(), -1);
    EXPECT_EQ(r.f->flashID, -1);
    EXPECT_TRUE(r.f->io.callFailed());
}

TEST(CommandSet, ProgramPollOnTheChip)
{
    BusRig r;
    r.f->chip.bypassEntry();
    // A byte the chip can take: done on the first poll read.
    r.f->chip.setAddress(0x100);
    // In bypass mode a byte takes two writes, 0xA0 and the data, with no unlock cycles before
    // them.
    r.f->chip.write(0xA0);
    r.f->chip.write(0x3C);
    r.board.clearTrace();
    int32_t v = -1;
    EXPECT_TRUE(r.f->chip.programPoll(0x3C, v));
    EXPECT_EQ(busText(r.board.trace()), QStringLiteral("R:3C"));
    // A 1 over a 0: the chip runs into its time limit (DQ5) and the byte fails after
    // two more reads with one yield before the last.
    r.board.memory()[0x200] = 0x00;
    r.f->chip.setAddress(0x200);
    r.f->chip.write(0xA0);
    // Programming can only turn ones into zeros. The cell holds 0x00, so bit 7 of 0x80 can never
    // appear and only the time limit ends the attempt.
    r.f->chip.write(0x80);
    r.board.clearTrace();
    const long yields = r.ui.yields;
    EXPECT_FALSE(r.f->chip.programPoll(0x80, v));
    EXPECT_EQ(r.board.trace().size(), 3u);
    EXPECT_EQ(r.ui.yields - yields, 1);
    // After exceeding its time limit the chip keeps returning status until it gets a reset, so the
    // reset comes before the bypass exit.
    r.f->chip.resetCommand();
    r.f->chip.bypassExit();
}

TEST(CommandSet, ProgramPollCases)
{
    // A read ends the poll well when its bit 7 matches the data. Once bit 5 is up with bit 7 still
    // wrong, a second read is judged by bit 7 again, so 0xA0 passes for 0x80. After a yield the
    // third read must equal the whole byte: 0x80 passes for 0x80 but fails for 0x81.
    struct Case {
        const char *name;
        int32_t data;
        std::deque<int32_t> reads;
        bool ok;
        long readsUsed;
        long yields;
    };
    const Case cases[] = {
        {"bit 7 right at once", 0x80, {0x80}, true, 1, 0},
        {"busy, then bit 7 right", 0x00, {0x80, 0x80, 0xC0, 0x00}, true, 4, 0},
        {"bit 5 up, second read right", 0x80, {0x20, 0xA0}, true, 2, 0},
        {"bit 5 up, third read equals the data", 0x80, {0x20, 0x20, 0x80}, true, 3, 1},
        {"bit 5 up, third read differs", 0x81, {0x20, 0x20, 0x80}, false, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRig r;
        gReads = c.reads;
        int32_t v = -1;
        EXPECT_EQ(r.f->chip.programPoll(c.data, v), c.ok);
        EXPECT_EQ(gReadCount, c.readsUsed);
        EXPECT_EQ(r.ui.yields, c.yields);
    }
}

TEST(CommandSet, ProgramPollGivesUpOnABoardThatStaysBusy)
{
    ScriptedRig r;
    gFallback = [] { return 0x00; };   // bit 7 wrong, bit 5 never set
    r.clock.t = 500.0;
    // The manual clock has to move on its own here, since these reads never end the poll and only
    // the time bound can.
    r.clock.autoAdvance = 0.001;
    int32_t v = -1;
    EXPECT_FALSE(r.f->chip.programPoll(0x80, v));
    // The clock is looked at every 4096 busy reads: the bound is one second after the first look.
    EXPECT_EQ(gReadCount % 4096, 0);
    EXPECT_GT(r.clock.t - 500.0, 1.0);
    EXPECT_LT(r.clock.t - 500.0, 1.1);
}

TEST(CommandSet, ErasePollEndsOnlyWhenTheChipIsDone)
{
    // While erasing, the chip toggles status bits, so successive reads differ. The poll ends on
    // 0xFF or on two equal reads in a row. A first 0x00 has no read before it to equal, so it must
    // not count as a match.
    struct Case {
        const char *name;
        std::deque<int32_t> reads;
        long readsUsed;
    };
    const Case cases[] = {
        {"erased value at once", {0xFF}, 1},
        {"a first 0x00 is not the end", {0x00, 0x40, 0x00, 0x40, 0xFF}, 5},
        {"toggling, then the erased value", {0x44, 0x00, 0x44, 0xFF}, 4},
        {"two equal reads (a bit stuck at 0)", {0x04, 0x40, 0xFE, 0xFE}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRig r;
        gReads = c.reads;
        // If the poll read past the script, the steady 0x40 would soon look like two equal reads
        // and end it, and the read count would then show the error instead of the test hanging.
        gFallback = [] { return 0x40; };
        double elapsed = -1.0;
        // True means only that the chip has stopped working, not that it is blank: the last case
        // ends on 0xFE. Whether the bytes are erased needs a check of its own.
        EXPECT_TRUE(r.f->chip.erasePoll(elapsed));
        EXPECT_EQ(gReadCount, c.readsUsed);
        // The clock stands still in this test, so the time is 0; the -1 it started with shows that
        // the poll did write it.
        EXPECT_EQ(elapsed, 0.0);
    }
}

TEST(CommandSet, ErasePollTimesOutBetween34And35Seconds)
{
    // All three starts time out at 135.0, so the limit counts from the whole second: 100.99 is cut
    // to 100 and 35 is added. The real wait is 35 seconds from 100.0 but only about 34.01 from
    // 100.99.
    for (double start : {100.0, 100.7, 100.99}) {
        SCOPED_TRACE(start);
        ScriptedRig r;
        bool toggle = false;
        // Alternating 0x44 and 0x00 never gives two equal reads nor 0xFF, so nothing but the clock
        // can end the poll.
        gFallback = [&toggle] { toggle = !toggle; return toggle ? 0x44 : 0x00; };
        r.clock.t = start;
        r.clock.autoAdvance = 0.0005;
        double elapsed = -1.0;
        EXPECT_FALSE(r.f->chip.erasePoll(elapsed));
        // The last look at the clock saw 135.0 or just past it.
        EXPECT_GE(r.clock.t, 135.0);
        // Three clock steps of 0.0005 are allowed past the limit.
        EXPECT_LE(r.clock.t, 135.0 + 0.0015);
        // On a timeout the elapsed time is not written, so a caller may use it only after a true
        // result.
        EXPECT_EQ(elapsed, -1.0);
    }
}

TEST(CommandSet, ErasePollCallsBackEvery35000Reads)
{
    // The callback follows each full 35000 reads that did not end the poll. A chip that is done on
    // read 35000 gets no call, one that is done on read 35001 gets one.
    struct Case { long reads; long calls; };
    const Case cases[] = {{35000, 0}, {35001, 1}, {70001, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reads);
        ScriptedRig r;
        long n = 0;
        // Read number c.reads returns 0xFF; those before it alternate between 0x44 and 0x00, so
        // the poll cannot stop early.
        gFallback = [&n, &c] { return ++n >= c.reads ? 0xFF : ((n & 1) ? 0x44 : 0x00); };
        long calls = 0;
        double elapsed = -1.0;
        EXPECT_TRUE(r.f->chip.erasePoll(elapsed, [&calls] { ++calls; }));
        EXPECT_EQ(gReadCount, c.reads);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(CommandSet, ErasePollFollowsARealChipErase)
{
    BusRig r;
    r.board.setTimeFactor(1.0);
    // The simulated chip takes its time from the rig's manual clock, the same one the poll reads.
    // The erase then lasts its full model time on that clock without the test really waiting.
    r.board.setTimeSource([&r] { return r.clock.t; });
    r.board.memory()[0x5000] = 0x00;
    r.clock.autoAdvance = 0.001;
    r.f->chip.chipEraseSequence();
    double elapsed = 0.0;
    EXPECT_TRUE(r.f->chip.erasePoll(elapsed));
    // The model's chip erase takes 14 s.
    EXPECT_GT(elapsed, 13.0);
    EXPECT_LT(elapsed, 16.0);
    EXPECT_EQ(r.board.memory()[0x5000], 0xFF);
    EXPECT_FALSE(r.board.busy());
}

TEST(CommandSet, ProgressShowsAboutOneHundredSteps)
{
    // The step is the length divided by 100 and rounded. For 0x40000 it is rounded down to 2621,
    // and 100 * 2621 = 262100 still lies inside, giving a 101st update with 100%. For 0x80000 it
    // is rounded up to 5243, so the last update is at 99 * 5243 with 99%.
    struct Case { int32_t length; int32_t step; int updates; const char *last; };
    const Case cases[] = {{0x40000, 2621, 101, "100% Done ..."},
                          {0x80000, 5243, 100, "099% Done ..."},
                          {0x100000, 10486, 100, "099% Done ..."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Rig r;
        EXPECT_EQ(r.f->progress.begin(c.length), c.step);
        QStringList shown;
        // Each show() sets the status and then yields once, so recording on the yield catches
        // every text exactly once.
        r.ui.onYield = [&r, &shown] { shown << r.status(); };
        for (int32_t i = 0; i < c.length; ++i)
            if (i % c.step == 0)
                r.f->progress.show();
        EXPECT_EQ(shown.size(), c.updates);
        EXPECT_EQ(shown.first(), QStringLiteral("000% Done ..."));
        EXPECT_EQ(shown.last(), QString::fromLatin1(c.last));
    }
}

TEST(CommandSet, FrameBracketsTheRun)
{
    Rig r;
    r.initTables();
    // The board has to be found before the frame can switch flash access on.
    r.f->CheckConnection();
    r.selectBank(4);
    // Beginning the frame takes the range of the chosen bank, turns access on and disables the
    // buttons and the timer switch. The operation then works on selStart and selLength, not on the
    // list.
    ASSERT_TRUE(r.f->frameBegin(true));
    EXPECT_TRUE(r.board.flashAccess());
    EXPECT_EQ(r.f->selStart, 0x40000);
    EXPECT_EQ(r.f->selLength, 0x40000);
    for (Ctl n : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify, Ctl::clBuffer,
                  Ctl::TimerSwitch})
        EXPECT_FALSE(r.f->ctl.enabled(n)) << n;
    // The end undoes both parts, access and controls; a run that skipped it would leave the window
    // disabled.
    r.f->frameEnd();
    EXPECT_FALSE(r.board.flashAccess());
    for (Ctl n : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify, Ctl::clBuffer,
                  Ctl::TimerSwitch})
        EXPECT_TRUE(r.f->ctl.enabled(n)) << n;
}

TEST(CommandSet, FrameWithoutBankClosesAgain)
{
    Rig r;
    r.initTables();
    r.f->CheckConnection();
    r.f->ctl.setIndex(Ctl::ComboBank, -1);
    // A refused begin cleans up after itself: access is off and the controls are enabled without a
    // call of frameEnd, so the caller can simply return.
    EXPECT_FALSE(r.f->frameBegin(true));
    EXPECT_EQ(r.log(), QStringLiteral("No bank selected: choose a bank in the list first\r\n\r\n"));
    EXPECT_FALSE(r.board.flashAccess());
    EXPECT_TRUE(r.f->ctl.enabled(Ctl::read));
}
