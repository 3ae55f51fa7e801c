/*
 * Turns the text of a job into a Job and reports what is wrong with it by line. readJob loads the
 * file and passes its folder to parseJob, which splits each line, lets take convert the value and,
 * once no line has failed, lets checkTogether compare the keys with one another. Accepted keys are
 * kept in Job::entries, which serves to find duplicates, line numbers and missing keys. The image
 * is not opened while parsing: checkJobImage compares its hash in a separate call, and jobLine
 * gives the settings for a run.
 */
#include "line/Job.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "buffer/ImageFormats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zelno::line {

namespace {

// A file bigger than this is no job: it is not read whole.
constexpr qint64 kMaxJobBytes = 64 * 1024;

// A job's path, taken from the job's folder unless it is absolute. A leading ':' is part of
// a file's name here, not one of Qt's resource paths (which count as absolute).
QString pathInFolder(const QString &folder, const QString &value)
{
    // With the folder /jobs, ":a.hex" becomes "./:a.hex" and ends as /jobs/:a.hex; without the
    // prefix Qt would take it as absolute and leave the folder out.
    const QString named = value.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + value : value;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(named));
}

bool isSha256(const QString &v)
{
    // The test below 128 has to come before the cast to char: U+0130 cut to eight bits is 0x30,
    // the digit 0, and would pass as hex.
    return v.size() == 64 && std::all_of(v.begin(), v.end(), [](QChar c) {
               return c.unicode() < 128 && buffer::hexValue(char(c.unicode())) >= 0;
           });
}

// The value taken into the job; empty, or why it is not one.
QString take(Job &job, const QString &key, const QString &v)
{
    LineSettings &l = job.line;
    if (isJobFlagKey(key)) {
        const std::optional<bool> f = jobFlagValue(v);
        if (!f)
            return QStringLiteral("takes true or false");
        // The last arm has no test of its own: it stands for serial-over-data because isJobFlagKey
        // lets four keys in. A fifth flag key needs its own arm, or it would set serialOverData.
        bool *target = key == QLatin1String("full")            ? &job.full
                       : key == QLatin1String("no-verify")     ? &job.noVerify
                       : key == QLatin1String("compat")        ? &job.compat
                                                               : &l.serialOverData;
        *target = *f;
        return QString();
    }
    if (v.isEmpty())
        return QStringLiteral("needs a value");
    if (key == QLatin1String("image")) {
        l.image = v;
    } else if (key == QLatin1String("image-sha256")) {
        if (!isSha256(v))
            return QStringLiteral("takes the 64 hex digits of a SHA-256");
        // Lower case matches what fileSha256 returns; checkJobImage compares the two strings
        // exactly.
        job.imageSha256 = v.toLower();
    } else if (key == QLatin1String("bank")) {
        job.bank = banks::bankNamed(v);
        if (!job.bank)
            return QStringLiteral("takes 1M, 512K-1, 512K-2, 256K-1, 256K-2, 256K-3 or 256K-4");
    } else if (key == QLatin1String("port")) {
        job.port = portNamed(v);
        if (!job.port)
            return QStringLiteral("takes 0x378 or 0x278");
    } else if (key == QLatin1String("max-diffs")) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 0)
            return QStringLiteral("takes a whole number from 0 on");
        job.maxDiffs = n;
    } else if (key == QLatin1String("serial-at")) {
        l.serialAt = parseSerialAddress(v);
        if (!l.serialAt)
            return QStringLiteral("takes a chip address from %1 to %2").arg(hexAddress(0), hexAddress(banks::kChipSize - 1));
    } else if (key == QLatin1String("serial-format")) {
        const std::optional<SerialFormat> f = serialFormatNamed(v);
        if (!f)
            return QStringLiteral("takes u32le, u32be, u16le, u16be or ascii:N (N from 1 to 20)");
        l.serialFormat = *f;
    } else if (key == QLatin1String("serial") || key == QLatin1String("serial-last")) {
        const std::optional<uint64_t> n = parseSerialNumber(v);
        if (!n)
            return QStringLiteral("takes a whole number (decimal, or hex after 0x) below 2^64");
        (key == QLatin1String("serial") ? l.serial : l.serialLast) = n;
    } else if (key == QLatin1String("serial-file")) {
        l.serialFile = v;
    } else if (key == QLatin1String("log")) {
        l.log = v;
    }
    // A key that matched no branch also ends here, as accepted. A key added to jobKeys() needs a
    // branch above, or its value is listed in the entries without changing a setting.
    return QString();
}

// What the keys say together: a serial number needs its place and its file, and fits.
void checkTogether(const Job &job, const QString &where, QStringList &problems)
{
    const LineSettings &l = job.line;
    // Dereferences the entry unchecked, so it may be asked only for keys the file holds; a setting
    // that has a value proves that for its key.
    const auto lineOf = [&](const char *key) { return job.entry(QLatin1String(key))->line; };
    const auto problem = [&](int line, const QString &text) {
        problems << (line ? QStringLiteral("%1:%2: %3").arg(where).arg(line).arg(text)
                          : QStringLiteral("%1: %2").arg(where, text));
    };
    if (!job.entry(QStringLiteral("image")))
        problem(0, QStringLiteral("no image: the job needs image = FILE"));
    if (!job.entry(QStringLiteral("image-sha256")))
        problem(0, QStringLiteral("no image-sha256: the job needs the image's hash (zelno job create writes it)"));
    if (!l.serialAt) {
        // Presence counts, not the value: even "serial-over-data = false" is a problem without
        // serial-at. The return below keeps the later checks from reading an empty serialAt.
        for (const char *key : {"serial-file", "serial", "serial-format", "serial-over-data", "serial-last"})
            if (job.entry(QLatin1String(key)))
                problem(lineOf(key), QStringLiteral("%1 needs serial-at, the address of the serial number")
                                         .arg(QLatin1String(key)));
        return;
    }
    if (l.serialFile.isEmpty())
        problem(lineOf("serial-at"), QStringLiteral("serial-at needs serial-file, the file that holds the next number"));
    // Without a bank in the job the first entry of kBanks stands in. The bank found on the board
    // can differ, so applySerial checks the place again.
    const QString outside = serialOutsideBank(*l.serialAt, l.serialFormat, job.bank ? *job.bank : banks::kBanks[0]);
    if (!outside.isEmpty())
        problem(lineOf("serial-at"), outside);
    if (l.serialLast && !l.serialFormat.fits(*l.serialLast))
        problem(lineOf("serial-last"), serialDoesNotFit(*l.serialLast, l.serialFormat));
    if (l.serialLast && l.serial && *l.serialLast < *l.serial)
        problem(lineOf("serial-last"), QStringLiteral("serial-last %1 lies below the first number %2")
                                           .arg(*l.serialLast)
                                           .arg(*l.serial));
}

} // namespace

std::optional<int32_t> portNamed(const QString &text)
{
    // The text is read as hex with or without the prefix: "378" and "0x378" are the same port,
    // while "888", the decimal form of 0x378, is read as 0x888 and refused.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const int value = t.toInt(&ok, 16);
    if (ok && std::find(board::kPorts.begin(), board::kPorts.end(), value) != board::kPorts.end())
        return value;
    return std::nullopt;
}

std::optional<bool> jobFlagValue(const QString &v)
{
    const QString t = v.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no"))
        return false;
    return std::nullopt;
}

const JobEntry *Job::entry(const QString &key) const
{
    for (const JobEntry &e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

QString Job::serialScheme() const
{
    if (!line.serialAt)
        return QStringLiteral("none");
    QString s = QStringLiteral("%1 at %2, next from %3").arg(line.serialFormat.name(), hexAddress(*line.serialAt),
                                                            QDir::toNativeSeparators(line.serialFile));
    if (line.serial)
        s += QStringLiteral(", first %1").arg(*line.serial);
    if (line.serialLast)
        s += QStringLiteral(", last %1").arg(*line.serialLast);
    return s;
}

LineSettings jobLine(const Job &job)
{
    LineSettings l = job.line;
    // prepareSerial refuses a first number once the serial file exists. With serial = 1000 the
    // first run creates the file; for later runs the number is dropped here, so the same job can
    // run again.
    if (l.serialAt && QFileInfo::exists(l.serialFile))
        l.serial.reset();
    return l;
}

const QStringList &jobKeys()
{
    static const QStringList keys = {
        QStringLiteral("image"),         QStringLiteral("image-sha256"),     QStringLiteral("bank"),
        QStringLiteral("port"),          QStringLiteral("full"),             QStringLiteral("no-verify"),
        QStringLiteral("compat"),        QStringLiteral("max-diffs"),        QStringLiteral("serial-at"),
        QStringLiteral("serial-format"), QStringLiteral("serial-over-data"), QStringLiteral("serial-file"),
        QStringLiteral("serial"),        QStringLiteral("serial-last"),      QStringLiteral("log"),
    };
    return keys;
}

bool isJobPathKey(const QString &key)
{
    return key == QLatin1String("image") || key == QLatin1String("serial-file") || key == QLatin1String("log");
}

bool isJobFlagKey(const QString &key)
{
    return key == QLatin1String("full") || key == QLatin1String("no-verify") || key == QLatin1String("compat") ||
           key == QLatin1String("serial-over-data");
}

QStringList parseJob(const QByteArray &text, const QString &path, const QString &folder, Job &job)
{
    // Starts from an empty Job, and a line that fails leaves the values of the others in place:
    // job is usable only when the returned list is empty.
    job = Job{};
    job.path = path;
    QStringList problems;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        // Trimming also removes the carriage return of Windows line ends. A '#' counts only at the
        // start, so in "log = a#1.jsonl" it stays in the name.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto problem = [&](const QString &t) { problems << QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(t); };
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers -1, no '=' at all, and 0, a line without a key. The first '=' splits, so a value
        // can contain more of them.
        if (eq <= 0) {
            problem(QStringLiteral("not a line of a job (key = value)"));
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (!jobKeys().contains(key)) {
            problem(QStringLiteral("unknown key '%1'").arg(key));
            continue;
        }
        if (const JobEntry *first = job.entry(key)) {
            problem(QStringLiteral("%1 is given twice (first on line %2)").arg(key).arg(first->line));
            continue;
        }
        // An empty path stays empty so that take can refuse it; joined to the folder it would
        // become the folder's own path and pass as a value.
        if (isJobPathKey(key) && !value.isEmpty())
            value = pathInFolder(folder, value);
        if (const QString why = take(job, key, value); !why.isEmpty()) {
            problem(QStringLiteral("%1 %2, not '%3'").arg(key, why, line.mid(eq + 1).trimmed()));
            continue;
        }
        job.entries.push_back({key, value, lineNo});
    }
    // A refused key is not in the entries. Checked in spite of that, a bad image-sha256 would be
    // reported a second time as missing.
    if (problems.isEmpty())
        checkTogether(job, path, problems);
    return problems;
}

QStringList readJob(const QString &path, Job &job)
{
    QFile f(path);
    const QFileInfo info(path);
    if (!info.isFile())
        return {QStringLiteral("the job %1 is not a file").arg(path)};
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read the job %1: %2").arg(path, f.errorString())};
    // One byte past the limit is enough to tell: 65536 bytes pass, 65537 are refused, and a huge
    // file is not loaded.
    const QByteArray text = f.read(kMaxJobBytes + 1);
    if (text.size() > kMaxJobBytes)
        return {QStringLiteral("the job %1 is larger than %2 KiB: not a job").arg(path).arg(kMaxJobBytes / 1024)};
    return parseJob(text, path, info.absolutePath(), job);
}

QString fileSha256(const QString &path, QString &why)
{
    QFile f(path);
    if (!QFileInfo(path).isFile()) {
        why = QStringLiteral("%1 is not a file").arg(path);
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) {
        why = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString checkJobImage(const Job &job)
{
    QString why;
    const QString image = QDir::toNativeSeparators(job.line.image);
    const QString actual = fileSha256(job.line.image, why);
    if (actual.isEmpty())
        return QStringLiteral("the job %1 cannot be run: its image %2").arg(job.path, why);
    if (actual != job.imageSha256)
        return QStringLiteral("the job %1 is refused: its image %2 has changed (SHA-256 %3, the job's image-sha256 %4)")
            .arg(job.path, image, actual, job.imageSha256);
    return QString();
}

QByteArray jobText(const std::vector<JobEntry> &entries)
{
    // Values go out without escaping. parseJob trims them and splits at line breaks, so a value
    // with a line break or outer blanks would not read back the same.
    QByteArray out = "# Zelno Flasher production job\n";
    for (const JobEntry &e : entries)
        out += (e.key + QStringLiteral(" = ") + e.value).toUtf8() + '\n';
    return out;
}

} // namespace zelno::line
