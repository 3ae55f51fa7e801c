// The window stays responsive through a long run, and closing it ends the program at
// once, also in the middle of an operation.
#include "GuiRig.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>

namespace zelno::test {
namespace {

// Fills the buffer with a pattern and marks the whole chip as loaded.
void loadPattern(Flasher &f)
{
    for (int32_t i = 0; i < kFlashSize; ++i)
        f.flashBuf[size_t(i)] = uint8_t(i * 7 + (i >> 8));
    f.bufferView.setBankFilled(0, true);
    f.bankSel.showBankSelection();
}

// A 1 MB program at datasheet speed while another thread keeps clicking "Open File"
// (refused with the busy line) and posting events: each is handled at the first progress
// step after it was posted, measured in progress steps, not in milliseconds.
TEST(WindowResponsiveness, ClicksAreHandledWithinAProgressStepDuringAProgramRun)
{
    zelnosim::Settings s;
    s.timeFactor = 1.0;
    GuiRig rig(s, GuiRig::Time::Steady);
    rig.w->show();
    rig.startUp();
    ASSERT_TRUE(rig.f->connected);
    loadPattern(*rig.f);

    std::atomic<int> steps{0};   // progress updates shown so far
    auto render = rig.f->ctl.onChange;
    rig.f->ctl.onChange = [&, render](Ctl n) {
        render(n);
        if (n == Ctl::status_disp &&
            rig.f->ctl.text(n).endsWith(QLatin1String("% Done ...")))
            ++steps;
    };
    auto *open = qobject_cast<QAbstractButton *>(rig.w->control(Ctl::open));
    ASSERT_NE(open, nullptr);

    std::atomic<bool> running{true};
    std::atomic<int> posted{0};
    std::vector<int> lag;   // progress steps between posting and handling, main thread only
    std::thread clicker([&] {
        while (running) {
            const int at = steps.load();
            ++posted;
            QMetaObject::invokeMethod(
                rig.w.get(),
                [&, at] {
                    lag.push_back(steps.load() - at);
                    if (rig.f->guard.operationRunning())   // afterwards it would open the dialog
                        open->click();
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const qsizetype mark = rig.log().size();
    rig.f->program_Click();
    running = false;
    clicker.join();
    const QString log = rig.log().mid(mark);
    QCoreApplication::processEvents();   // clicks posted after the run's last yield

    ASSERT_TRUE(log.contains(QStringLiteral("programing finished without error"))) << log.toStdString();
    ASSERT_GE(steps.load(), 100);
    const int duringRun = int(log.count(QStringLiteral("Busy: please wait until the running operation has finished\r\n")));
    EXPECT_GE(duringRun, steps.load()) << "a click in every progress step or so";
    EXPECT_EQ(int(lag.size()), posted.load()) << "every posted click was handled";
    // Handled at the first step after posting; a click posted while the window was already
    // working through its events may wait for one more.
    const int late = int(std::count_if(lag.begin(), lag.end(), [](int n) { return n > 1; }));
    EXPECT_LE(*std::max_element(lag.begin(), lag.end()), 2);
    EXPECT_LE(late, int(lag.size()) / 20);
    std::printf("%d steps, %d clicks refused during the run, %d handled after more than one step\n", steps.load(),
                duringRun, late);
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
                             qPrintable(rig.f->ctl.text(Ctl::status_disp)));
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
