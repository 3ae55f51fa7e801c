// Production jobs: made by job create, read back with their paths from the job's folder,
// run by write --job with and without --repeat, a station's range that ends the line,
// and every job that must be refused before the board library is loaded.
#include "CliRig.h"
#include "line/Job.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A rig with a 256K image (its last 16 bytes blank for the number) and a job for it in a
// folder of its own.
struct JobRig {
    Rig r;
    std::vector<uint8_t> image = randomBytes(0x40000, 34);
    QString job = r.path(QStringLiteral("jobs/line.zjob"));

    JobRig()
    {
        std::fill(image.end() - 16, image.end(), 0xFF);
        r.writeFile(QStringLiteral("fw.bin"), asBytes(image));
        QDir(r.dir.path()).mkpath(QStringLiteral("jobs"));
    }
    CliRun create(const QStringList &options) const
    {
        return r.run(words({"job", "create", "jobs/line.zjob", "--image", "fw.bin"}) + options);
    }
};

TEST(Job, CreatedJobRunsAStationsRangeToItsEnd)
{
    JobRig j;
    const CliRun made = j.create(words({"--bank", "256K-1", "--serial-at", "0x3FFF0", "--serial-file", "serial.txt",
                                        "--serial", "1000", "--serial-last", "1002", "--log", "boards.jsonl"}));
    ASSERT_EQ(made.exit, 0) << made.err.toStdString();
    // Paths as seen from the job's folder: the job may move with its files.
    const QString text = readText(j.job);
    EXPECT_TRUE(text.contains(QStringLiteral("image = ../fw.bin\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("serial-file = ../serial.txt\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("serial-last = 1002\n")));
    EXPECT_EQ(j.create({}).exit, 2) << "an existing job is not written over";

    // Three boards: the third uses the last number, and the line ends there, exit 2.
    j.r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:2"));
    const CliRun run = j.r.run(words({"write", "--job", "jobs/line.zjob", "--repeat"}));
    EXPECT_EQ(run.exit, 2) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("board 1: ok serial 1000\nboard 2: ok serial 1001\nboard 3: ok serial 1002\n"
                                      "3 boards: 3 ok, 0 failed\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("end at 1002 (serial-last), the next would be 1003: no further board")))
        << run.err.toStdString();
    EXPECT_EQ(readText(j.r.path(QStringLiteral("serial.txt"))), QStringLiteral("1003\n"));
    const QStringList lines = readText(j.r.path(QStringLiteral("boards.jsonl"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject last = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    EXPECT_EQ(last[QStringLiteral("serial")].toInt(), 1002);
    EXPECT_EQ(last[QStringLiteral("image")].toString(), QDir::cleanPath(j.r.path(QStringLiteral("fw.bin"))));
    std::vector<uint8_t> expected = j.image;
    expected[0x3FFF0] = 0xEA, expected[0x3FFF1] = 0x03, expected[0x3FFF2] = 0, expected[0x3FFF3] = 0;
    const std::vector<uint8_t> chip = j.r.chip();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip.begin())) << "the third board holds 1002";

    // The range is used up: refused before the first board, and the serial file keeps its number.
    const CliRun again = j.r.run(words({"write", "--job", "jobs/line.zjob"}));
    EXPECT_EQ(again.exit, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("nothing was written"))) << again.err.toStdString();
    EXPECT_EQ(readText(j.r.path(QStringLiteral("serial.txt"))), QStringLiteral("1003\n"));
}

TEST(Job, SingleWriteKeepsTheFirstNumberForTheFirstRunOnly)
{
    JobRig j;
    ASSERT_EQ(j.create(words({"--bank", "256K-1", "--serial-at", "0x3FFF0", "--serial-file", "serial.txt", "--serial",
                              "7"}))
                  .exit,
              0);
    for (const char *next : {"8\n", "9\n"}) {
        const CliRun run = j.r.run(words({"write", "--job", "jobs/line.zjob"}));
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        EXPECT_EQ(readText(j.r.path(QStringLiteral("serial.txt"))), QString::fromLatin1(next));
    }
}

// A flag the reader takes in any case is one the write runs with, as the window's line does.
TEST(Job, FlagsInAnyCaseReachTheWrite)
{
    JobRig j;
    ASSERT_EQ(j.create(words({"--bank", "256K-1"})).exit, 0);
    const QString good = readText(j.job);
    j.r.writeFile(QStringLiteral("jobs/line.zjob"), (good + QStringLiteral("full = True\nno-verify = YES\n")).toUtf8());
    const CliRun run = j.r.run(words({"write", "--job", "jobs/line.zjob"}));
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("(full)"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("not verified"))) << run.out.toStdString();
}

// Each refused with exit 2 before the board library is loaded (no board call counted).
TEST(Job, BadJobsAreRefusedBeforeAnyBoardCall)
{
    JobRig j;
    ASSERT_EQ(j.create(words({"--bank", "256K-1"})).exit, 0);
    const QString good = readText(j.job);
    const QString sha = good.section(QStringLiteral("image-sha256 = "), 1).section(QLatin1Char('\n'), 0, 0);
    ASSERT_EQ(sha.size(), 64);
    j.r.set("ZELNO_SIM_STATS", j.r.statsPath());

    struct Case {
        const char *what;
        QString job;                 // the job's text; empty: the good one
        QStringList extra;           // beside --job
        std::vector<uint8_t> image;  // written to fw.bin first when not empty
        QString expected;
    };
    std::vector<uint8_t> changed = j.image;
    changed[100] ^= 1;
    const QString head = QStringLiteral("image = ../fw.bin\nimage-sha256 = %1\n").arg(sha);
    const Case cases[] = {
        {"changed image", {}, {}, changed, QStringLiteral("has changed (SHA-256 ")},
        {"both hashes named", {}, {}, changed, sha},
        {"unknown key", head + QStringLiteral("bank = 256K-1\nspeed = 3\n"), {}, {}, QStringLiteral("line.zjob:4: unknown key 'speed'")},
        {"key twice", head + QStringLiteral("bank = 256K-1\nbank = 1M\n"), {}, {},
         QStringLiteral("line.zjob:4: bank is given twice (first on line 3)")},
        {"bad value", head + QStringLiteral("serial-at = 0x123456\n"), {}, {}, QStringLiteral("line.zjob:3: serial-at takes")},
        {"no key", head + QStringLiteral("just words\n"), {}, {}, QStringLiteral("line.zjob:3: not a line of a job")},
        {"no hash", QStringLiteral("image = ../fw.bin\n"), {}, {}, QStringLiteral("no image-sha256")},
        {"serial without its file", head + QStringLiteral("serial-at = 0x3FFF0\n"), {}, {},
         QStringLiteral("line.zjob:3: serial-at needs serial-file")},
        {"missing image", QStringLiteral("image = gone.bin\nimage-sha256 = %1\n").arg(sha), {}, {},
         QStringLiteral("gone.bin is not a file")},
        {"option the job sets", {}, words({"--bank", "1M"}), {}, QStringLiteral("--bank is set by the job")},
        {"file beside the job", {}, words({"fw.bin"}), {}, QStringLiteral("the image is set by the job")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(j.r.statsPath());
        j.r.writeFile(QStringLiteral("jobs/line.zjob"), (c.job.isEmpty() ? good : c.job).toUtf8());
        j.r.writeFile(QStringLiteral("fw.bin"), asBytes(c.image.empty() ? j.image : c.image));
        const CliRun run = j.r.run(words({"write", "--job", "jobs/line.zjob"}) + c.extra);
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(c.expected)) << run.err.toStdString();
        EXPECT_TRUE(j.r.stats().empty()) << "the board library was not even loaded";
    }
}

TEST(Job, CreateRefusesWhatNoJobCanHold)
{
    JobRig j;
    const struct {
        QStringList args;
        const char *expected;
    } cases[] = {
        {words({"job", "create", "jobs/a.zjob"}), "job create needs --image IMAGE"},
        {words({"job", "jobs/a.zjob", "--image", "fw.bin"}), "job needs create"},
        {words({"job", "create", "jobs/a.zjob", "--image", "fw.bin", "--repeat"}), "--repeat cannot be kept in a job"},
        {words({"job", "create", "jobs/a.zjob", "--image", "gone.bin"}), "gone.bin"},
        {words({"job", "create", "jobs/a.zjob", "--image", "fw.bin", "--serial-at", "0x3FFF0"}),
         "--serial-at needs --serial-file"},
        {words({"job", "create", "jobs/a.zjob", "--image", "fw.bin", "--serial-at", "0x3FFF0", "--serial-file", "s.txt",
                "--serial", "9", "--serial-last", "8"}),
         "--serial-last 8 lies below the first number 9"},
        {words({"write", "fw.bin", "--image", "fw.bin"}), "--image applies to job create only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = j.r.run(c.args);
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.expected))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(j.r.path(QStringLiteral("jobs/a.zjob"))));
    }
}

// The reader on its own: what a job may say, and a value kept as the front ends need it.
TEST(Job, ReaderTakesValuesAndPathsFromTheJobsFolder)
{
    zelno::line::Job job;
    const QByteArray text = "# made by hand\n"
                            "image = sub/fw.hex\n"
                            "image-sha256 = " + QByteArray(64, 'A') + "\n"
                            "  port =  278 \n"
                            "full = yes\n"
                            "no-verify = false\n"
                            "serial-at = 7fff0\n"
                            "serial-format = ascii:6\n"
                            "serial-file = /abs/serial.txt\n"
                            "serial-last = 0x10\n";
    // The job's folder as a job file's own would be: with its drive on Windows, where a path
    // without one has no absolute form.
    const QString jobs = QDir::rootPath() + QStringLiteral("jobs");
    const QStringList problems = zelno::line::parseJob(text, QStringLiteral("j.zjob"), jobs, job);
    ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // As the platform makes them absolute (a drive on Windows).
    const QDir folder(jobs);
    EXPECT_EQ(job.line.image, QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("sub/fw.hex"))));
    EXPECT_EQ(job.line.serialFile, QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("/abs/serial.txt"))));
    EXPECT_EQ(job.imageSha256, QString(64, QLatin1Char('a')));
    EXPECT_EQ(job.port, 0x278);
    EXPECT_TRUE(job.full);
    EXPECT_FALSE(job.noVerify);
    EXPECT_EQ(job.line.serialAt, 0x7FFF0u);
    EXPECT_EQ(job.line.serialFormat.name(), QStringLiteral("ascii:6"));
    EXPECT_EQ(job.line.serialLast, 16u);
    EXPECT_EQ(job.entry(QStringLiteral("port"))->line, 4);

    // A name that begins with ':' is a file of the job's folder, not one of Qt's resources.
    zelno::line::Job colon;
    const QStringList taken = zelno::line::parseJob("image = :w.bin\nimage-sha256 = " + QByteArray(64, 'a') + "\n",
                                                    QStringLiteral("j.zjob"), jobs, colon);
    ASSERT_TRUE(taken.isEmpty()) << taken.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(colon.line.image, QDir::cleanPath(jobs + QStringLiteral("/:w.bin")));

    const QStringList bad = zelno::line::parseJob("image = a.bin\nimage-sha256 = " + QByteArray(64, '0') +
                                                      "\nfull = maybe\nport = 0x3BC\n",
                                                  QStringLiteral("j.zjob"), jobs, job);
    EXPECT_EQ(bad, QStringList({QStringLiteral("j.zjob:3: full takes true or false, not 'maybe'"),
                                QStringLiteral("j.zjob:4: port takes 0x378 or 0x278, not '0x3BC'")}));
}

} // namespace
