// The hidden service view: the click sequence that opens it, "hide debug", and the
// single-byte read and program against the simulated chip.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");
const QString kEraseHint =
    QStringLiteral("please make sure that the Zelno Board is erased before you try to program !");
// These controls are shown and enabled together with the panel; expectPanel checks both properties
// of each one.
constexpr Ctl kPanel[] = {Ctl::hexadr, Ctl::hexdatin, Ctl::dbread, Ctl::hexdat, Ctl::dbprog, Ctl::Frame1};

// Clicks on the labels of the sequence: 'B' LabelBankText, '2' Label20, '4' Label14,
// 'T' the expiry of TimerDebug.
void clicks(Flasher &f, const char *keys)
{
    // Plays the string one character at a time through the real handlers, so the progress in
    // debugSeq and the timer change as they would with a user.
    for (const char *k = keys; *k; ++k) {
        switch (*k) {
        case 'B': f.LabelBankText_Click(); break;
        case '2': f.Label20_Click(); break;
        case '4': f.Label14_Click(); break;
        case 'T': f.TimerDebug_Timer(); break;
        // FAIL returns from the function, so the rest of the string is not played. It also
        // requires the function to return void.
        default: FAIL() << "unknown key " << *k;
        }
    }
}

// The form height, the debugShown flag and the panel controls must agree, so a panel that is only
// half switched fails in either direction.
void expectPanel(const Flasher &f, bool shown)
{
    EXPECT_EQ(f.ctl.value(Ctl::Form1).height, shown ? 726 : 545);
    EXPECT_EQ(f.debugShown, shown);
    for (Ctl n : kPanel) {
        EXPECT_EQ(f.ctl.enabled(n), shown) << n;
        EXPECT_EQ(f.ctl.visible(n), shown) << n;
    }
}

bool timerRunning(const Flasher &f)
{
    return f.ctl.enabled(Ctl::TimerDebug);
}

// A rig with the tables set up and the panel hidden, but with no connection check made yet. The
// first click that needs the board makes that check itself.
struct DebugRig : Rig {
    DebugRig()
    {
        initTables();
        f->debug_it(false);   // as start-up leaves it
    }
    // Fills both boxes before tracing starts, so the trace begins with the click.
    void program(const QString &address, const QString &data)
    {
        f->ctl.setText(Ctl::hexadr, address);
        f->ctl.setText(Ctl::hexdat, data);
        board.setTracing(true);
        f->dbprog_Click();
    }
};

TEST(DebugSequence, HiddenAfterStartUp)
{
    DebugRig r;
    expectPanel(*r.f, false);
    EXPECT_EQ(r.f->debugSeq, 0);
    EXPECT_FALSE(timerRunning(*r.f));
}

TEST(DebugSequence, FourCorrectClicksWithinTheWindowShowThePanel)
{
    DebugRig r;
    r.f->LabelBankText_Click();
    // Each right click adds one: 'B' gives 1, '2' gives 2, '4' gives 3. The closing '2' shows the
    // panel and leaves the count at 3.
    EXPECT_EQ(r.f->debugSeq, 1);
    EXPECT_TRUE(timerRunning(*r.f));
    clicks(*r.f, "24");
    EXPECT_EQ(r.f->debugSeq, 3);
    expectPanel(*r.f, false);
    r.f->Label20_Click();
    expectPanel(*r.f, true);
    EXPECT_FALSE(timerRunning(*r.f));
    EXPECT_EQ(r.f->debugSeq, 3);

    // The progress stays at the last step: the last label alone shows it again.
    r.f->debug_it(false);
    // debug_it(false) hides the panel without touching the count, which is still 3, so this click
    // is again a right last one. Command1_Click, in contrast, sets the count back to 0.
    r.f->Label20_Click();
    expectPanel(*r.f, true);
}

TEST(DebugSequence, ClicksThatDoNotOpenThePanel)
{
    // All of these must end with the count at 0. In "BB242" the second 'B' drops the count from 1
    // to 0 and does not begin a new sequence, so the '2', '4' and '2' after it arrive while idle.
    // If it did begin one, the panel would open.
    const char *const cases[] = {
        "B24T2",   // the 5 s ran out before the fourth click
        "T",       // a stray expiry
        "2424",    // only the first label begins the sequence
        "BB242",   // the first label again is a wrong second click
        "B4242",   // wrong second click
        "B2B42",   // wrong third click
        "B2242",   // wrong third click, then clicks while idle
        "B244",    // wrong fourth click
        "B24B2",   // wrong fourth click, then the last label while idle
    };
    for (const char *keys : cases) {
        SCOPED_TRACE(keys);
        // A fresh rig for each case, so neither the count nor the timer carries over from the case
        // before.
        DebugRig r;
        clicks(*r.f, keys);
        expectPanel(*r.f, false);
        EXPECT_EQ(r.f->debugSeq, 0);
        // Nothing is left over: the full sequence works right after.
        clicks(*r.f, "B242");
        expectPanel(*r.f, true);
    }
}

TEST(DebugSequence, WrongClickKeepsTimerAndNewBeginRestartsIt)
{
    DebugRig r;
    clicks(*r.f, "B2");
    r.f->Label20_Click();   // wrong third click
    EXPECT_EQ(r.f->debugSeq, 0);
    EXPECT_TRUE(timerRunning(*r.f));

    // Filled only from here on, so it records what the new first click does to the timer and not
    // the start made by the earlier sequence.
    std::vector<bool> timerChanges;
    r.f->ctl.onChange = [&](Ctl name) {
        if (name == Ctl::TimerDebug)
            timerChanges.push_back(r.f->ctl.enabled(name));
    };
    r.f->LabelBankText_Click();
    // Stopped and started again: the window starts a fresh 5 s period.
    EXPECT_EQ(timerChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(r.f->debugSeq, 1);
    // The handler refers to timerChanges, which is destroyed before the rig at the end of the
    // test, so it is removed as soon as it has served.
    r.f->ctl.onChange = nullptr;

    clicks(*r.f, "242");
    expectPanel(*r.f, true);
}

TEST(DebugSequence, HideDebugHidesPanelAndGivesUpSwitches)
{
    DebugRig r;
    clicks(*r.f, "B242");
    expectPanel(*r.f, true);
    // The handler is called directly, without a user's click to tick the box, so the box has to be
    // set first.
    r.f->ctl.setChecked(Ctl::en_switches, true);
    r.f->en_switches_Click();
    ASSERT_TRUE(r.f->ctl.enabled(Ctl::take_switches));
    // A sequence under way: the first click is a wrong last click and only resets
    // the progress, the second begins again.
    clicks(*r.f, "BB2");
    // The count was 3 after the panel opened. The first 'B' sets it to 0, the second to 1 and the
    // '2' to 2, so there are both progress and a running timer for "hide debug" to clear.
    ASSERT_EQ(r.f->debugSeq, 2);
    ASSERT_TRUE(timerRunning(*r.f));

    r.f->Command1_Click();
    expectPanel(*r.f, false);
    EXPECT_EQ(r.f->debugSeq, 0);
    EXPECT_FALSE(timerRunning(*r.f));
    // Hiding the panel also gives up the switches override, so it cannot stay in force once its
    // controls are out of sight.
    EXPECT_FALSE(r.f->ctl.checked(Ctl::en_switches));
    EXPECT_FALSE(r.f->ctl.enabled(Ctl::take_switches));
}

TEST(DebugView, AutoUpdateBlinksWithTheWatchdogOnlyWhileShown)
{
    DebugRig r;
    const Ctl label = Ctl::Label21;
    // The label has to start visible, or the unchanged state after the first tick and the
    // alternating values below would prove nothing.
    ASSERT_TRUE(r.f->ctl.visible(label));
    r.f->TimerSwitch_Timer();
    EXPECT_TRUE(r.f->ctl.visible(label));

    clicks(*r.f, "B242");
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        r.f->TimerSwitch_Timer();
        seen.push_back(r.f->ctl.visible(label));
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));

    // The override hides it and stops the blinking.
    r.f->ctl.setChecked(Ctl::en_switches, true);
    r.f->en_switches_Click();
    r.f->TimerSwitch_Timer();
    r.f->TimerSwitch_Timer();
    EXPECT_FALSE(r.f->ctl.visible(label));
}

TEST(DebugRead, ShowsTheByteAsTwoUpperCaseDigits)
{
    struct Case {
        // What is typed into the address box; address is the value that must then appear on the
        // bus.
        const char *box;
        uint32_t address;
        uint8_t value;
        const char *shown;
    };
    const Case cases[] = {
        {"FA000", 0xFA000, 0x0A, "0A"},
        {"fffff", 0xFFFFF, 0xC3, "C3"},
        {"", 0x00000, 0x7E, "7E"},        // empty box: byte 0
        {"12g45", 0x00012, 0x00, "00"},   // leading digits only
        {"xyz", 0x00000, 0x5A, "5A"},     // no digit: byte 0
        {"0000000000fa001", 0xFA001, 0xFF, "FF"},   // many digits, small value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        DebugRig r;
        r.board.memory()[c.address] = c.value;
        r.f->ctl.setText(Ctl::hexadr, QLatin1String(c.box));
        const QString status = r.status();
        const qsizetype mark = r.log().size();
        r.board.setTracing(true);

        r.f->dbread_Click();

        EXPECT_EQ(r.f->ctl.text(Ctl::hexdatin), QLatin1String(c.shown));
        // The byte read ends up in the same field that the connection check fills with the board's
        // hardware value, so a single-byte read overwrites that value.
        EXPECT_EQ(r.f->hwRaw, c.value);
        EXPECT_EQ(r.logSince(mark), QString());
        EXPECT_EQ(r.status(), status);
        // One address and one read make up the whole access. No command is written to the chip
        // before or after it.
        EXPECT_EQ(busCycles(r.board.trace()),
                  (QStringList{QStringLiteral("A") + hexAll(c.address), QStringLiteral("R") + hexAll(c.value)}));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_FALSE(r.board.flashAccess());
        EXPECT_TRUE(r.f->ctl.enabled(Ctl::read));   // controls back on
        EXPECT_FALSE(r.f->guard.operationRunning());
    }
}

TEST(DebugProgram, SuccessLogsOkAndTheChipHoldsTheByte)
{
    struct Case {
        const char *address, *data;
        uint32_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"1234", "5a", 0x1234, 0x5A},
        {"FA000", "00", 0xFA000, 0x00},
        {"", "", 0x00000, 0x00},   // empty boxes program 00 at byte 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        DebugRig r;
        const QString status = r.status();
        const qsizetype mark = r.log().size();

        r.program(QLatin1String(c.address), QLatin1String(c.data));

        EXPECT_EQ(r.logSince(mark), QStringLiteral("programing OK \r\n"));
        EXPECT_EQ(r.status(), status);
        EXPECT_EQ(r.board.memory()[c.at], c.value);
        // A sets an address, W writes and R reads. The first six entries are the program command:
        // AA to AAA, 55 to 555, A0 to AAA. Then come the target address and the byte, and a single
        // status read is enough because it already returns the programmed value.
        EXPECT_EQ(busCycles(r.board.trace()),
                  (QStringList{QStringLiteral("AAAA"), QStringLiteral("WAA"), QStringLiteral("A555"),
                               QStringLiteral("W55"), QStringLiteral("AAAA"), QStringLiteral("WA0"),
                               QStringLiteral("A") + hexAll(c.at), QStringLiteral("W") + hexAll(c.value),
                               QStringLiteral("R") + hexAll(c.value)}));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(r.f->ctl.enabled(Ctl::program));
    }
}

TEST(DebugProgram, FailedByteLogsErrorAndSendsNoReset)
{
    // Two ways to fail. Programming can clear bits but not set them, so FF over a held 00 stays
    // 00. With bit 7 stuck at zero, 80 cannot read back as 80 even from an erased byte.
    struct Case {
        const char *name;
        uint8_t held;      // byte in the chip before
        uint8_t stuck;     // bits stuck at zero
        const char *data;
        uint8_t wanted;
    };
    const Case cases[] = {
        {"not erased", 0x00, 0x00, "FF", 0xFF},
        {"stuck bit 7", 0xFF, 0x80, "80", 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugRig r;
        r.board.memory()[0xFA000] = c.held;
        if (c.stuck)
            r.board.setStuckAtZero(0xFA000, c.stuck);
        const QString status = r.status();
        const qsizetype mark = r.log().size();

        r.program(QStringLiteral("FA000"), QLatin1String(c.data));

        // The address is padded to six digits, and the hint about erasing follows for both causes,
        // the stuck bit included.
        EXPECT_EQ(r.logSince(mark), QStringLiteral("programing Error, on Adresse: 0x0FA000\r\n") + kEraseHint +
                                        QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), status);
        const QStringList cycles = busCycles(r.board.trace());
        // Six entries for the command, two for address and data, three status reads. This must
        // stop the test on a mismatch, because the lines below index up to 10.
        ASSERT_EQ(cycles.size(), 11);
        EXPECT_EQ(cycles.mid(6, 2), (QStringList{QStringLiteral("AFA000"), QStringLiteral("W") + hexAll(c.wanted)}));
        // Three status reads and then nothing more for the chip: no reset command.
        for (int i = 8; i < 11; ++i)
            EXPECT_TRUE(cycles[i].startsWith(QLatin1Char('R'))) << cycles[i].toStdString();
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(r.f->ctl.enabled(Ctl::program));
    }
}

TEST(DebugInput, OutOfRangeValuesAreRefusedWithoutABusCycle)
{
    // The limits are tested one step beyond: 100000 follows the last address FFFFF, and 100
    // follows FF. Nine digits do not fit into 32 bits, yet the message shows all of them, so
    // 123456789 must not be cut down to 23456789. When both boxes are wrong both messages appear,
    // the value before the address.
    struct Case {
        bool program;
        const char *address, *data;
        const char *log;
    };
    const Case cases[] = {
        {false, "100000", "", "Debug: address 100000 is outside the flash (0 to FFFFF)\r\n"},
        {false, "1fffff", "", "Debug: address 1FFFFF is outside the flash (0 to FFFFF)\r\n"},
        {false, "123456789", "", "Debug: address 123456789 is outside the flash (0 to FFFFF)\r\n"},
        {true, "1fffff", "5A", "Debug: address 1FFFFF is outside the flash (0 to FFFFF)\r\n"},
        {true, "FA000", "100", "Debug: value 100 is not a byte (0 to FF)\r\n"},
        {true, "FA000", "fffffffff", "Debug: value FFFFFFFFF is not a byte (0 to FF)\r\n"},
        {true, "100000", "1FF",
         "Debug: value 1FF is not a byte (0 to FF)\r\nDebug: address 100000 is outside the flash (0 to FFFFF)\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        DebugRig r;
        r.f->ctl.setText(Ctl::hexadr, QLatin1String(c.address));
        r.f->ctl.setText(Ctl::hexdat, QLatin1String(c.data));
        // A marker that no read could produce, so it shows whether the box was written.
        r.f->ctl.setText(Ctl::hexdatin, QStringLiteral("--"));
        const std::vector<uint8_t> before = r.board.memory();
        const QString status = r.status();
        const qsizetype mark = r.log().size();
        r.board.setTracing(true);

        if (c.program)
            r.f->dbprog_Click();
        else
            r.f->dbread_Click();

        EXPECT_EQ(r.logSince(mark), QLatin1String(c.log));
        // Not even the echo calls of a connection check may appear, so the refusal comes before
        // the board is looked for. The next test shows that the boxes are checked once more after
        // the wait.
        EXPECT_TRUE(r.board.trace().empty());
        EXPECT_EQ(r.status(), status);
        EXPECT_EQ(r.f->ctl.text(Ctl::hexdatin), QStringLiteral("--"));
        EXPECT_TRUE(r.board.memory() == before);
        EXPECT_FALSE(r.f->guard.operationRunning());
    }
}

TEST(DebugInput, BoxesCountAsTheyStandOnceTheBoardAnswers)
{
    // The board is away at the click; while the search waits the user edits the boxes.
    struct Case {
        bool program;
        const char *address, *data;     // at the click
        const char *address2, *data2;   // typed during the wait
        // Empty where the text typed during the wait is refused; the chip then sees nothing after
        // the identification.
        QStringList cycles;             // bus cycles after the wait
        const char *log;
    };
    const Case cases[] = {
        {false, "100", "", "FA000", "", {QStringLiteral("AFA000"), QStringLiteral("R3C")}, ""},
        {true, "100", "11", "FA001", "5A",
         {QStringLiteral("AAAA"), QStringLiteral("WAA"), QStringLiteral("A555"), QStringLiteral("W55"),
          QStringLiteral("AAAA"), QStringLiteral("WA0"), QStringLiteral("AFA001"), QStringLiteral("W5A"),
          QStringLiteral("R5A")},
         "programing OK \r\n"},
        {false, "100", "", "100000", "", {}, "Debug: address 100000 is outside the flash (0 to FFFFF)\r\n"},
        {true, "100", "11", "100", "1FF", {}, "Debug: value 1FF is not a byte (0 to FF)\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address2);
        DebugRig r;
        // Placed at the second address, so a displayed 3C shows that the edited text was used.
        r.board.memory()[0xFA000] = 0x3C;
        r.f->ctl.setText(Ctl::hexadr, QLatin1String(c.address));
        r.f->ctl.setText(Ctl::hexdat, QLatin1String(c.data));
        r.f->ctl.setText(Ctl::hexdatin, QStringLiteral("--"));
        // The board is gone before the click, which forces the handler into the search with the
        // first pair of texts in the boxes.
        r.board.setPort(0);
        r.ui.onYield = [&] {
            // Nothing is changed until the search has reported the missing board, so the first
            // texts have passed their check by then. Later yields run the same three calls again
            // with the same values, which changes nothing more.
            if (!r.log().contains(QStringLiteral("No connection")))
                return;
            r.f->ctl.setText(Ctl::hexadr, QLatin1String(c.address2));
            r.f->ctl.setText(Ctl::hexdat, QLatin1String(c.data2));
            r.board.setPort(0x378);
        };
        r.board.setTracing(true);

        if (c.program)
            r.f->dbprog_Click();
        else
            r.f->dbread_Click();

        const QString log = r.log();
        // 41 is the length of that report line: 39 characters plus the carriage return and line
        // feed. What remains is the output of the click itself.
        const QString tail = log.mid(log.indexOf(QStringLiteral("Flash Device : 0x015B - AMD Am29LV800BB\r\n")) + 41);
        EXPECT_EQ(tail, QLatin1String(c.log));
        // Only the cycles after the report's identification count.
        std::vector<Call> trace = r.board.trace();
        // Finds the first F0 written, the reset command that ends the identification. Neither the
        // unlock bytes nor the values programmed in these cases are F0.
        const auto reset = std::find_if(trace.begin(), trace.end(), [](const Call &k) {
            return k.fn == Call::SetDat && k.a == 0xF0;
        });
        // Must stop the test, because reset + 1 would lie beyond the end if nothing was found.
        ASSERT_NE(reset, trace.end());
        EXPECT_EQ(busCycles(std::vector<Call>(reset + 1, trace.end())), c.cycles);
        EXPECT_TRUE(bracketedByAccess(trace));
        // Only a read that went through replaces the marker; a program or a refused read leaves
        // it.
        EXPECT_EQ(r.f->ctl.text(Ctl::hexdatin),
                  !c.program && !c.cycles.isEmpty() ? QStringLiteral("3C") : QStringLiteral("--"));
        EXPECT_TRUE(r.f->ctl.enabled(Ctl::read));
        EXPECT_FALSE(r.f->guard.operationRunning());
    }
}

TEST(DebugProgram, OtherClicksDuringThePollPutNoCycleOnTheBus)
{
    DebugRig r;
    r.board.memory()[0xFA000] = 0x00;   // the byte will fail and the poll yields once
    r.f->ctl.setChecked(Ctl::en_switches, true);
    r.f->en_switches_Click();
    r.f->ctl.setChecked(Ctl::d_cfg0, true);
    // With the override on and d_cfg0 ticked, a take_switches_Click that got through could change
    // this value, so it is kept for the comparison at the end.
    const int32_t config = r.f->boardConfig;
    int yieldsSeen = 0;
    // Makes three clicks per yield while the failing byte is being polled. Each must be refused
    // with one busy line and must not disturb the poll.
    r.ui.onYield = [&] {
        ++yieldsSeen;
        r.f->dbread_Click();
        r.f->dbprog_Click();
        r.f->take_switches_Click();
    };
    const qsizetype mark = r.log().size();

    r.program(QStringLiteral("FA000"), QStringLiteral("FF"));

    EXPECT_GE(yieldsSeen, 1);
    QString busy;
    // Three busy lines per yield, all ahead of the error text, because the yields happen before
    // the result is known. One yield gives three lines, two give six.
    for (int i = 0; i < yieldsSeen; ++i)
        busy += kBusy + kBusy + kBusy;
    EXPECT_EQ(r.logSince(mark), busy + QStringLiteral("programing Error, on Adresse: 0x0FA000\r\n") + kEraseHint +
                                    QStringLiteral("\r\n\r\n"));
    // The same eleven cycles as for a failing byte without other clicks, so the refused ones added
    // nothing between the status reads.
    EXPECT_EQ(busCycles(r.board.trace()).size(), 11);
    EXPECT_EQ(r.f->boardConfig, config);
}

} // namespace
