// The window waiting for a board sleeps until the pause is over or an event comes, and an
// event that comes is handled at once. Wake-ups are counted at the event dispatcher.
#include "GuiRig.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelno;

TEST(WindowWaiting, SleepsUntilTheDeadlineAndHandlesAnEventAtOnce)
{
    Dialogs dialogs;
    QtFlasherUi ui(dialogs);
    SteadyClock clock;
    int wakeups = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    const auto counting = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeups; });

    const double start = clock.now();
    const double deadline = start + 0.4;
    double handledAt = 0.0;
    QTimer::singleShot(50, [&] { handledAt = clock.now(); });
    ui.waitUntil(clock, deadline);
    QObject::disconnect(counting);

    EXPECT_GE(clock.now(), deadline);
    EXPECT_GT(handledAt, start);
    EXPECT_LT(handledAt, deadline);
    // A yield every 20 ms would wake about 20 times.
    EXPECT_LE(wakeups, 6);
}

// A clock that moves only when told is waited on in its own steps, with a yield at each:
// tests of the connection wait run without real time.
TEST(WindowWaiting, AManualClockIsWaitedOnInSteps)
{
    Dialogs dialogs;
    QtFlasherUi ui(dialogs);
    ManualClock clock;
    const double deadline = clock.now() + 2.0;
    ui.waitUntil(clock, deadline);
    EXPECT_GE(clock.now(), deadline);
    EXPECT_LT(clock.now(), deadline + 0.05);
}
