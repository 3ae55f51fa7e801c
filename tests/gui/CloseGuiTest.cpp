// The real window closed from inside a yield of Program: the process ends at once with
// the board left clean, as the simulated board's statistics at its shut-down say.
#include "GuiRig.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace zelno::test {
namespace {

constexpr int kBlock2 = 4;

TEST(WindowDeathTest, CloseDuringProgramLeavesTheBoardClean)
{
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            zelnosim::Settings s;
            s.statsFile = dir.filePath(QStringLiteral("stats.txt")).toStdString();
            GuiRig rig(s);
            rig.w->show();
            rig.startUp();
            rig.selectBank(kBlock2);
            std::mt19937 gen(5);
            for (int32_t a = 0x40000; a < 0x80000; ++a)
                rig.f->flashBuf[size_t(a)] = uint8_t(gen());
            rig.f->bufferView.setBankFilled(kBlock2, true);

            using Steady = std::chrono::steady_clock;
            Steady::time_point closedAt;
            rig.ui.onEndProgram = [&] {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - closedAt);
                const auto stats = readSimStats(QString::fromStdString(s.statsFile));
                const auto stat = [&](const char *name) {
                    const auto it = stats.find(QLatin1String(name));
                    return it == stats.end() ? QStringLiteral("-") : it->second;
                };
                std::fprintf(stderr, "ended calls=%s access=%s bypass=%s busy=%s\n",
                             qPrintable(callText(rig.board.trace())), qPrintable(stat("access_at_shutdown")),
                             qPrintable(stat("bypass_at_shutdown")), qPrintable(stat("busy_at_shutdown")));
                // At once: well within a second of the close.
                if (ms.count() > 1000)
                    std::_Exit(4);
            };
            // A timer of the window: it fires inside the run's yields, once bytes are written.
            QTimer closer;
            closer.setInterval(0);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (!rig.board.inBypass() || rig.board.memory()[0x40100] == 0xFF)
                    return;
                closer.stop();
                rig.board.clearTrace();
                rig.board.setTracing(true);
                closedAt = Steady::now();
                rig.w->close();
            });
            closer.start();
            rig.f->program_Click();
            std::fprintf(stderr, "program finished\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "ended calls=W90 WF0 A0 WF0 N8,0 S access=0 bypass=0 busy=0\n");
}

} // namespace
} // namespace zelno::test
