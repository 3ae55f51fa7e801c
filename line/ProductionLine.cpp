/*
 * Writes boards one after another and hands out their serial numbers. prepare has to come before
 * run: it checks the log, locks the serial file and loads nextSerial_. run then takes each board
 * through startRecord, writeOne, useSerial if it went well, and logBoard, and checks the next
 * number before it waits for the unplug. A failed board leaves nextSerial_ as it was, so its
 * number goes to the next one. Errors travel as LineError; writeOne turns those that concern one
 * board into text, and the rest end run.
 */
#include "line/ProductionLine.h"

#include "base/Text.h"
#include "board/PortLock.h"
#include "buffer/ImageFormats.h"

#include <QDateTime>

#include <algorithm>

namespace zelno::line {

void throwUsage(const QString &message)
{
    throw LineError{LineError::Kind::Usage, message};
}

void ProductionLine::prepare(const std::optional<BoardPlan> &image)
{
    // The log comes first, so one that cannot be written ends the run before the serial file is
    // locked or created.
    if (!settings_.log.isEmpty()) {
        log_.emplace(settings_.log);
        QString why;
        if (!log_->check(why))
            throwUsage(why);
    }
    if (settings_.serialAt && image && !settings_.serialOverData)
        if (const QString over = serialOverData(*settings_.serialAt, settings_.serialFormat, image->bank, image->image);
            !over.isEmpty())
            throwUsage(over);
    prepareSerial();
}

// The next number from the file, or the first from `serial`, which then creates the file.
void ProductionLine::prepareSerial()
{
    const LineSettings &o = settings_;
    if (!o.serialAt)
        return;
    const SerialFile file{o.serialFile};
    // Two runs reading one file would give its numbers out twice.
    serialLock_ = std::make_unique<QLockFile>(o.serialFile + QStringLiteral(".lock"));
    // With 0 a lock does not go stale by age. Qt's default of 30 seconds would let another run
    // take over while this one is still at work.
    serialLock_->setStaleLockTime(0);
    if (!serialLock_->tryLock(0)) {
        board::PortHolder holder;
        QString host;
        if (serialLock_->error() == QLockFile::LockFailedError &&
            serialLock_->getLockInfo(&holder.pid, &host, &holder.program))
            throwUsage(QStringLiteral("the serial file %1 is in use by %2 (process %3): every run "
                                      "needs a serial file of its own")
                           .arg(o.serialFile, holder.program)
                           .arg(holder.pid));
        throwUsage(QStringLiteral("cannot lock the serial file %1 (%2.lock)").arg(o.serialFile, o.serialFile));
    }
    QString why;
    if (file.exists()) {
        if (o.serial)
            throwUsage(QStringLiteral("--serial cannot be given: the serial file %1 exists and holds "
                                      "the next number")
                           .arg(o.serialFile));
        if (!file.read(nextSerial_, why))
            throwUsage(why);
        checkNextSerial();
        return;
    }
    if (!o.serial)
        throwUsage(QStringLiteral("the serial file %1 does not exist: give the first number with "
                                  "--serial N")
                       .arg(o.serialFile));
    nextSerial_ = *o.serial;
    // Checked before the file is written: a first number that is out of range leaves no new file
    // behind, and --serial can be given again with another.
    checkNextSerial();
    if (!file.write(nextSerial_, why))
        throwUsage(why);
}

void ProductionLine::checkNextSerial(const char *consequence) const
{
    if (!settings_.serialAt)
        return;
    if (!settings_.serialFormat.fits(nextSerial_))
        throwUsage(serialDoesNotFit(nextSerial_, settings_.serialFormat) + QStringLiteral(": ") + QLatin1String(consequence));
    // serial-last is itself given out: with 1999, the number 1999 passes and 2000 throws.
    if (settings_.serialLast && nextSerial_ > *settings_.serialLast)
        throwUsage(QStringLiteral("the serial numbers of this station end at %1 (serial-last), the next would be %2: %3")
                       .arg(*settings_.serialLast)
                       .arg(nextSerial_)
                       .arg(QLatin1String(consequence)));
}

BoardRecord ProductionLine::startRecord(int32_t port, int board)
{
    boardStarted_ = clock_.now();
    BoardRecord rec;
    rec.time = QDateTime::currentDateTimeUtc();
    rec.board = board;
    rec.port = port;
    rec.image = settings_.image;
    return rec;
}

void ProductionLine::applySerial(BoardPlan &plan, BoardRecord &rec) const
{
    const LineSettings &o = settings_;
    if (o.serialAt) {
        const QString outside = serialOutsideBank(*o.serialAt, o.serialFormat, plan.bank);
        if (!outside.isEmpty())
            throwUsage(outside + QStringLiteral(" (bank from the board's switches; nothing was written)"));
        if (!o.serialOverData)
            if (const QString over = serialOverData(*o.serialAt, o.serialFormat, plan.bank, plan.image); !over.isEmpty())
                throwUsage(over + QStringLiteral(" (bank from the board's switches; nothing was written)"));
        checkNextSerial();
        const std::vector<uint8_t> bytes = o.serialFormat.bytesOf(nextSerial_);
        // serialAt is a chip address, while the image starts at bank.start: with a start of
        // 0x80000, 0x80010 goes to offset 0x10. The check against the bank has to come first, as
        // the copy has no bounds of its own.
        std::copy(bytes.begin(), bytes.end(), plan.image.begin() + (*o.serialAt - uint32_t(plan.bank.start)));
        rec.serial = nextSerial_;
    }
    // Hashed after the copy, so the hash covers the serial number and need not match the job's
    // image-sha256, which is taken over the file.
    rec.imageSha256 = buffer::sha256Hex(plan.image);
}

QString ProductionLine::useSerial()
{
    if (!settings_.serialAt)
        return QString();
    // The number in memory moves on even when the write fails, so the message can name the one the
    // next board would get.
    ++nextSerial_;
    QString why;
    if (SerialFile{settings_.serialFile}.write(nextSerial_, why))
        return QString();
    return why + QStringLiteral(": the next number is %1").arg(nextSerial_);
}

QString ProductionLine::logBoard(BoardRecord &rec, bool stopOnFailure)
{
    if (!log_)
        return QString();
    rec.seconds = clock_.now() - boardStarted_;
    QString why;
    if (log_->append(rec, why))
        return QString();
    if (stopOnFailure)
        throwUsage(why);
    return why;
}

void ProductionLine::run(LineHost &host)
{
    Tally &t = tally_;
    bool running = false;
    BoardRecord rec;
    try {
        for (;;) {
            const int32_t port = host.findBoard();
            ++t.boards;
            rec = startRecord(port, t.boards);
            host.boardStarted(rec);
            running = true;
            const QString failure = writeOne(host, rec);
            // Cleared before the record is logged: an error from here on belongs to the line, and
            // the catch block must not count or log this board again.
            running = false;
            rec.ok = failure.isEmpty();
            rec.error = failure;
            QString stop;
            if (rec.ok) {
                // Kept until the board is shown and logged, so that a board written well is
                // recorded even when the serial file fails.
                stop = useSerial();
                ++t.ok;
            } else {
                ++t.failed;
            }
            host.boardEnded(rec, t);
            logBoard(rec, true);
            if (!stop.isEmpty())
                throwUsage(stop);
            // The operator hears at once that the numbers ran out, not at the next board.
            checkNextSerial("no further board is written");
            host.waitingForUnplug();
            host.waitForUnplug();
        }
    } catch (const LineError &e) {
        // An error escaped while a board was open, so that board counts as failed. logBoard is
        // told not to throw, since its Usage error would take the place of the one being passed
        // on.
        if (running) {
            const QString failure =
                e.kind == LineError::Kind::Interrupted ? QStringLiteral("interrupted") : e.message;
            ++t.failed;
            rec.ok = false;
            rec.error = failure;
            host.boardEnded(rec, t);
            if (const QString why = logBoard(rec, false); !why.isEmpty())
                host.logFailed(why);
        }
        host.lineEnded(t);
        throw;
    }
}

// Empty when the board was written (and verified), else why not.
QString ProductionLine::writeOne(LineHost &host, BoardRecord &rec)
{
    // Declared outside the try so that what writeBoard filled in before it threw can still be
    // told.
    ops::WriteResult w;
    std::optional<banks::Bank> bank;
    // The bank as the write left it, in the record and, when partly written, told.
    const auto tell = [&] {
        if (!bank)
            return;
        const BankState state = bankStateOf(w);
        rec.bankState = bankStateName(state);
        if (state == BankState::PartlyWritten)
            host.partlyWritten(rec.board, *bank);
    };
    try {
        BoardPlan plan = host.planBoard(rec);
        applySerial(plan, rec);
        // Set only now: when planBoard or applySerial throws, tell does nothing and the record
        // keeps "unchanged".
        bank = plan.bank;
        host.writeBoard(plan, w);
        tell();
        if (w.verified)
            rec.crc32 = buffer::crc32(w.readBack);
        // The real first difference, whether or not the differences listed hold any.
        if (w.verified && w.verify.first)
            return QStringLiteral("verify: %1, the first at %2")
                .arg(plural(w.verify.count, "byte differs", "bytes differ"), hexAddress(w.verify.first->address));
        host.boardWritten(rec.board, w);
        return QString();
    } catch (const LineError &e) {
        tell();
        // Only the end of the line or a library that cannot be called stops it.
        if (e.kind == LineError::Kind::Interrupted || e.kind == LineError::Kind::Halt)
            throw;
        // Usage ends here too: a serial number outside the bank this board is switched to fails
        // the board, and run goes on to the next.
        return e.message;
    }
}

} // namespace zelno::line
