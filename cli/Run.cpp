#include "cli/Run.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "buffer/ImageFormats.h"
#include "cli/BoardLog.h"
#include "cli/Report.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>

#include <algorithm>
#include <memory>
#include <optional>

#ifndef ZELNO_VERSION
#define ZELNO_VERSION "unknown"
#endif

namespace zelno::cli {

namespace {

bool isWholeChip(const banks::Bank &b)
{
    return b.start == 0 && uint32_t(b.length) == kChipSize;
}

QString plural(uint64_t n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString erasedText(const WriteOutcome &w)
{
    if (w.chipErased)
        return QStringLiteral("chip erase");
    if (w.erased.empty())
        return QStringLiteral("no sector erased");
    QStringList erased;
    for (const uint32_t a : w.erased)
        erased << hexAddress(a);
    return plural(erased.size(), "sector", "sectors") + QStringLiteral(" erased (") + erased.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

void put(std::FILE *f, const QString &line)
{
    const QByteArray text = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), f);
    std::fflush(f);
}

void putJson(std::FILE *f, const Result &r)
{
    put(f, jsonText(toJson(r), true));
}

// One board's write: the bank and the bytes it gets.
struct BoardPlan {
    banks::Bank bank;
    std::vector<uint8_t> image;
};

// What a line of boards has done so far.
struct Tally {
    int boards = 0;
    int ok = 0;
    int failed = 0;
};

class Runner {
public:
    Runner(const Options &o, Environment &env) : o_(o), env_(env) {}
    int exec();

private:
    // Messages: what happens (stderr, not with --quiet or --json); data (stdout, not with
    // --quiet or --json); errors (stderr, always).
    void info(const QString &text) const
    {
        if (!o_.quiet && !o_.json)
            put(env_.err, text);
    }
    void data(const QString &text) const
    {
        if (!o_.quiet && !o_.json)
            put(env_.out, text);
    }
    void error(const QString &text) const { put(env_.err, QStringLiteral("zelno: ") + text); }

    void loadTables();
    void prepareInputs();
    banks::Bank bankFor(Session &s);
    std::vector<uint8_t> imageFor(const banks::Bank &bank) const;
    void connect(Session &s, double wait);
    void identify(Session &s);
    board::ZelnoIO &boardIo();
    Exit onBoard();
    Exit boardCommand(Session &s);

    Exit chips();
    Exit probe(Session &s);
    Exit read(Session &s);
    Exit verify(Session &s);
    Exit blank(Session &s);
    Exit erase(Session &s);
    Exit write(Session &s);
    Exit repeat(Session &s);
    QString writeBoard(Session &s, int board, BoardRecord &rec);
    void boardOk(Tally &t, const std::optional<uint64_t> &serial) const;
    void boardFailed(Tally &t, const QString &failure) const;
    void printTally(const Tally &t) const;
    Exit listDiffs(const Comparison &c, const QString &what);
    WriteSteps writeSteps() const;
    void writeAndTake(Session &s, const banks::Bank &bank, std::span<const uint8_t> target, const WriteSteps &steps,
                      WriteOutcome &w);
    void takeWrite(const WriteOutcome &w);

    // A production line: port locks, serial numbers, the record of every board.
    void claimPorts();
    void prepareSerial();
    void checkNextSerial(const char *consequence = "nothing was written") const;
    BoardPlan planBoard(Session &s, BoardRecord &rec);
    QString useSerial();
    BoardRecord startRecord(const Session &s, int board);
    void logBoard(BoardRecord &rec, bool stopOnFailure);

    const Options &o_;
    Environment &env_;
    Result r_;
    flashtable::Tables tables_;
    QByteArray contents_;   // the input file, read once
    std::optional<TerminalProgress> bar_;
    std::unique_ptr<board::ZelnoIO> ownIo_;
    std::unique_ptr<board::PortLocks> locks_;
    uint64_t nextSerial_ = 0;
    std::optional<BoardLog> log_;
    std::unique_ptr<QLockFile> serialLock_;
    double boardStarted_ = 0.0;
};

void Runner::loadTables()
{
    tables_.setBuiltIn();
    const QString path = QDir::toNativeSeparators(env_.programFolder + QStringLiteral("/Zelno.ini"));
    flashtable::loadIni(tables_, path, [this](const QString &message) {
        QString text = message;
        text.remove(QLatin1Char('\r'));
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        error(QStringLiteral("Zelno.ini: ") + text.replace(QLatin1Char('\n'), QStringLiteral("\n  ")));
    });
}

// Everything the user gave is checked before the library is loaded: a bad file never
// gets as far as the board.
void Runner::prepareInputs()
{
    if (o_.command == Command::Write || o_.command == Command::Verify) {
        QString why;
        if (!buffer::readImageContents(o_.file, o_.fileFormat(), contents_, why))
            throw CliError{Exit::Usage, why};
        // Without --bank the bank comes from the board: the file is checked against the
        // whole chip now and against the bank once it is known.
        const banks::Bank b = o_.bank ? *o_.bank : banks::kBanks[0];
        const buffer::DecodedImage image =
            buffer::decodeImage(contents_, o_.fileFormat(), uint32_t(b.start), uint32_t(b.length));
        if (!image.ok)
            throw CliError{Exit::Usage, QStringLiteral("%1: %2").arg(o_.file, image.error)};
    }
    if (o_.command == Command::Write) {
        if (!o_.log.isEmpty()) {
            log_.emplace(o_.log);
            QString why;
            if (!log_->check(why))
                throw CliError{Exit::Usage, why};
        }
        prepareSerial();
    }
    if (o_.command == Command::Read) {
        const QFileInfo info(o_.file);
        if (info.exists() && !info.isFile())
            throw CliError{Exit::Usage, QStringLiteral("cannot write %1: it is not a regular file").arg(o_.file)};
        if (!info.absoluteDir().exists())
            throw CliError{Exit::Usage, QStringLiteral("cannot write %1: its folder does not exist").arg(o_.file)};
    }
}

// The next number from the file, or the first from --serial, which then creates the file.
void Runner::prepareSerial()
{
    if (!o_.serialAt)
        return;
    const SerialFile file{o_.serialFile};
    // Two runs reading one file would give its numbers out twice.
    serialLock_ = std::make_unique<QLockFile>(o_.serialFile + QStringLiteral(".lock"));
    serialLock_->setStaleLockTime(0);
    if (!serialLock_->tryLock(0)) {
        board::PortHolder holder;
        QString host;
        if (serialLock_->error() == QLockFile::LockFailedError &&
            serialLock_->getLockInfo(&holder.pid, &host, &holder.program))
            throw CliError{Exit::Usage, QStringLiteral("the serial file %1 is in use by %2 (process %3): every run "
                                                       "needs a serial file of its own")
                                            .arg(o_.serialFile, holder.program)
                                            .arg(holder.pid)};
        throw CliError{Exit::Usage, QStringLiteral("cannot lock the serial file %1 (%2.lock)").arg(o_.serialFile, o_.serialFile)};
    }
    QString why;
    if (file.exists()) {
        if (o_.serial)
            throw CliError{Exit::Usage, QStringLiteral("--serial cannot be given: the serial file %1 exists and holds "
                                                       "the next number")
                                            .arg(o_.serialFile)};
        if (!file.read(nextSerial_, why))
            throw CliError{Exit::Usage, why};
        checkNextSerial();
        return;
    }
    if (!o_.serial)
        throw CliError{Exit::Usage, QStringLiteral("the serial file %1 does not exist: give the first number with "
                                                   "--serial N")
                                        .arg(o_.serialFile)};
    nextSerial_ = *o_.serial;
    checkNextSerial();
    if (!file.write(nextSerial_, why))
        throw CliError{Exit::Usage, why};
}

void Runner::checkNextSerial(const char *consequence) const
{
    if (o_.serialAt && !o_.serialFormat.fits(nextSerial_))
        throw CliError{Exit::Usage,
                       serialDoesNotFit(nextSerial_, o_.serialFormat) + QStringLiteral(": ") + QLatin1String(consequence)};
}

// The board identified and its bank chosen, both into its record; the bank's bytes for
// it: the image, and the serial number over it.
BoardPlan Runner::planBoard(Session &s, BoardRecord &rec)
{
    identify(s);
    rec.chipId = s.chipId;
    const banks::Bank bank = bankFor(s);
    rec.bank = QString::fromLatin1(bank.name);
    std::vector<uint8_t> image = imageFor(bank);
    if (o_.serialAt) {
        const QString outside = serialOutsideBank(o_, bank);
        if (!outside.isEmpty())
            throw CliError{Exit::Usage, outside + QStringLiteral(" (bank from the board's switches; nothing was written)")};
        checkNextSerial();
        const std::vector<uint8_t> bytes = o_.serialFormat.bytesOf(nextSerial_);
        std::copy(bytes.begin(), bytes.end(), image.begin() + (*o_.serialAt - uint32_t(bank.start)));
        rec.serial = nextSerial_;
    }
    rec.imageSha256 = buffer::sha256Hex(image);
    return {bank, std::move(image)};
}

// After a board that ended ok: its number is used up, and the file says so before the
// next board starts. Empty, or why the file could not be written (the run must stop).
QString Runner::useSerial()
{
    if (!o_.serialAt)
        return QString();
    ++nextSerial_;
    QString why;
    if (SerialFile{o_.serialFile}.write(nextSerial_, why))
        return QString();
    return why + QStringLiteral(": the next number is %1").arg(nextSerial_);
}

BoardRecord Runner::startRecord(const Session &s, int board)
{
    boardStarted_ = env_.clock->now();
    BoardRecord rec;
    rec.time = QDateTime::currentDateTimeUtc();
    rec.board = board;
    rec.port = s.port();
    rec.image = o_.file;
    return rec;
}

// A log that cannot be written stops the line (when asked to): no board goes unrecorded.
void Runner::logBoard(BoardRecord &rec, bool stopOnFailure)
{
    if (!log_)
        return;
    rec.seconds = env_.clock->now() - boardStarted_;
    QString why;
    if (log_->append(rec, why))
        return;
    if (stopOnFailure)
        throw CliError{Exit::Usage, why};
    error(why);
}

void Runner::claimPorts()
{
    if (!env_.lockPorts)
        return;
    // Looked up only by a command that goes to a board: it may make the folder.
    const QString folder = board::PortLocks::defaultFolder();
    if (folder.isEmpty()) {
        error(QStringLiteral("no folder for the port locks: the port is used without a lock"));
        return;
    }
    locks_ = std::make_unique<board::PortLocks>(folder);
    locks_->cannotLock = [this](int32_t port, const QString &why) {
        error(QStringLiteral("%1: port %2 is used without a lock").arg(why, hexPort(port)));
    };
    // A port given is held for the whole run; of both, the search takes the board's own.
    const std::vector<int32_t> ports = o_.port ? std::vector<int32_t>{*o_.port} : board::kPorts;
    std::optional<int32_t> held;
    bool anyFree = false;
    for (const int32_t p : ports) {
        if (locks_->claim(p)) {
            anyFree = true;
            if (!o_.port)
                locks_->release(p);
        } else if (!held) {
            held = p;
        }
    }
    if (!anyFree)
        throw CliError{Exit::PortInUse, board::portInUseText(*held, *locks_->holderOf(*held))};
}

std::vector<uint8_t> Runner::imageFor(const banks::Bank &bank) const
{
    buffer::DecodedImage image =
        buffer::decodeImage(contents_, o_.fileFormat(), uint32_t(bank.start), uint32_t(bank.length));
    if (!image.ok)
        throw CliError{Exit::Usage, QStringLiteral("%1: %2 (bank %3 from the board's switches; nothing was written)")
                                        .arg(o_.file, image.error, QLatin1String(bank.name))};
    return std::move(image.bytes);
}

void Runner::connect(Session &s, double wait)
{
    s.find(o_.port, wait);
    identify(s);
}

void Runner::identify(Session &s)
{
    r_.port = s.port();
    s.identify();
    r_.chipId = s.chipId;
    r_.chipName = s.chip ? s.chip->name : QString();
    info(QStringLiteral("board on %1: hardware revision %2, switches %3; chip %4 %5")
             .arg(hexPort(s.port()))
             .arg(s.hwRevision)
             .arg(s.switches)
             .arg(hexId(s.chipId), s.chip ? s.chip->name : QStringLiteral("(unknown)")));
}

banks::Bank Runner::bankFor(Session &s)
{
    const banks::Bank bank = o_.bank ? *o_.bank : s.defaultBank();
    r_.bank = bank;
    return bank;
}

int Runner::exec()
{
    const double started = env_.clock->now();
    Exit code = Exit::Ok;
    r_.command = o_.command;
    try {
        loadTables();
        prepareInputs();
        code = o_.command == Command::Chips ? chips() : onBoard();
        r_.ok = code == Exit::Ok;
    } catch (const CliError &e) {
        code = e.exit;
        r_.ok = false;
        r_.error = e.message;
        if (!(o_.repeat && code == Exit::Interrupted))
            error(e.message);
    }
    r_.seconds = env_.clock->now() - started;
    if (o_.json)
        putJson(env_.out, r_);
    return int(code);
}

board::ZelnoIO &Runner::boardIo()
{
    if (env_.io)
        return *env_.io;
    ownIo_ = std::make_unique<board::ZelnoIO>();
    return *ownIo_;
}

Exit Runner::onBoard()
{
    // Before the library is loaded: a port in use sees no call of ours.
    claimPorts();
    Session s(boardIo(), *env_.clock, tables_, *env_.stop);
    s.message = [this](const QString &text) { info(text); };
    s.locks = locks_.get();
    if (env_.terminal && !o_.quiet && !o_.json) {
        bar_.emplace(env_.err, *env_.clock);
        s.progress = &*bar_;
    }
    // Driver shut down on every way out: by the session's end.
    s.startDriver(env_.programFolder);
    return boardCommand(s);
}

Exit Runner::boardCommand(Session &s)
{
    switch (o_.command) {
    case Command::Probe: return probe(s);
    case Command::Read: return read(s);
    case Command::Verify: return verify(s);
    case Command::Blank: return blank(s);
    case Command::Erase: return erase(s);
    case Command::Write: return o_.repeat ? repeat(s) : write(s);
    case Command::Chips: break;
    }
    return Exit::Ok;
}

Exit Runner::chips()
{
    QJsonArray list;
    data(QStringLiteral("ID      Source     Sectors  Name"));
    for (int32_t row = 0; row < tables_.idRows(); ++row) {
        const auto &entry = tables_.flashIdTable[size_t(row)];
        if (entry[0] == -1)
            continue;
        const auto layout = tables_.layout(entry[1]);
        const QString name = tables_.nameOf(entry[2]);
        // The built-in chips fill the first four rows; Zelno.ini's start after them.
        const QString source = row < 4 ? QStringLiteral("built-in") : QStringLiteral("Zelno.ini");
        QStringList starts;
        QJsonArray sectors;
        for (const int32_t a : layout) {
            starts << hexAddress(uint32_t(a));
            sectors.append(hexAddress(uint32_t(a)));
        }
        data(QStringLiteral("%1  %2  %3  %4")
                 .arg(hexId(entry[0]), source.leftJustified(9), QString::number(layout.size()).rightJustified(7), name));
        data(QStringLiteral("        ") + starts.join(QLatin1Char(' ')));
        const QString problem = layoutProblem(layout);
        if (!problem.isEmpty())
            data(QStringLiteral("        (not usable for sector erase: %1)").arg(problem));
        list.append(QJsonObject{{QStringLiteral("id"), hexId(entry[0])},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("source"), source},
                                {QStringLiteral("sectors"), sectors}});
    }
    r_.extra[QStringLiteral("chips")] = list;
    return Exit::Ok;
}

Exit Runner::probe(Session &s)
{
    connect(s, o_.wait);
    const banks::Bank bank = bankFor(s);
    r_.extra[QStringLiteral("driver_version")] = s.driverVersion;
    r_.extra[QStringLiteral("hardware_revision")] = s.hwRevision;
    r_.extra[QStringLiteral("switches")] = s.switches;
    data(QStringLiteral("port               %1").arg(hexPort(s.port())));
    data(QStringLiteral("driver version     %1").arg(s.driverVersion));
    data(QStringLiteral("hardware revision  %1").arg(s.hwRevision));
    data(QStringLiteral("switch value       %1").arg(s.switches));
    data(QStringLiteral("chip ID            %1").arg(hexId(s.chipId)));
    data(QStringLiteral("chip name          %1").arg(s.chip ? s.chip->name : QStringLiteral("unknown")));
    data(QStringLiteral("default bank       %1").arg(bankText(bank)));
    if (!s.chip) {
        r_.extra[QStringLiteral("sectors")] = QJsonValue();
        data(QStringLiteral("sector layout      unknown (not in the chip table)"));
        return Exit::Ok;
    }
    QJsonArray sectors;
    data(QStringLiteral("sector layout      %1").arg(plural(s.layout.size(), "sector", "sectors")));
    for (size_t i = 0; i < s.layout.size(); ++i) {
        const auto start = uint32_t(s.layout[i]);
        const uint32_t end = i + 1 < s.layout.size() ? uint32_t(s.layout[i + 1]) : kChipSize;
        const int64_t length = int64_t(end) - int64_t(start);
        sectors.append(QJsonObject{{QStringLiteral("address"), hexAddress(start)},
                                   {QStringLiteral("length"), double(length)}});
        data(QStringLiteral("  %1  %2 KiB").arg(hexAddress(start)).arg(QString::number(length / 1024).rightJustified(3)));
    }
    r_.extra[QStringLiteral("sectors")] = sectors;
    return Exit::Ok;
}

Exit Runner::read(Session &s)
{
    connect(s, o_.wait);
    const banks::Bank bank = bankFor(s);
    const buffer::ImageFormat format = o_.fileFormat();
    info(QStringLiteral("reading bank %1").arg(bankText(bank)));
    std::vector<uint8_t> bytes = s.read(uint32_t(bank.start), uint32_t(bank.length), QStringLiteral("read"));
    const QByteArray contents = buffer::encodeImage(bytes, uint32_t(bank.start), format);
    QString why;
    if (!buffer::saveImageFile(o_.file, contents, &why))
        throw CliError{Exit::Usage, why};
    r_.extra[QStringLiteral("file")] = o_.file;
    r_.extra[QStringLiteral("format")] = buffer::formatName(format);
    const Checksums c = checksumsOf(bytes);
    r_.checksummed = std::move(bytes);
    data(QStringLiteral("read bank %1 into %2 (%3)").arg(bankText(bank), o_.file, buffer::formatName(format)));
    data(QStringLiteral("CRC-32    %1").arg(c.crc32));
    data(QStringLiteral("SHA-256   %1").arg(c.sha256));
    data(QStringLiteral("checksum  %1").arg(c.byteSum));
    return Exit::Ok;
}

Exit Runner::listDiffs(const Comparison &c, const QString &what)
{
    r_.compared = true;
    r_.diffs = c;
    if (c.count == 0)
        return Exit::Ok;
    for (const Diff &d : c.listed)
        data(QStringLiteral("%1  expected %2  read %3").arg(hexAddress(d.address), hexByte(d.expected), hexByte(d.actual)));
    if (c.count > c.listed.size())
        data(QStringLiteral("... and %1 more").arg(c.count - c.listed.size()));
    const QString text = QStringLiteral("%1: %2, the first at %3")
                             .arg(what, plural(c.count, "byte differs", "bytes differ"),
                                  c.listed.empty() ? QStringLiteral("(not listed)") : hexAddress(c.listed.front().address));
    r_.error = text;
    error(text);
    return Exit::Differences;
}

Exit Runner::verify(Session &s)
{
    connect(s, o_.wait);
    const banks::Bank bank = bankFor(s);
    std::vector<uint8_t> image = imageFor(bank);
    info(QStringLiteral("verifying bank %1 against %2").arg(bankText(bank), o_.file));
    const Comparison c =
        s.compare(uint32_t(bank.start), image, uint32_t(bank.length), o_.maxDiffs, QStringLiteral("verify"));
    const Checksums sums = checksumsOf(image);
    r_.checksummed = std::move(image);
    const Exit e = listDiffs(c, QStringLiteral("verify"));
    if (e == Exit::Ok)
        data(QStringLiteral("verify ok: bank %1 holds %2").arg(bankText(bank), o_.file));
    data(QStringLiteral("CRC-32    %1  (file)").arg(sums.crc32));
    data(QStringLiteral("SHA-256   %1  (file)").arg(sums.sha256));
    data(QStringLiteral("checksum  %1  (file)").arg(sums.byteSum));
    return e;
}

Exit Runner::blank(Session &s)
{
    connect(s, o_.wait);
    const banks::Bank bank = bankFor(s);
    info(QStringLiteral("blank check of bank %1").arg(bankText(bank)));
    const Comparison c = s.compare(uint32_t(bank.start), {}, uint32_t(bank.length), o_.maxDiffs,
                                   QStringLiteral("blank check"));
    const Exit e = listDiffs(c, QStringLiteral("blank check"));
    if (e == Exit::Ok)
        data(QStringLiteral("bank %1 is blank").arg(bankText(bank)));
    return e;
}

void Runner::takeWrite(const WriteOutcome &w)
{
    r_.erasedSectors = w.erased;
    r_.chipErased = w.chipErased;
    r_.programmedBytes = w.programmed;
    if (w.verified) {
        r_.compared = true;
        r_.diffs = w.verify;
    }
}

// What was done is kept in the result also when the write fails part way.
void Runner::writeAndTake(Session &s, const banks::Bank &bank, std::span<const uint8_t> target,
                          const WriteSteps &steps, WriteOutcome &w)
{
    try {
        writeBank(s, bank, target, steps, w);
    } catch (const CliError &) {
        takeWrite(w);
        throw;
    }
    takeWrite(w);
}

WriteSteps Runner::writeSteps() const
{
    WriteSteps steps;
    steps.mode = o_.full ? WriteMode::Full : WriteMode::Smart;
    steps.blankCheck = o_.full;
    steps.verify = !o_.noVerify;
    steps.maxDiffs = o_.maxDiffs;
    return steps;
}

Exit Runner::erase(Session &s)
{
    connect(s, o_.wait);
    const banks::Bank bank = bankFor(s);
    info(QStringLiteral("erasing bank %1").arg(bankText(bank)));
    const std::vector<uint8_t> blank(size_t(bank.length), 0xFF);
    WriteOutcome w;
    WriteSteps steps;
    steps.mode = WriteMode::Full;
    steps.verify = false;
    writeAndTake(s, bank, blank, steps, w);
    if (w.chipErased) {
        data(QStringLiteral("erased bank %1: chip erase").arg(bankText(bank)));
    } else {
        QStringList sectors;
        for (const uint32_t a : w.erased)
            sectors << hexAddress(a);
        data(QStringLiteral("erased bank %1: %2 %3")
                 .arg(bankText(bank), plural(w.erased.size(), "sector", "sectors"), sectors.join(QLatin1Char(' '))));
        if (w.programmed > 0)
            data(QStringLiteral("kept %1 outside the bank").arg(plural(w.programmed, "byte", "bytes")));
    }
    return Exit::Ok;
}

Exit Runner::write(Session &s)
{
    s.find(o_.port, o_.wait);
    BoardRecord rec = startRecord(s, 1);
    Exit e = Exit::Ok;
    QString stop;
    try {
        const BoardPlan plan = planBoard(s, rec);
        const banks::Bank &bank = plan.bank;
        const std::vector<uint8_t> &image = plan.image;
        r_.serial = rec.serial;
        info(QStringLiteral("writing %1 into bank %2%3").arg(o_.file, bankText(bank), o_.full ? QStringLiteral(" (full)") : QString()));
        WriteOutcome w;
        r_.checksummed = image;
        writeAndTake(s, bank, image, writeSteps(), w);
        if (w.verified)
            rec.crc32 = buffer::crc32(w.readBack);
        e = w.verified ? listDiffs(w.verify, QStringLiteral("verify after write")) : Exit::Ok;
        const QString verifyText = !w.verified ? QStringLiteral("not verified")
                                   : e == Exit::Ok ? QStringLiteral("verify ok")
                                                   : QStringLiteral("verify FAILED");
        data(QStringLiteral("wrote %1 into bank %2: %3, %4 programmed, %5")
                 .arg(o_.file, bankText(bank), erasedText(w), plural(w.programmed, "byte", "bytes"), verifyText));
        const Checksums sums = checksumsOf(image);
        data(QStringLiteral("CRC-32    %1").arg(sums.crc32));
        data(QStringLiteral("SHA-256   %1").arg(sums.sha256));
        data(QStringLiteral("checksum  %1").arg(sums.byteSum));
        rec.ok = e == Exit::Ok;
        rec.error = r_.error;
        if (rec.ok && rec.serial) {
            stop = useSerial();
            data(QStringLiteral("serial    %1 (%2 at %3)")
                     .arg(*rec.serial)
                     .arg(o_.serialFormat.name(), hexAddress(*o_.serialAt)));
        }
    } catch (const CliError &err) {
        rec.ok = false;
        rec.error = err.message;
        logBoard(rec, false);
        throw;
    }
    logBoard(rec, true);
    if (!stop.isEmpty())
        throw CliError{Exit::Usage, stop};
    return e;
}

// A production line: write every board that is plugged in, until interrupted.
Exit Runner::repeat(Session &s)
{
    Tally t;
    bool running = false;
    BoardRecord rec;
    try {
        for (;;) {
            s.find(o_.port, -1.0);
            ++t.boards;
            rec = startRecord(s, t.boards);
            running = true;
            const QString failure = writeBoard(s, t.boards, rec);
            running = false;
            rec.ok = failure.isEmpty();
            rec.error = failure;
            QString stop;
            if (rec.ok) {
                stop = useSerial();
                boardOk(t, rec.serial);
            } else {
                boardFailed(t, failure);
            }
            logBoard(rec, true);
            if (!stop.isEmpty())
                throw CliError{Exit::Usage, stop};
            // The operator hears at once that the numbers ran out, not at the next board.
            checkNextSerial("no further board is written");
            info(QStringLiteral("unplug the board and plug in the next one"));
            s.waitForUnplug();
            // Without --port the next board may come on the other port.
            if (locks_ && !o_.port)
                locks_->release(s.port());
        }
    } catch (const CliError &e) {
        if (running) {
            const QString failure = e.exit == Exit::Interrupted ? QStringLiteral("interrupted") : e.message;
            boardFailed(t, failure);
            rec.ok = false;
            rec.error = failure;
            logBoard(rec, false);
        }
        printTally(t);
        throw;
    }
}

// Empty when the board was written (and verified), else why not.
QString Runner::writeBoard(Session &s, int board, BoardRecord &rec)
{
    try {
        const BoardPlan plan = planBoard(s, rec);
        const banks::Bank &bank = plan.bank;
        const std::vector<uint8_t> &image = plan.image;
        WriteOutcome w;
        writeBank(s, bank, image, writeSteps(), w);
        if (w.verified)
            rec.crc32 = buffer::crc32(w.readBack);
        if (w.verified && w.verify.count > 0)
            return QStringLiteral("verify: %1, the first at %2")
                .arg(plural(w.verify.count, "byte differs", "bytes differ"),
                     hexAddress(w.verify.listed.empty() ? 0 : w.verify.listed.front().address));
        info(QStringLiteral("board %1: %2 erased, %3 programmed")
                 .arg(board)
                 .arg(w.chipErased ? QStringLiteral("chip") : plural(w.erased.size(), "sector", "sectors"),
                      plural(w.programmed, "byte", "bytes")));
        return QString();
    } catch (const CliError &e) {
        // Only the end of the line or a library that cannot be called stops it.
        if (e.exit == Exit::Interrupted || e.exit == Exit::NoDriver)
            throw;
        return e.message;
    }
}

void Runner::boardOk(Tally &t, const std::optional<uint64_t> &serial) const
{
    ++t.ok;
    if (!o_.quiet)
        put(env_.out, QStringLiteral("board %1: ok").arg(t.boards) +
                          (serial ? QStringLiteral(" serial %1").arg(*serial) : QString()));
}

void Runner::boardFailed(Tally &t, const QString &failure) const
{
    ++t.failed;
    put(o_.quiet ? env_.err : env_.out, QStringLiteral("board %1: %2").arg(t.boards).arg(failure));
}

void Runner::printTally(const Tally &t) const
{
    if (!o_.quiet)
        put(env_.out,
            QStringLiteral("%1: %2 ok, %3 failed").arg(plural(t.boards, "board", "boards")).arg(t.ok).arg(t.failed));
}

// The bank and, around it, the whole sectors a write touches.
struct Region {
    uint32_t base;   // where the first touched sector starts, else the bank
    uint32_t start;  // the bank
    uint32_t end;
    uint32_t last;   // where the last touched sector ends, else the bank's end
};

Region regionOf(const banks::Bank &bank, const std::vector<Sector> &sectors)
{
    const auto start = uint32_t(bank.start);
    const uint32_t end = start + uint32_t(bank.length);
    return {sectors.empty() ? start : std::min(start, sectors.front().start), start, end,
            sectors.empty() ? end : std::max(end, sectors.back().end)};
}

// The sectors the write touches; none for a chip erase of the whole chip, which needs no layout.
std::vector<Sector> sectorsToWrite(const Session &s, const banks::Bank &bank, WriteMode mode)
{
    if (mode == WriteMode::Full && isWholeChip(bank))
        return {};
    if (!s.chip)
        throw CliError{Exit::Failure,
                       QStringLiteral("chip %1 is unknown: its sector layout is needed for bank %2; add it to "
                                      "Zelno.ini, or write the 1M bank with --full (chip erase)")
                           .arg(hexId(s.chipId), QLatin1String(bank.name))};
    const QString problem = layoutProblem(s.layout);
    if (!problem.isEmpty())
        throw CliError{Exit::Failure, QStringLiteral("chip %1: %2").arg(hexId(s.chipId), problem)};
    return sectorsOverlapping(s.layout, uint32_t(bank.start), uint32_t(bank.length));
}

// What the chip holds where the plan needs to know it: the whole range for a
// comparison, only the outside parts of straddling sectors for a full write.
std::vector<uint8_t> readCurrent(Session &s, WriteMode mode, const Region &r)
{
    if (mode == WriteMode::Smart)
        return s.read(r.base, r.last - r.base, QStringLiteral("read"));
    std::vector<uint8_t> current(r.last - r.base, 0xFF);
    if (r.base < r.start) {
        const auto below = s.read(r.base, r.start - r.base, QStringLiteral("read outside the bank"));
        std::copy(below.begin(), below.end(), current.begin());
    }
    if (r.last > r.end) {
        const auto above = s.read(r.end, r.last - r.end, QStringLiteral("read outside the bank"));
        std::copy(above.begin(), above.end(), current.begin() + (r.end - r.base));
    }
    return current;
}

void announcePlan(const Session &s, const WritePlan &plan)
{
    if (!s.message)
        return;
    if (plan.empty())
        s.message(QStringLiteral("the bank already holds the image: nothing to erase or program"));
    else
        s.message(QStringLiteral("%1, %2 to program")
                      .arg(plan.chipErase ? QStringLiteral("chip erase")
                                          : plural(plan.erase.size(), "sector", "sectors") + QStringLiteral(" to erase"),
                           plural(plan.programBytes, "byte", "bytes")));
}

void checkBlankAfterErase(Session &s, uint32_t start, uint32_t length)
{
    const Comparison c = s.compare(start, {}, length, 1, QStringLiteral("blank check"));
    if (c.count > 0)
        throw CliError{Exit::Failure, QStringLiteral("the bank is not blank after the erase: %1 reads %2")
                                          .arg(hexAddress(c.listed.front().address), hexByte(c.listed.front().actual))};
}

// Erase, blank check, program and verify, as far as the plan and the steps ask for them.
void carryOut(Session &s, const WritePlan &plan, const banks::Bank &bank, std::span<const uint8_t> target,
              const WriteSteps &steps, WriteOutcome &out)
{
    const auto start = uint32_t(bank.start);
    const auto length = uint32_t(bank.length);
    if (plan.chipErase) {
        s.eraseChip();
        out.chipErased = true;
    }
    for (const uint32_t sector : plan.erase) {
        s.eraseSector(sector);
        out.erased.push_back(sector);
    }
    if (steps.blankCheck)
        checkBlankAfterErase(s, start, length);
    if (!plan.program.empty())
        s.program(plan, out.programmed);
    if (steps.verify) {
        out.verify = s.compare(start, target, length, steps.maxDiffs, QStringLiteral("verify"), &out.readBack);
        out.verified = true;
    }
}

} // namespace

void writeBank(Session &s, const banks::Bank &bank, std::span<const uint8_t> target, const WriteSteps &steps,
               WriteOutcome &out)
{
    const std::vector<Sector> sectors = sectorsToWrite(s, bank, steps.mode);
    const Region region = regionOf(bank, sectors);
    const std::vector<uint8_t> current = readCurrent(s, steps.mode, region);
    std::vector<uint8_t> wanted = current;
    std::copy(target.begin(), target.end(), wanted.begin() + (region.start - region.base));
    const WritePlan plan =
        planWrite(steps.mode, region.base, current, wanted, sectors, region.start, uint32_t(bank.length));
    out.plannedBytes = plan.programBytes;
    announcePlan(s, plan);
    carryOut(s, plan, bank, target, steps, out);
}

int runCommandLine(const QStringList &args, Environment &env)
{
    const Parsed parsed = parseArguments(args);
    switch (parsed.kind) {
    case Parsed::Kind::Help:
        put(env.out, helpText(QDir::toNativeSeparators(env.programFolder)).trimmed());
        return 0;
    case Parsed::Kind::Version:
        put(env.out, QStringLiteral("zelno ") + QLatin1String(ZELNO_VERSION));
        return 0;
    case Parsed::Kind::Error:
        put(env.err, QStringLiteral("zelno: ") + parsed.error);
        put(env.err, QStringLiteral("Try 'zelno --help' for more information."));
        if (parsed.json) {
            Result r;
            r.error = parsed.error;
            putJson(env.out, r);
        }
        return int(Exit::Usage);
    case Parsed::Kind::Run:
        break;
    }
    Runner runner(parsed.options, env);
    return runner.exec();
}

} // namespace zelno::cli
