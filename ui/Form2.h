// The internals window: the chip tables as a plain-text report.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace zelno {
inline namespace app {
class Flasher;
}
}

namespace zelno {
inline namespace ui {


class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(Flasher &f, QWidget *parent = nullptr);

    // Shows the internals window of `owner` modally. It is loaded on the first call and
    // stays loaded (hidden) afterwards, so a later call shows the same window with the
    // report made at its first loading. Without an owner the window lives for one showing.
    static void showModal(Flasher &f, QWidget *owner);

private:
    void Timer1_f2_Timer();
    void f2_close_Click();

    Flasher &flasher_;
    QPlainTextEdit *Text1_;
    QPushButton *f2_close_;
    QTimer *Timer1_f2_;
};

} // namespace ui
} // namespace zelno
