// The core's way to the window, implemented with Qt.
#pragma once

#include "app/FlasherUi.h"

#include <functional>

class QWidget;

namespace zelno {
inline namespace app {
class Flasher;
}
}

namespace zelno {
inline namespace ui {

class Dialogs;

class QtFlasherUi : public FlasherUi {
public:
    explicit QtFlasherUi(Dialogs &dialogs) : dialogs_(dialogs) {}

    // Set once the window exists (Form1 does it).
    void setWindow(QWidget *window) { window_ = window; }
    void setFlasher(Flasher *flasher) { flasher_ = flasher; }
    QWidget *window() const { return window_; }
    Dialogs &dialogs() { return dialogs_; }

    // Runs first in endProgram; tests throw from it to see the end without dying.
    std::function<void()> onEndProgram;

    void yield() override;
    void repaint() override;
    void waitUntil(Clock &clock, double deadline) override;
    MsgAnswer message(const QString &title, const QString &text, MsgButtons buttons) override;
    MsgAnswer choice(const QString &title, const QString &text, const QString &yesText,
                     const QString &noText) override;
    QString fileName(const FileDialogSpec &spec) override;
    void showInternals() override;
    [[noreturn]] void endProgram() override;

private:
    Dialogs &dialogs_;
    QWidget *window_ = nullptr;
    Flasher *flasher_ = nullptr;
};

} // namespace ui
} // namespace zelno
