// Every operation under board and chip faults: a board pulled mid-run, a board that is
// away when the run starts, a stuck bit, an erase that never ends, reads that fail a few
// times. Whatever happens, the run ends, says what happened, closes its frame (access
// off, controls back) and the program stays usable; no run reports success that failed.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

enum class Op { Read, Verify, BlankCheck, Program, ChipErase, BankErase, Identify, DebugRead, DebugProgram };

struct OpCase {
    const char *name;
    Op op;
    const char *success;   // the text only a successful run logs
};

const OpCase kOps[] = {
    {"read", Op::Read, "Read Done, 0x040000 Bytes read from Zelno Board to Buffer"},
    {"verify", Op::Verify, "Verify OK, Zelno Board and Buffer contains the same data"},
    {"blank check", Op::BlankCheck, "Blankcheck OK, Zelno Board is empty"},
    {"program", Op::Program, "programing finished without error"},
    {"chip erase", Op::ChipErase, "Erasing Done within"},
    {"bank erase", Op::BankErase, "Erasing Done within"},
    {"identification", Op::Identify, "Erasing Done within"},
    {"debug read", Op::DebugRead, ""},
    {"debug program", Op::DebugProgram, "programing OK "},
};

const QString kLost = QStringLiteral("Error, the Zelno Board stopped answering during the ");
constexpr int32_t kDebugAddress = 0x40010;

int bankOf(Op op)
{
    return op == Op::ChipErase ? kBank1MB : kBlock2;
}

// Chip and buffer as the operation needs them to succeed.
void prepare(OpRig &r, Op op)
{
    auto &chip = r.board.memory();
    const int32_t start = r.start(kBlock2);
    const auto data = randomBytes(size_t(r.length(kBlock2)), 7);
    r.selectBank(bankOf(op));
    switch (op) {
    case Op::Read:
    case Op::ChipErase:
    case Op::BankErase:
    case Op::Identify:
        std::copy(data.begin(), data.end(), chip.begin() + start);
        break;
    case Op::Verify:
        std::copy(data.begin(), data.end(), chip.begin() + start);
        r.load(kBlock2, data);
        break;
    case Op::BlankCheck:
    case Op::DebugProgram:
        std::fill(chip.begin() + start, chip.begin() + start + r.length(kBlock2), 0xFF);
        break;
    case Op::Program:
        std::fill(chip.begin() + start, chip.begin() + start + r.length(kBlock2), 0xFF);
        r.load(kBlock2, data);
        break;
    case Op::DebugRead:
        chip[kDebugAddress] = 0x5A;
        break;
    }
    if (op == Op::Identify)
        r.f->flashID = -1;
    if (op == Op::BankErase && r.f->flashID == -1)
        r.f->readFlashID();
    r.f->ctl.setText(Ctl::hexadr, hexAll(kDebugAddress));
    r.f->ctl.setText(Ctl::hexdat, QStringLiteral("5A"));
    r.f->ctl.setText(Ctl::hexdatin, QString());
}

void run(OpRig &r, Op op)
{
    Flasher &f = *r.f;
    switch (op) {
    case Op::Read: f.read_Click(); break;
    case Op::Verify: f.verify_Click(); break;
    case Op::BlankCheck: f.blankcheck_Click(); break;
    case Op::Program: f.program_Click(); break;
    case Op::ChipErase:
    case Op::BankErase:
    case Op::Identify: f.erase_Click(); break;
    case Op::DebugRead: f.dbread_Click(); break;
    case Op::DebugProgram: f.dbprog_Click(); break;
    }
}

// Board calls of the run before the fault strikes: the connection check (nine calls),
// access on, then a few cycles of the run itself.
long callsIntoTheRun(Op op)
{
    const long frame = 9 + 1;
    switch (op) {
    case Op::Read:
    case Op::Verify:
    case Op::BlankCheck:
    case Op::Program: return frame + 3000;
    default: return frame + 4;   // inside the command sequence or before the read
    }
}

bool succeeded(const OpRig &r, const OpCase &c, qsizetype mark)
{
    if (c.op == Op::DebugRead)
        return r.f->ctl.text(Ctl::hexdatin) == QStringLiteral("5A");
    return r.logSince(mark).contains(QLatin1String(c.success));
}

// Frame closed: no operation on the stack, the operation controls back on.
void expectUsable(const OpRig &r)
{
    EXPECT_FALSE(r.f->guard.operationRunning());
    for (Ctl b : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify, Ctl::clBuffer})
        EXPECT_TRUE(r.f->ctl.enabled(b)) << b;
    EXPECT_TRUE(r.f->ctl.enabled(Ctl::TimerSwitch));
}

} // namespace

TEST(Faults, BoardPulledMidRunIsReportedAndTheProgramRecovers)
{
    for (const OpCase &c : kOps) {
        SCOPED_TRACE(c.name);
        OpRig r(chipSettings(0x01DA));
        r.clock.autoAdvance = 0.001;   // waits and time-outs move on without real time
        prepare(r, c.op);
        r.board.setTracing(true);
        r.board.unplugAfterCalls(callsIntoTheRun(c.op));
        qsizetype mark = r.log().size();

        run(r, c.op);

        const QString log = r.logSince(mark);
        EXPECT_FALSE(succeeded(r, c, mark)) << log.toStdString();
        EXPECT_TRUE(log.contains(kLost)) << log.toStdString();
        EXPECT_TRUE(r.status().startsWith(kLost)) << r.status().toStdString();
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_EQ(r.board.trace().back().fn, Call::SetNibble);
        EXPECT_EQ(r.board.trace().back().b, 0) << "access switched off last";
        expectUsable(r);
        if (c.op == Op::Read)
            EXPECT_FALSE(r.f->bufferView.isBankFilled(kBlock2)) << "floating-line data must not count as filled";
        if (c.op == Op::Verify || c.op == Op::BlankCheck) {
            // Floating lines are not the chip's bytes: the Buffer View lists no run at all.
            EXPECT_EQ(r.f->differences.run(), Differences::Run::None);
            EXPECT_TRUE(r.f->differences.list().empty()) << r.f->differences.list().size();
        }

        // The board is still away at the next watchdog tick and comes back while it waits.
        r.board.clearTrace();
        r.board.plugInAfterCalls(25);
        mark = r.log().size();
        r.f->TimerSwitch_Timer();
        EXPECT_TRUE(r.logSince(mark).startsWith(
            QStringLiteral("No connection!! Try connect to Zelno .... connection established!\r\n")))
            << r.logSince(mark).toStdString();
        expectUsable(r);

        // The same run works again.
        prepare(r, c.op);
        if (c.op == Op::Identify)
            r.f->flashID = -1;
        mark = r.log().size();
        run(r, c.op);
        EXPECT_TRUE(succeeded(r, c, mark)) << r.logSince(mark).toStdString();
        expectUsable(r);
    }
}

TEST(Faults, RunStartedWithTheBoardAwayWaitsForItAndSucceeds)
{
    for (const OpCase &c : kOps) {
        SCOPED_TRACE(c.name);
        // The board's switches select the run's bank: the connection coming back
        // re-applies them over the choice in the list.
        zelnosim::Settings s = chipSettings(0x015B);
        s.hwValue = bankOf(c.op) == kBlock2 ? 0x0D : 0x0A;
        OpRig r(s);
        r.clock.autoAdvance = 0.001;
        prepare(r, c.op);
        r.board.plugInAfterCalls(40);
        const qsizetype mark = r.log().size();

        run(r, c.op);

        EXPECT_TRUE(r.logSince(mark).contains(
            QStringLiteral("No connection!! Try connect to Zelno .... connection established!\r\n")))
            << r.logSince(mark).toStdString();
        EXPECT_TRUE(succeeded(r, c, mark)) << r.logSince(mark).toStdString();
        EXPECT_FALSE(r.logSince(mark).contains(kLost));
        EXPECT_FALSE(r.board.flashAccess());
        expectUsable(r);
    }
}

TEST(Faults, StuckBitFailsAtItsAddressAndLeavesTheRestUsable)
{
    constexpr int32_t kStuck = 0x4A0B3;
    struct Case {
        const char *name;
        Op op;
        const char *log;
    };
    const Case cases[] = {
        {"program", Op::Program, "programing Error, on Adresse: 0x04A0B3\r\n"},
        {"blank check", Op::BlankCheck, "Blankcheck Error, on Adresse: 0x04A0B3, data = 0x7F (empty state = 0xff)\r\n"},
        {"verify", Op::Verify, "Verify Error on Adresse 0x04A0B3 Buffer data is 0x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelnosim::Settings s = chipSettings(0x01DA);
        s.stuckAtZero = {{kStuck, 0x80}};
        OpRig r(s);
        prepare(r, c.op);
        if (c.op == Op::Program || c.op == Op::Verify) {
            // The image wants bit 7 set at the stuck byte.
            r.f->flashBuf[kStuck] |= 0x80;
            if (c.op == Op::Verify)
                r.board.memory()[kStuck] = r.f->flashBuf[kStuck];
        }
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();

        run(r, c.op);

        EXPECT_TRUE(r.logSince(mark).contains(QLatin1String(c.log))) << r.logSince(mark).toStdString();
        EXPECT_FALSE(r.logSince(mark).contains(kLost));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_FALSE(r.board.inBypass());
        expectUsable(r);

        // Another block still works end to end.
        r.selectBank(kBlock4);
        r.load(kBlock4, randomBytes(size_t(r.length(kBlock4)), 11));
        qsizetype next = r.log().size();
        r.f->erase_Click();
        r.f->program_Click();
        r.f->verify_Click();
        EXPECT_TRUE(r.logSince(next).endsWith(
            QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data\r\n\r\n")))
            << r.logSince(next).toStdString();
    }
}

TEST(Faults, HangingEraseTimesOutAndTheNextEraseWorks)
{
    for (const Op op : {Op::ChipErase, Op::BankErase}) {
        SCOPED_TRACE(op == Op::ChipErase ? "chip erase" : "bank erase");
        zelnosim::Settings s = chipSettings(0x045B);
        s.eraseHangs = true;
        OpRig r(s);
        r.clock.autoAdvance = 0.001;
        prepare(r, op);
        qsizetype mark = r.log().size();

        run(r, op);

        const QString log = r.logSince(mark);
        EXPECT_TRUE(log.endsWith(QStringLiteral("Error, timeout during erase process, please try again\r\n\r\n")))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Erasing Done")));
        EXPECT_FALSE(r.board.flashAccess());
        expectUsable(r);

        r.board.setEraseHangs(false);
        mark = r.log().size();
        run(r, op);
        EXPECT_TRUE(r.logSince(mark).contains(QStringLiteral("Erasing Done within"))) << r.logSince(mark).toStdString();
        for (int32_t a = r.start(bankOf(op)); a < r.start(bankOf(op)) + r.length(bankOf(op)); a += 0x1001)
            ASSERT_EQ(r.board.memory()[size_t(a)], 0xFF) << a;
    }
}

TEST(Faults, ReadsThatFailAFewTimes)
{
    // Verify and blank check repeat a read that disagrees; program polls on. Their
    // results stay true. A plain read takes what the board gives (it has no second
    // read of a byte), and the Verify after it tells the difference.
    struct Case {
        const char *name;
        Op op;
        int failures;
        const char *log;
    };
    const Case cases[] = {
        {"verify", Op::Verify, 4, "Verify OK, Zelno Board and Buffer contains the same data\r\n\r\n"},
        {"blank check", Op::BlankCheck, 9, "Blankcheck OK, Zelno Board is empty\r\n\r\n"},
        {"program", Op::Program, 3, "the content in the Zelno Board is same as in Buffer\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpRig r(chipSettings(0x01DA));
        prepare(r, c.op);
        r.board.setReadFailures(c.failures, 0x00);
        const qsizetype mark = r.log().size();
        run(r, c.op);
        EXPECT_TRUE(r.logSince(mark).endsWith(QLatin1String(c.log))) << r.logSince(mark).toStdString();
        expectUsable(r);
        if (c.op == Op::Program) {
            const int32_t start = r.start(kBlock2);
            EXPECT_TRUE(std::equal(r.board.memory().begin() + start,
                                   r.board.memory().begin() + start + r.length(kBlock2),
                                   r.f->flashBuf.begin() + start));
        }
    }

    OpRig r(chipSettings(0x01DA));
    prepare(r, Op::Read);
    r.board.setReadFailures(2, 0x00);
    r.f->read_Click();
    qsizetype mark = r.log().size();
    r.f->verify_Click();
    EXPECT_TRUE(r.logSince(mark).contains(QStringLiteral("Verify Error on Adresse 0x040000 Buffer data is 0x00")))
        << r.logSince(mark).toStdString();
}

namespace {

// Each of `ops` on a library that lacks the function `missing` takes out: the run names
// the function as its closing line and in the status line, does not succeed, and leaves
// the controls usable; `more` checks what else it must (not) have done.
void expectNamedWithout(const char *function, const std::function<void(ZelnoApi &)> &missing,
                        std::initializer_list<Op> ops,
                        const std::function<void(const OpRig &, Op, const QString &log,
                                                 const std::vector<uint8_t> &chipBefore)> &more)
{
    const QString why = QStringLiteral("Board library: no function ") + QLatin1String(function);
    for (const OpCase &c : kOps) {
        if (std::find(ops.begin(), ops.end(), c.op) == ops.end())
            continue;
        SCOPED_TRACE(c.name);
        OpRig r(chipSettings(0x01DA));
        r.clock.autoAdvance = 0.001;
        prepare(r, c.op);
        const std::vector<uint8_t> before = r.board.memory();
        ZelnoApi api = zelnosim::api();
        missing(api);
        r.f->io.setApi(api);
        const qsizetype mark = r.log().size();

        run(r, c.op);

        const QString log = r.logSince(mark);
        EXPECT_FALSE(succeeded(r, c, mark)) << log.toStdString();
        EXPECT_TRUE(log.endsWith(why + QStringLiteral("\r\n\r\n"))) << log.toStdString();
        EXPECT_EQ(r.status(), why);
        more(r, c.op, log, before);
        expectUsable(r);
    }
}

} // namespace

// A library without GetDat: every run that reads the chip names the missing function as
// its closing line, never a verify, blank-check or program error at the first address,
// and a read leaves nothing in the buffer that counts as the chip's.
TEST(Faults, ALibraryWithoutGetDatIsNamedInsteadOfAByteError)
{
    expectNamedWithout(
        "GetDat", [](ZelnoApi &api) { api.GetDat = nullptr; },
        {Op::Read, Op::Verify, Op::BlankCheck, Op::Program, Op::DebugRead},
        [](const OpRig &r, Op op, const QString &log, const std::vector<uint8_t> &) {
            for (const char *byteError : {"Verify Error", "Blankcheck Error", "programing Error"})
                EXPECT_FALSE(log.contains(QLatin1String(byteError), Qt::CaseInsensitive)) << log.toStdString();
            if (op == Op::Read)
                EXPECT_FALSE(r.f->bufferView.isBankFilled(kBlock2));
        });
}

// A library without SetDat: every run that writes commands to the chip names the missing
// function as its closing line and never reports its work done; not a byte is written.
TEST(Faults, ALibraryWithoutSetDatIsNamed)
{
    expectNamedWithout("SetDat", [](ZelnoApi &api) { api.SetDat = nullptr; },
                       {Op::Program, Op::ChipErase, Op::BankErase, Op::DebugProgram},
                       [](const OpRig &r, Op, const QString &, const std::vector<uint8_t> &chipBefore) {
                           EXPECT_EQ(r.board.memory(), chipBefore) << "not a byte written";
                       });
}
