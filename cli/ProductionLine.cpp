#include "cli/ProductionLine.h"

#include "base/Text.h"
#include "board/PortLock.h"
#include "buffer/ImageFormats.h"

#include <QDateTime>

#include <algorithm>

namespace zelno::cli {

void BoardLine::prepare()
{
    const Options &o = c_.o;
    if (!o.log.isEmpty()) {
        log_.emplace(o.log);
        QString why;
        if (!log_->check(why))
            throw CliError{Exit::Usage, why};
    }
    // A bank known before the board (given, or a file that carries its own addresses)
    // lets the serial number's place be checked before the library is loaded.
    if (o.serialAt && (o.bank || o.fileFormat() != buffer::ImageFormat::Bin)) {
        const banks::Bank bank = o.bank ? *o.bank : banks::kBanks[0];
        if (const QString over = serialOverData(o, bank, c_.imageFor(bank)); !over.isEmpty())
            throw CliError{Exit::Usage, over};
    }
    prepareSerial();
}

// The next number from the file, or the first from --serial, which then creates the file.
void BoardLine::prepareSerial()
{
    const Options &o = c_.o;
    if (!o.serialAt)
        return;
    const SerialFile file{o.serialFile};
    // Two runs reading one file would give its numbers out twice.
    serialLock_ = std::make_unique<QLockFile>(o.serialFile + QStringLiteral(".lock"));
    serialLock_->setStaleLockTime(0);
    if (!serialLock_->tryLock(0)) {
        board::PortHolder holder;
        QString host;
        if (serialLock_->error() == QLockFile::LockFailedError &&
            serialLock_->getLockInfo(&holder.pid, &host, &holder.program))
            throw CliError{Exit::Usage, QStringLiteral("the serial file %1 is in use by %2 (process %3): every run "
                                                       "needs a serial file of its own")
                                            .arg(o.serialFile, holder.program)
                                            .arg(holder.pid)};
        throw CliError{Exit::Usage, QStringLiteral("cannot lock the serial file %1 (%2.lock)").arg(o.serialFile, o.serialFile)};
    }
    QString why;
    if (file.exists()) {
        if (o.serial)
            throw CliError{Exit::Usage, QStringLiteral("--serial cannot be given: the serial file %1 exists and holds "
                                                       "the next number")
                                            .arg(o.serialFile)};
        if (!file.read(nextSerial_, why))
            throw CliError{Exit::Usage, why};
        checkNextSerial();
        return;
    }
    if (!o.serial)
        throw CliError{Exit::Usage, QStringLiteral("the serial file %1 does not exist: give the first number with "
                                                   "--serial N")
                                        .arg(o.serialFile)};
    nextSerial_ = *o.serial;
    checkNextSerial();
    if (!file.write(nextSerial_, why))
        throw CliError{Exit::Usage, why};
}

void BoardLine::checkNextSerial(const char *consequence) const
{
    if (c_.o.serialAt && !c_.o.serialFormat.fits(nextSerial_))
        throw CliError{Exit::Usage, serialDoesNotFit(nextSerial_, c_.o.serialFormat) + QStringLiteral(": ") +
                                        QLatin1String(consequence)};
}

BoardRecord BoardLine::startRecord(const Session &s, int board)
{
    boardStarted_ = c_.env.clock->now();
    BoardRecord rec;
    rec.time = QDateTime::currentDateTimeUtc();
    rec.board = board;
    rec.port = s.port();
    rec.image = c_.o.file;
    return rec;
}

BoardPlan BoardLine::planBoard(Session &s, BoardRecord &rec)
{
    const Options &o = c_.o;
    c_.identify(s);
    rec.chipId = s.chipId;
    const banks::Bank bank = c_.bankFor(s);
    rec.bank = QString::fromLatin1(bank.name);
    std::vector<uint8_t> image = c_.imageFor(bank);
    if (o.serialAt) {
        const QString outside = serialOutsideBank(o, bank);
        if (!outside.isEmpty())
            throw CliError{Exit::Usage, outside + QStringLiteral(" (bank from the board's switches; nothing was written)")};
        if (const QString over = serialOverData(o, bank, image); !over.isEmpty())
            throw CliError{Exit::Usage, over + QStringLiteral(" (bank from the board's switches; nothing was written)")};
        checkNextSerial();
        const std::vector<uint8_t> bytes = o.serialFormat.bytesOf(nextSerial_);
        std::copy(bytes.begin(), bytes.end(), image.begin() + (*o.serialAt - uint32_t(bank.start)));
        rec.serial = nextSerial_;
    }
    rec.imageSha256 = buffer::sha256Hex(image);
    return {bank, std::move(image)};
}

QString BoardLine::useSerial()
{
    if (!c_.o.serialAt)
        return QString();
    ++nextSerial_;
    QString why;
    if (SerialFile{c_.o.serialFile}.write(nextSerial_, why))
        return QString();
    return why + QStringLiteral(": the next number is %1").arg(nextSerial_);
}

void BoardLine::logBoard(BoardRecord &rec, bool stopOnFailure)
{
    if (!log_)
        return;
    rec.seconds = c_.env.clock->now() - boardStarted_;
    QString why;
    if (log_->append(rec, why))
        return;
    if (stopOnFailure)
        throw CliError{Exit::Usage, why};
    c_.error(why);
}

namespace {

// What a line of boards has done so far.
struct Tally {
    int boards = 0;
    int ok = 0;
    int failed = 0;
};

// write --repeat: every board that is plugged in, until interrupted.
class Repeat final : public LineCommand {
public:
    using LineCommand::LineCommand;
    Exit run(Session *board) override;

private:
    QString writeBoard(Session &s, int board, BoardRecord &rec);
    void boardOk(Tally &t, const std::optional<uint64_t> &serial) const;
    void boardFailed(Tally &t, const QString &failure) const;
    void printTally(const Tally &t) const;
};

Exit Repeat::run(Session *board)
{
    Session &s = *board;
    Tally t;
    bool running = false;
    BoardRecord rec;
    try {
        for (;;) {
            s.find(c_.o.port, -1.0);
            ++t.boards;
            rec = line_.startRecord(s, t.boards);
            running = true;
            const QString failure = writeBoard(s, t.boards, rec);
            running = false;
            rec.ok = failure.isEmpty();
            rec.error = failure;
            QString stop;
            if (rec.ok) {
                stop = line_.useSerial();
                boardOk(t, rec.serial);
            } else {
                boardFailed(t, failure);
            }
            line_.logBoard(rec, true);
            if (!stop.isEmpty())
                throw CliError{Exit::Usage, stop};
            // The operator hears at once that the numbers ran out, not at the next board.
            line_.checkNextSerial("no further board is written");
            c_.info(QStringLiteral("unplug the board and plug in the next one"));
            s.waitForUnplug();
            // Without --port the next board may come on the other port.
            if (s.locks && !c_.o.port)
                s.locks->release(s.port());
        }
    } catch (const CliError &e) {
        if (running) {
            const QString failure = e.exit == Exit::Interrupted ? QStringLiteral("interrupted") : e.message;
            boardFailed(t, failure);
            rec.ok = false;
            rec.error = failure;
            line_.logBoard(rec, false);
        }
        printTally(t);
        throw;
    }
}

// Empty when the board was written (and verified), else why not.
QString Repeat::writeBoard(Session &s, int board, BoardRecord &rec)
{
    WriteOutcome w;
    std::optional<banks::Bank> bank;
    // The bank as the write left it, in the record and, when partly written, on stderr.
    const auto tell = [&] {
        if (!bank)
            return;
        const BankState state = bankStateOf(w);
        rec.bankState = bankStateName(state);
        if (state == BankState::PartlyWritten)
            c_.error(QStringLiteral("board %1: ").arg(board) + partlyWrittenText(*bank, false));
    };
    try {
        const BoardPlan plan = line_.planBoard(s, rec);
        bank = plan.bank;
        writeBank(s, plan.bank, plan.image, c_.writeSteps(), w);
        tell();
        if (w.verified)
            rec.crc32 = buffer::crc32(w.readBack);
        // The real first difference, whether or not --max-diffs lists any.
        if (w.verified && w.verify.first)
            return QStringLiteral("verify: %1, the first at %2")
                .arg(plural(w.verify.count, "byte differs", "bytes differ"), hexAddress(w.verify.first->address));
        c_.info(QStringLiteral("board %1: %2 erased, %3 programmed")
                    .arg(board)
                    .arg(w.chipErased ? QStringLiteral("chip") : plural(w.erased.size(), "sector", "sectors"),
                         plural(w.programmed, "byte", "bytes")));
        return QString();
    } catch (const CliError &e) {
        tell();
        // Only the end of the line or a library that cannot be called stops it.
        if (e.exit == Exit::Interrupted || e.exit == Exit::NoDriver)
            throw;
        return e.message;
    }
}

void Repeat::boardOk(Tally &t, const std::optional<uint64_t> &serial) const
{
    ++t.ok;
    if (!c_.o.quiet)
        put(c_.env.out, QStringLiteral("board %1: ok").arg(t.boards) +
                            (serial ? QStringLiteral(" serial %1").arg(*serial) : QString()));
}

void Repeat::boardFailed(Tally &t, const QString &failure) const
{
    ++t.failed;
    put(c_.o.quiet ? c_.env.err : c_.env.out, QStringLiteral("board %1: %2").arg(t.boards).arg(failure));
}

void Repeat::printTally(const Tally &t) const
{
    if (!c_.o.quiet)
        put(c_.env.out,
            QStringLiteral("%1: %2 ok, %3 failed").arg(plural(t.boards, "board", "boards")).arg(t.ok).arg(t.failed));
}

} // namespace

std::unique_ptr<CliCommand> repeatCommand(RunContext &c)
{
    return std::make_unique<Repeat>(c);
}

} // namespace zelno::cli
