// The window stays responsive through a long run, and closing it ends the program at
// once, also in the middle of an operation.
#include "GuiRig.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zelno::test {
namespace {

// Fills the buffer with a pattern and marks the whole chip as loaded.
void loadPattern(Flasher &f)
{
    for (int32_t i = 0; i < kFlashSize; ++i)
        f.flashBuf[size_t(i)] = uint8_t(i * 7 + (i >> 8));
    f.setBankFilled(0, true);
    f.showBankSelection();
}

// A 1 MB program at datasheet speed: events posted to the window every 20 ms are
// handled all through the run (the core lets the window run once per progress step),
// none held up for more than two progress steps.
TEST(WindowResponsiveness, EventsAreHandledDuringAProgramRun)
{
    zelnosim::Settings s;
    s.timeFactor = 1.0;
    GuiRig rig(s, GuiRig::Time::Steady);
    rig.w->show();
    rig.startUp();
    ASSERT_TRUE(rig.f->connected);
    loadPattern(*rig.f);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> steps;   // progress shown
    auto render = rig.f->ctl.onChange;
    rig.f->ctl.onChange = [&, render](const QString &n) {
        render(n);
        if (n == QLatin1String("status_disp") &&
            rig.f->ctl.text(n).endsWith(QLatin1String("% Done ...")))
            steps.push_back(clock.elapsed());
    };
    std::vector<qint64> latencies;
    QTimer poster;
    poster.setInterval(20);
    QObject::connect(&poster, &QTimer::timeout, [&] {
        const qint64 posted = clock.elapsed();
        QMetaObject::invokeMethod(rig.w.get(), [&, posted] { latencies.push_back(clock.elapsed() - posted); },
                                  Qt::QueuedConnection);
    });
    poster.start();
    const qint64 begin = clock.elapsed();
    rig.f->program_Click();
    const qint64 runTime = clock.elapsed() - begin;
    poster.stop();

    ASSERT_TRUE(rig.log().contains(QStringLiteral("programing finished without error"))) << rig.log().toStdString();
    ASSERT_GE(steps.size(), 100u);
    const double step = double(steps.back() - steps.front()) / double(steps.size() - 1);
    const qint64 worst = latencies.empty() ? runTime : *std::max_element(latencies.begin(), latencies.end());
    std::printf("run %lld ms, %zu steps of %.1f ms, %zu events handled, worst latency %lld ms\n",
                (long long)runTime, steps.size(), step, latencies.size(), (long long)worst);
    EXPECT_GE(latencies.size(), steps.size() - steps.size() / 10);
    EXPECT_LE(double(worst), 2.0 * step + 20.0);
    EXPECT_TRUE(std::equal(rig.f->flashBuf.begin(), rig.f->flashBuf.end(), rig.board.memory().begin()));
}

// Closing the window in the middle of a read ends the process there, with exit code 0,
// after the library was shut down; the read never finishes.
TEST(WindowDeathTest, CloseInTheMiddleOfAnOperationEndsAtOnce)
{
    EXPECT_EXIT(
        {
            GuiRig rig;
            rig.w->show();
            rig.startUp();
            rig.ui.onEndProgram = [&] {
                std::fprintf(stderr, "ended shutdown=%d at %s\n", rig.board.shutDown() ? 1 : 0,
                             qPrintable(rig.f->ctl.text(QStringLiteral("status_disp"))));
            };
            QTimer::singleShot(0, rig.w.get(), [&] { rig.w->close(); });
            rig.f->read_Click();
            std::fprintf(stderr, "read finished\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "ended shutdown=1 at 000% Done");
}

} // namespace
} // namespace zelno::test
