/*
 * Joins the command line's session and options to the production line's engine, for a single write
 * and for write --repeat. BoardLine offers the steps one by one: prepare, then for a board
 * startRecord, planBoard and logBoard. Repeat instead hands a RepeatHost to the engine's run,
 * which calls back for the board work and the messages. Errors change type at the border: a
 * CliError from a board call becomes a LineError inside the engine, and a LineError that leaves it
 * becomes a CliError with its exit status kept. Both ways share planOf, which identifies the chip
 * before choosing the bank.
 */
#include "cli/ProductionLine.h"

#include "base/Text.h"

#include <optional>
#include <utility>

namespace zelno::cli {

// BoardLine calls this once, in its constructor, so changes made to the options after that do not
// reach the line.
line::LineSettings lineSettingsOf(const Options &o)
{
    line::LineSettings l;
    l.image = o.file;
    l.serialAt = o.serialAt;
    l.serialFormat = o.serialFormat;
    l.serialOverData = o.serialOverData;
    l.serialFile = o.serialFile;
    l.serial = o.serial;
    l.serialLast = o.serialLast;
    l.log = o.log;
    return l;
}

namespace {

// A board call's error as the line sees it, and a line's error as the command line ends.
line::LineError lineErrorOf(const CliError &e)
{
    using Kind = line::LineError::Kind;
    // A missing driver becomes Halt rather than Board, which keeps it apart from the trouble of
    // one board. Every status other than these two is Board.
    const Kind kind = e.exit == Exit::Interrupted ? Kind::Interrupted
                      : e.exit == Exit::NoDriver  ? Kind::Halt
                                                  : Kind::Board;
    // The exit status travels along as a number, so that cliErrorOf can restore it: Exit::NoDriver
    // goes in as Halt with its code and comes out as Exit::NoDriver.
    return {kind, e.message, int(e.exit)};
}

CliError cliErrorOf(const line::LineError &e)
{
    switch (e.kind) {
    case line::LineError::Kind::Usage: return {Exit::Usage, e.message};
    case line::LineError::Kind::Interrupted: return {Exit::Interrupted, e.message};
    // These two have no fixed status; theirs is the code they carry, used below.
    case line::LineError::Kind::Board: case line::LineError::Kind::Halt: break;
    }
    return {Exit(e.code), e.message};
}

// A board call of the line: the command line's errors in the line's terms.
template <typename F>
auto onBoard(F &&f) -> decltype(f())
{
    // Only CliError is translated; other exceptions pass through unchanged. `return f()` also
    // serves calls that return void.
    try {
        return f();
    } catch (const CliError &e) {
        throw lineErrorOf(e);
    }
}

// The line's call: its errors in the command line's terms.
template <typename F>
auto ofLine(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const line::LineError &e) {
        throw cliErrorOf(e);
    }
}

} // namespace

void BoardLine::prepare()
{
    const Options &o = c_.o;
    // A bank known before the board (given, or a file that carries its own addresses)
    // lets the serial number's place be checked before the library is loaded.
    std::optional<BoardPlan> known;
    // A plain binary without --bank names no bank, so its check has to wait until the chip is
    // identified; `known` then stays empty.
    if (o.serialAt && (o.bank || o.fileFormat() != buffer::ImageFormat::Bin)) {
        const banks::Bank bank = o.bank ? *o.bank : banks::kBanks[0];
        known = BoardPlan{bank, c_.imageFor(bank)};
    }
    ofLine([&] { line_.prepare(known); });
}

BoardRecord BoardLine::startRecord(const Session &s, int board)
{
    // The port is read from the session, so the board must have been found before the record is
    // started.
    return line_.startRecord(s.port(), board);
}

namespace {

BoardPlan planOf(RunContext &c, Session &s, BoardRecord &rec)
{
    // The order matters: the chip ID is copied and the bank chosen after the identification. The
    // record is filled step by step, so if imageFor throws, it already holds the chip and the
    // bank.
    c.identify(s);
    rec.chipId = s.chipId;
    const banks::Bank bank = c.bankFor(s);
    rec.bank = QString::fromLatin1(bank.name);
    return {bank, c.imageFor(bank)};
}

} // namespace

BoardPlan BoardLine::planBoard(Session &s, BoardRecord &rec)
{
    BoardPlan plan = planOf(c_, s, rec);
    // The serial number goes over the image once the bank is known. Only this call needs ofLine,
    // since planOf already throws the command line's own errors.
    ofLine([&] { line_.applySerial(plan, rec); });
    return plan;
}

QString BoardLine::useSerial()
{
    return line_.useSerial();
}

void BoardLine::logBoard(BoardRecord &rec, bool stopOnFailure)
{
    // Two kinds of trouble: a LineError is thrown on as a CliError and ends the call, while a
    // returned text is only reported and the caller goes on.
    const QString why = ofLine([&] { return line_.logBoard(rec, stopOnFailure); });
    if (!why.isEmpty())
        c_.error(why);
}

namespace {

// write --repeat: the line on the session's board, told on stdout and stderr.
class RepeatHost final : public line::LineHost {
public:
    RepeatHost(RunContext &c, Session &s) : c_(c), s_(s) {}

    int32_t findBoard() override
    {
        return onBoard([&] {
            s_.find(c_.o.port, -1.0);
            return s_.port();
        });
    }
    BoardPlan planBoard(BoardRecord &rec) override
    {
        // Gives the plan without a serial number: unlike BoardLine::planBoard, nothing is laid
        // over the image here.
        return onBoard([&] { return planOf(c_, s_, rec); });
    }
    void writeBoard(const BoardPlan &plan, ops::WriteResult &out) override
    {
        // `out` belongs to the caller, so whatever was filled in before an error stays with it.
        onBoard([&] { c_.write(s_, plan.bank, plan.image, c_.writeSteps(), out); });
    }
    void waitForUnplug() override
    {
        // The port's lock is given up only after the unplug. It is kept when --port fixes the
        // port, and a session without locks has nothing to release.
        onBoard([&] {
            s_.waitForUnplug();
            // Without --port the next board may come on the other port.
            if (s_.locks && !c_.o.port)
                s_.locks->release(s_.port());
        });
    }

    void partlyWritten(int board, const banks::Bank &bank) override
    {
        c_.error(QStringLiteral("board %1: ").arg(board) + partlyWrittenText(bank, false));
    }
    void boardWritten(int board, const ops::WriteResult &w) override
    {
        c_.info(QStringLiteral("board %1: %2 erased, %3 programmed")
                    .arg(board)
                    .arg(w.chipErased ? QStringLiteral("chip") : plural(w.erased.size(), "sector", "sectors"),
                         plural(w.programmed, "byte", "bytes")));
    }
    void boardEnded(const BoardRecord &rec, const line::Tally &t) override
    {
        // A failed board is reported even with --quiet, then on stderr instead of stdout; a good
        // one is left out.
        if (!rec.ok)
            put(c_.o.quiet ? c_.env.err : c_.env.out, QStringLiteral("board %1: %2").arg(t.boards).arg(rec.error));
        else if (!c_.o.quiet)
            put(c_.env.out, QStringLiteral("board %1: ok").arg(t.boards) +
                                (rec.serial ? QStringLiteral(" serial %1").arg(*rec.serial) : QString()));
    }
    void logFailed(const QString &why) override { c_.error(why); }
    void waitingForUnplug() override { c_.info(QStringLiteral("unplug the board and plug in the next one")); }
    void lineEnded(const line::Tally &t) override
    {
        if (!c_.o.quiet)
            put(c_.env.out,
                QStringLiteral("%1: %2 ok, %3 failed").arg(plural(t.boards, "board", "boards")).arg(t.ok).arg(t.failed));
    }

private:
    RunContext &c_;
    Session &s_;
};

class Repeat final : public LineCommand {
public:
    using LineCommand::LineCommand;
    Exit run(Session *board) override
    {
        // The session must not be null here. The host lives on the stack, just as long as the run
        // that uses it.
        RepeatHost host(c_, *board);
        ofLine([&] { line_.line().run(host); });
        // Reached whenever the run returns normally; boards that failed on the way are told by the
        // host's lines and the tally, not by this status.
        return Exit::Ok;
    }
};

} // namespace

std::unique_ptr<CliCommand> repeatCommand(RunContext &c)
{
    return std::make_unique<Repeat>(c);
}

} // namespace zelno::cli
