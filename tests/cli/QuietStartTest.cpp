// A normal start of zelno and of the window says nothing on stderr, with or without a
// session runtime folder (XDG_RUNTIME_DIR): Qt warns when something asks it for that
// folder and there is none.
#include "CliRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace clitest;

namespace {

#ifndef _WIN32

// The rig's environment with or without XDG_RUNTIME_DIR; without it the lock folder
// lies in the rig's own temporary folder.
struct Start {
    const char *label;
    bool runtimeFolder;
};
const Start kStarts[] = {{"with XDG_RUNTIME_DIR", true}, {"without XDG_RUNTIME_DIR", false}};

QString lockFolderOf(Rig &r, bool runtimeFolder)
{
    if (runtimeFolder)
        return r.lockFolder();
    r.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    r.set("TMPDIR", r.path(QStringLiteral("tmp")));
    QDir().mkpath(r.path(QStringLiteral("tmp")));
    return r.path(QStringLiteral("tmp/zelno-")) + QString::number(::getuid());
}

TEST(QuietStart, ZelnoSaysOnlyItsOwnLines)
{
    for (const Start &s : kStarts) {
        SCOPED_TRACE(s.label);
        Rig r;
        const QString folder = lockFolderOf(r, s.runtimeFolder);
        const CliRun probe = r.run(split("probe"));
        EXPECT_EQ(probe.exit, 0);
        // Its own line and nothing else.
        EXPECT_EQ(probe.err.toStdString(),
                  "board on 0x378: hardware revision 8, switches 2; chip 0x015B AMD Am29LV800BB\n");
        EXPECT_TRUE(probe.out.contains(QStringLiteral("chip ID")));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/zelno-port-378.lock"))) << "the lock was kept there";
    }
}

TEST(QuietStart, TheWindowStartsSilently)
{
    for (const Start &s : kStarts) {
        SCOPED_TRACE(s.label);
        Rig r;
        const QString window = QFileInfo(r.program).dir().filePath(QStringLiteral("zelno-flasher"));
        if (!QFileInfo::exists(window))
            GTEST_SKIP() << "no window in this build";
        const QString folder = lockFolderOf(r, s.runtimeFolder);
        // The platform of a machine without a display that draws nothing and says nothing.
        r.set("QT_QPA_PLATFORM", QStringLiteral("minimal"));
        r.program = window;
        QProcess p;
        r.start(p, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        // The start-up has found the board once the port is taken; a moment more for its report.
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(folder + QStringLiteral("/zelno-port-378.lock")) && t.elapsed() < 30000 &&
               p.state() == QProcess::Running)
            QThread::msleep(50);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/zelno-port-378.lock")));
        p.waitForFinished(1500);
        EXPECT_EQ(p.state(), QProcess::Running) << "the window is still open";
        p.terminate();
        p.waitForFinished(10000);
        EXPECT_EQ(outputText(p.readAllStandardError()).toStdString(), "");
    }
}

#endif

} // namespace
