// zelno on a production line and under the operator's hands: --repeat over boards that
// are unplugged and plugged in, Ctrl-C in the middle of a write, the progress bar.
#include "CliRig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace clitest;

namespace {

TEST(Production, RepeatWritesEveryBoardUntilInterrupted)
{
    Rig r;
    // After each run the board goes away and a fresh, erased one comes: once.
    r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:1"));
    const std::vector<uint8_t> image = randomBytes(0x40000, 50);
    r.writeFile(QStringLiteral("bank.bin"), asBytes(image));

    QProcess p;
    r.start(p, {QStringLiteral("write"), QStringLiteral("bank.bin"), QStringLiteral("--bank"), QStringLiteral("256K-1"),
                QStringLiteral("--repeat"), QStringLiteral("--port"), QStringLiteral("0x378")});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardOutput, QStringLiteral("board 2: ok"), out, 40000))
        << out.toStdString() << outputText(p.readAllStandardError()).toStdString();
    interrupt(p);
    ASSERT_TRUE(p.waitForFinished(10000));
    out += outputText(p.readAllStandardOutput());

    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_EQ(out, QStringLiteral("board 1: ok\nboard 2: ok\n2 boards: 2 ok, 0 failed\n"));
    auto stats = r.stats();
    EXPECT_EQ(stats[QStringLiteral("boards")], QStringLiteral("2"));
    const auto perBoard = std::count_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(stats[QStringLiteral("programmed_bytes")], QString::number(2 * perBoard)) << "both boards programmed";
    const std::vector<uint8_t> chip = r.chip();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "the second board holds the image";
    EXPECT_EQ(stats[QStringLiteral("access_at_shutdown")], QStringLiteral("0"));
}

// At the datasheet's speed a 1 MB write takes seconds: Ctrl-C lands in the programming.
TEST(Production, InterruptLeavesBypassAndAccessOffAndShutsDown)
{
    Rig r;
    r.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("1"));
    const std::vector<uint8_t> image = randomBytes(0x100000, 60);
    r.writeFile(QStringLiteral("image.bin"), asBytes(image));

    QProcess p;
    r.start(p, {QStringLiteral("write"), QStringLiteral("image.bin")});
    ASSERT_TRUE(p.waitForStarted());
    QString err;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardError, QStringLiteral("to program"), err, 20000)) << err.toStdString();
    QThread::msleep(500);
    QElapsedTimer t;
    t.start();
    interrupt(p);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_LT(t.elapsed(), 2000) << "the current chunk finishes, not the whole write";
    EXPECT_EQ(p.exitCode(), 130);
    err += outputText(p.readAllStandardError());
    EXPECT_TRUE(err.endsWith(QLatin1String("zelno: interrupted\n"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("zelno: the bank 1M (0x00000..0xFFFFF) is partly written and must be written "
                                           "again\n")))
        << err.toStdString();
    EXPECT_FALSE(outputText(p.readAllStandardOutput()).contains(QLatin1String("wrote")));

    auto stats = r.stats();
    ASSERT_FALSE(stats.empty()) << "ShutdownZelno was called";
    EXPECT_EQ(stats[QStringLiteral("bypass_at_shutdown")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("access_at_shutdown")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("busy_at_shutdown")], QStringLiteral("0"));
    const long programmed = stats[QStringLiteral("programmed_bytes")].toLong();
    EXPECT_GT(programmed, 0);
    EXPECT_LT(programmed, 1000000);
}

// Ctrl-C in the middle of a line's write: the board's bank is told partly written once,
// as that board's, and the line ends with its tally.
TEST(Production, InterruptedLineTellsThePartlyWrittenBankOnce)
{
    Rig r;
    r.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("1"));
    r.writeFile(QStringLiteral("image.bin"), asBytes(randomBytes(0x100000, 61)));

    QProcess p;
    r.start(p, {QStringLiteral("write"), QStringLiteral("image.bin"), QStringLiteral("--repeat"), QStringLiteral("--port"),
                QStringLiteral("0x378")});
    ASSERT_TRUE(p.waitForStarted());
    QString err;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardError, QStringLiteral("to program"), err, 20000)) << err.toStdString();
    QThread::msleep(500);
    interrupt(p);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 130);
    err += outputText(p.readAllStandardError());
    EXPECT_EQ(err.count(QLatin1String("partly written")), 1) << err.toStdString();
    EXPECT_TRUE(err.endsWith(QLatin1String("zelno: board 1: the bank 1M (0x00000..0xFFFFF) is partly written and must be "
                                           "written again\n")))
        << err.toStdString();
    EXPECT_EQ(outputText(p.readAllStandardOutput()), QStringLiteral("board 1: interrupted\n1 board: 0 ok, 1 failed\n"));
}

// A board whose verify fails (a bit stuck at 0 where the image wants a 1: the erase
// cannot raise it) is reported with its real first difference, on the line and in the
// log, also when --max-diffs 0 lists no address.
TEST(Production, FailedVerifyNamesTheFirstDifference)
{
    Rig r;
    r.set("ZELNO_SIM_STUCK", QStringLiteral("41234:01,45678:80"));
    r.writeFile(QStringLiteral("bank.bin"), QByteArray(0x40000, '\xFF'));
    const QString first = QStringLiteral("2 bytes differ, the first at 0x41234");

    const CliRun one = r.run(split("write bank.bin --bank 256K-2 --max-diffs 0"));
    EXPECT_EQ(one.exit, 1);
    EXPECT_TRUE(one.err.contains(QStringLiteral("verify after write: ") + first)) << one.err.toStdString();

    QString out;
    ASSERT_TRUE(runUntilThenInterrupt(
        r, split("write bank.bin --bank 256K-2 --repeat --port 0x378 --max-diffs 0 --log boards.jsonl"),
        QStringLiteral("board 1: "), out))
        << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("board 1: verify: ") + first + QStringLiteral("\n1 board: 0 ok, 1 failed\n"));
    QFile log(r.path(QStringLiteral("boards.jsonl")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QJsonObject rec = QJsonDocument::fromJson(log.readLine()).object();
    EXPECT_EQ(rec.value(QStringLiteral("error")).toString(), QStringLiteral("verify: ") + first);
}

TEST(Production, ProgressBarOnlyOnATerminal)
{
    Rig r;
    const CliRun piped = r.run({QStringLiteral("read"), QStringLiteral("out.bin")});
    ASSERT_EQ(piped.exit, 0);
    EXPECT_FALSE(piped.err.contains(QLatin1Char('%'))) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains(QLatin1Char('\r')));

    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no 'script' to give zelno a terminal";
    // script runs the command on a pseudo-terminal and copies what it shows.
    QProcess p;
    p.setProcessEnvironment(r.env);
    p.setWorkingDirectory(r.dir.path());
    p.start(script, {QStringLiteral("-qec"), r.program + QStringLiteral(" read tty.bin"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString shown = outputText(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("read ["))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1Char('%')));

    // --quiet and --json draw nothing, terminal or not.
    p.start(script, {QStringLiteral("-qec"), r.program + QStringLiteral(" read tty.bin --quiet"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_FALSE(outputText(p.readAllStandardOutput()).contains(QLatin1Char('%')));
}

} // namespace
