// The trace of the board library calls: one line per call, the calls that read a
// differing byte, the last calls after an interruption or a lost board, and the bound
// on its size.
#include "CliRig.h"

#include "board/Trace.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

QStringList traceLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every line is a call or a "-- ... --" note; the calls' times never go back.
void expectWellFormed(const QStringList &lines)
{
    static const QRegularExpression call(QStringLiteral("^(\\d+\\.\\d{6}) [A-Za-z]+\\(.*\\) = -?\\d+$"));
    double last = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("-- ")) && line.endsWith(QLatin1String(" --")))
            continue;
        const QRegularExpressionMatch m = call.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const double t = m.captured(1).toDouble();
        EXPECT_GE(t, last) << line.toStdString();
        last = t;
    }
}

TEST(Trace, OneLinePerCallFromTheDriverToTheShutDown)
{
    Rig r;
    const QString path = r.path(QStringLiteral("trace.txt"));
    const CliRun run = r.run({QStringLiteral("--trace"), path, QStringLiteral("probe")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QStringList lines = traceLines(path);
    expectWellFormed(lines);
    ASSERT_GT(lines.size(), 20);
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("InstallZelnoDriver\\(\".*Zelno.sys\", 0\\) = 1$"))))
        << lines[1].toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral(" GetDrvVer() = 220")).size() == 1);
    EXPECT_FALSE(lines.filter(QStringLiteral(" GetConfig(0x378, &0x08, 0) = 1")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral(" SetAdr(0x378, 0x00002, 0) = 1")).size() >= 1);
    EXPECT_TRUE(lines.filter(QStringLiteral(" GetDat(0x378, &0x5B, 0) = 1")).size() >= 1);
    EXPECT_TRUE(lines.last().endsWith(QLatin1String(" ShutdownZelno() = 1"))) << lines.last().toStdString();

    // The same from the environment; a file that cannot be written stops before the board.
    Rig e;
    e.set("ZELNO_TRACE", e.path(QStringLiteral("env.txt")));
    ASSERT_EQ(e.run({QStringLiteral("probe")}).exit, 0);
    EXPECT_TRUE(traceLines(e.path(QStringLiteral("env.txt"))).last().endsWith(QLatin1String("ShutdownZelno() = 1")));
    Rig bad;
    const CliRun refused = bad.run({QStringLiteral("--trace"), bad.path(QStringLiteral("no/such/folder/t.txt")),
                                    QStringLiteral("erase")});
    EXPECT_EQ(refused.exit, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("cannot write the trace file"))) << refused.err.toStdString();
    EXPECT_TRUE(bad.stats().empty()) << "the board library was not even started";
    EXPECT_EQ(bad.run({QStringLiteral("--trace"), QStringLiteral("t.txt"), QStringLiteral("chips")}).exit, 2);
}

// A 1 MB write with tracing stays within the bound and ends with the last calls; a
// verify that finds a byte different holds the reads of that byte, also past the
// part of the file that takes every call.
TEST(Trace, BoundedAndTheReadsOfADifferenceKept)
{
    Rig r;
    const std::vector<uint8_t> image = randomBytes(0x100000, 41);
    r.writeFile(QStringLiteral("image.bin"), asBytes(image));
    const QString write = r.path(QStringLiteral("write.txt"));
    ASSERT_EQ(r.run({QStringLiteral("--trace"), write, QStringLiteral("write"), QStringLiteral("image.bin")}).exit, 0);
    EXPECT_LE(QFileInfo(write).size(), zelno::board::Trace::kFileBytes);
    const QStringList lines = traceLines(write);
    expectWellFormed(lines);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^-- \\d+ calls left out; the last 65536 calls"))).size(), 1);
    EXPECT_TRUE(lines.last().endsWith(QLatin1String(" ShutdownZelno() = 1")));

    std::vector<uint8_t> other = image;
    other[0x81234] = uint8_t(~image[0x81234]);
    r.writeFile(QStringLiteral("other.bin"), asBytes(other));
    const QString verify = r.path(QStringLiteral("verify.txt"));
    EXPECT_EQ(r.run({QStringLiteral("--trace"), verify, QStringLiteral("verify"), QStringLiteral("other.bin")}).exit, 1);
    const QStringList v = traceLines(verify);
    const QString at = QStringLiteral(" SetAdr(0x378, 0x81234, 0) = 1");
    const QString read = QStringLiteral(" GetDat(0x378, &0x%1, 0) = 1").arg(image[0x81234], 2, 16, QLatin1Char('0')).toUpper();
    const qsizetype i = v.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(at)));
    ASSERT_GE(i, 0);
    ASSERT_LT(i + 1, v.size());
    EXPECT_TRUE(v[i + 1].toUpper().endsWith(read.toUpper())) << v[i + 1].toStdString();
}

// Ctrl-C in the middle of programming: the calls up to the end are in the file.
TEST(Trace, TheLastCallsAfterAnInterruption)
{
    Rig r;
    r.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("1"));
    const QString path = r.path(QStringLiteral("stop.txt"));
    r.set("ZELNO_TRACE", path);
    r.writeFile(QStringLiteral("image.bin"), asBytes(randomBytes(0x100000, 42)));
    QProcess p;
    r.start(p, {QStringLiteral("write"), QStringLiteral("image.bin")});
    ASSERT_TRUE(p.waitForStarted());
    QString err;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardError, QStringLiteral("to program"), err, 30000)) << err.toStdString();
    QThread::msleep(300);
    interrupt(p);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 130);
    QStringList lines = traceLines(path);
    expectWellFormed(lines);
    ASSERT_GE(lines.size(), 4);
    // Bypass exit, flash access off, the shut-down.
    EXPECT_TRUE(lines.last().endsWith(QLatin1String(" ShutdownZelno() = 1")));
    EXPECT_FALSE(lines.mid(lines.size() - 40).filter(QStringLiteral(" SetDat(0x378, 0x90, 0)")).isEmpty());
    EXPECT_FALSE(lines.mid(lines.size() - 20).filter(QStringLiteral(" SetNibble(0x378, 8, 0, 0)")).isEmpty());
}

// A board pulled in the middle of a read: the calls up to the end are in the file.
TEST(Trace, TheLastCallsAfterALostBoard)
{
    Rig lost;
    lost.set("ZELNO_SIM_UNPLUG_AFTER", QStringLiteral("3000"));
    const QString lostPath = lost.path(QStringLiteral("lost.txt"));
    const CliRun run = lost.run({QStringLiteral("--trace"), lostPath, QStringLiteral("read"), QStringLiteral("out.bin")});
    EXPECT_EQ(run.exit, 5) << run.err.toStdString();
    const QStringList lines = traceLines(lostPath);
    expectWellFormed(lines);
    EXPECT_TRUE(lines.last().endsWith(QLatin1String(" ShutdownZelno() = 1")));
    EXPECT_FALSE(lines.mid(lines.size() - 12).filter(QStringLiteral(" GetConfig(0x378, &0xFF, 0) = 1")).isEmpty())
        << "the echo that found the board gone";
}

} // namespace
