#include "GuiRig.h"
#include "TestBoard.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelno::test {

MsgAnswer TestDialogs::showMessage(QWidget *parent, const QString &title, const QString &text,
                                   MsgButtons buttons, const QStringList &labels)
{
    if (showRealMessages)
        return Dialogs::showMessage(parent, title, text, buttons, labels);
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
    : board(testkit::testBoard())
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

void GuiRig::selectBank(int index)
{
    f->ctl.setChecked(Ctl::CheckManual, true);
    f->CheckManual_Click();
    f->ctl.setIndex(Ctl::ComboBank, index);
    f->ComboBank_Click();
}

QString GuiRig::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

void GuiRig::openFile(const QString &name, const QByteArray &bytes)
{
    dialogs.setNextFileName(writeFile(name, bytes));
    f->open_Click();
}

std::set<int32_t> markedAddresses(BufferWindow &view)
{
    std::set<int32_t> out;
    BufferModel &m = view.model();
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 1; c <= BufferModel::kBytesPerRow; ++c) {
            const QModelIndex i = m.index(r, c);
            if (m.data(i, BufferModel::DifferenceRole).toBool())
                out.insert(m.addressOf(i));
        }
    return out;
}

} // namespace zelno::test
