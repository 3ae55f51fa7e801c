#include "GuiRig.h"

#include <gtest/gtest.h>

namespace zelno::test {

MsgAnswer TestDialogs::showMessage(QWidget *parent, const QString &title, const QString &text,
                                   MsgButtons buttons)
{
    if (showRealMessages)
        return Dialogs::showMessage(parent, title, text, buttons);
    ADD_FAILURE() << "unexpected message box: " << title.toStdString() << " / " << text.toStdString();
    return MsgAnswer::No;
}

QString TestDialogs::showFileDialog(QWidget *, const FileDialogSpec &spec)
{
    if (onFileDialog)
        return onFileDialog(spec);
    ADD_FAILURE() << "unexpected file dialog: " << spec.title.toStdString();
    return QString();
}

GuiRig::GuiRig(const zelnosim::Settings &settings, Time time, bool armStartTimer)
    : board(zelnosim::board())
{
    board.reset(settings);
    Clock &clock = time == Time::Manual ? static_cast<Clock &>(manualClock) : steadyClock;
    f = std::make_unique<Flasher>(ui, clock);
    f->programFolder = folder.path();
    f->io.setApi(zelnosim::api());
    ui.onEndProgram = [] { throw ProgramEnded(); };
    w = std::make_unique<Form1>(*f, ui);
    if (!armStartTimer)
        f->ctl.setEnabled(Ctl::TimerStart, false);
}

GuiRig::~GuiRig()
{
    w.reset();
    f.reset();
}

void GuiRig::startUp()
{
    f->TimerStart_Timer();
}

} // namespace zelno::test
