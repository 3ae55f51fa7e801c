#include "ui/QtFlasherUi.h"

#include "app/Flasher.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "ui/Form2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelno::inline ui {

void QtFlasherUi::yield()
{
    QCoreApplication::processEvents();
}

void QtFlasherUi::waitUntil(Clock &clock, double deadline)
{
    // A clock that moves only when told (tests) is waited on in its own steps.
    if (!clock.followsRealTime()) {
        FlasherUi::waitUntil(clock, deadline);
        return;
    }
    // Nothing wakes in between but the window's own events, which run at once.
    for (double left = deadline - clock.now(); left > 0.0; left = deadline - clock.now()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::ceil(left * 1000.0)));
        loop.exec();
    }
}

void QtFlasherUi::repaint()
{
    // What has changed is painted now; QWidget::repaint() would paint every control again,
    // which while waiting for a board (a repaint every 2 s) costs more than the wait itself.
    if (window_) {
        QEvent now(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window_, &now);
    }
}

MsgAnswer QtFlasherUi::message(const QString &title, const QString &text, MsgButtons buttons)
{
    return dialogs_.message(window_, title, text, buttons);
}

MsgAnswer QtFlasherUi::choice(const QString &title, const QString &text, const QString &yesText,
                              const QString &noText)
{
    return dialogs_.message(window_, title, text, MsgButtons::YesNoCancel, {yesText, noText});
}

QString QtFlasherUi::fileName(const FileDialogSpec &spec)
{
    return dialogs_.fileName(window_, spec);
}

void QtFlasherUi::showInternals()
{
    // Loaded once and kept: a later showing keeps the report made at the first one.
    if (flasher_)
        Form2::showModal(*flasher_, window_);
    if (window_) {
        window_->show();
        window_->repaint();
    }
}

void QtFlasherUi::endProgram()
{
    if (onEndProgram)
        onEndProgram();
    // At once, also from inside a yield of a running operation: no event loop unwinding,
    // no destructors that could still touch the board.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace zelno::ui
