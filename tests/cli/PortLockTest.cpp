// One process per port: a second zelno on a port in use stops with 6 before any board
// call while the first finishes its write; a lock left by a killed process is taken over.
#include "CliRig.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

TEST(PortLock, SecondProcessOnAPortInUseStopsWithSixAndTheFirstEndsOk)
{
    Rig r;
    // The first write takes seconds at the datasheet's speed.
    r.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("1"));
    const std::vector<uint8_t> image = randomBytes(0x40000, 90);
    r.writeFile(QStringLiteral("fw.bin"), asBytes(image));
    QProcess first;
    r.start(first, {QStringLiteral("write"), QStringLiteral("fw.bin"), QStringLiteral("--bank"), QStringLiteral("256K-1"),
                    QStringLiteral("--port"), QStringLiteral("0x378")});
    ASSERT_TRUE(first.waitForStarted());
    QString err;
    ASSERT_TRUE(waitForOutput(first, QProcess::StandardError, QStringLiteral("to program"), err, 30000)) << err.toStdString();
    const QString inUse = QStringLiteral("zelno: port 0x378 is in use by zelno (process %1)\n").arg(first.processId());

    // Each second process has a simulated board of its own on 0x378: only the lock keeps it off.
    struct Case {
        const char *what;
        QStringList args;
        bool driverStarted;   // without --port the other port is searched
    };
    const Case cases[] = {
        {"probe on the port", {QStringLiteral("probe"), QStringLiteral("--port"), QStringLiteral("0x378")}, false},
        {"a line on the port",
         {QStringLiteral("write"), QStringLiteral("fw.bin"), QStringLiteral("--repeat"), QStringLiteral("--port"),
          QStringLiteral("0x378")},
         false},
        {"no port given, the other one empty", {QStringLiteral("probe"), QStringLiteral("--wait"), QStringLiteral("0")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig second;
        second.env = r.env;
        second.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("0"));
        second.set("ZELNO_SIM_IMAGE", second.imagePath());
        second.set("ZELNO_SIM_STATS", second.statsPath());
        second.writeFile(QStringLiteral("fw.bin"), asBytes(image));
        const CliRun run = second.run(c.args, 20000);
        EXPECT_EQ(run.exit, 6) << run.err.toStdString();
        EXPECT_EQ(run.err, inUse);
        EXPECT_TRUE(run.out.isEmpty());
        // No ShutdownZelno: the library was never started, so no board call was made.
        EXPECT_EQ(second.stats().empty(), !c.driverStarted);
        EXPECT_EQ(second.stats()[QStringLiteral("programmed_bytes")], c.driverStarted ? QStringLiteral("0") : QString());
        if (!c.driverStarted)
            EXPECT_FALSE(QFileInfo::exists(second.imagePath())) << "its board was never touched";
        ASSERT_EQ(first.state(), QProcess::Running) << "the first is still writing";
    }
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << outputText(first.readAllStandardError()).toStdString();
    const std::vector<uint8_t> chip = r.chip();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));
    EXPECT_EQ(r.stats()[QStringLiteral("access_at_shutdown")], QStringLiteral("0"));

    // Once the first has ended the port is free again.
    EXPECT_EQ(r.run({QStringLiteral("probe"), QStringLiteral("--port"), QStringLiteral("0x378")}).exit, 0);
}

TEST(PortLock, LockOfAKilledProcessIsTakenOver)
{
    Rig r;
    r.writeFile(QStringLiteral("fw.bin"), asBytes(randomBytes(0x100, 91)));
    QProcess line;
    // Without replugging the line waits for ever for its board to go.
    r.start(line, {QStringLiteral("write"), QStringLiteral("fw.bin"), QStringLiteral("--repeat"),
                   QStringLiteral("--port"), QStringLiteral("0x378")});
    ASSERT_TRUE(line.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(line, QProcess::StandardOutput, QStringLiteral("board 1: "), out, 30000));
    EXPECT_EQ(r.run({QStringLiteral("probe"), QStringLiteral("--port"), QStringLiteral("0x378")}).exit, 6);
    line.kill();
    ASSERT_TRUE(line.waitForFinished(10000));
    EXPECT_FALSE(QDir(r.lockFolder()).entryList(QDir::Files).isEmpty()) << "the killed process left its lock";

    const CliRun probe = r.run({QStringLiteral("probe"), QStringLiteral("--port"), QStringLiteral("0x378")});
    EXPECT_EQ(probe.exit, 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains(QLatin1String("port               0x378")));
}

} // namespace
