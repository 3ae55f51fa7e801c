/*
 * Builds the real window and its core on a simulated board, so that GUI tests can drive them
 * without hardware or a user. The constructor resets the board, creates the core on the chosen
 * clock, connects it to the simulator and puts the window on top. Tests then call startUp() and
 * usually selectBank() or openFile(), which run the core's own handlers. Dialogs nobody prepared
 * fail the test instead of blocking it. The free functions prepare production jobs and boards,
 * play a run with one bad board, and collect the marked bytes of a buffer view.
 */
#include "GuiRig.h"
#include "TestBoard.h"

#include <QFile>

#include <random>

#include <gtest/gtest.h>

namespace zelno::test {

MsgAnswer TestDialogs::showMessage(QWidget *parent, const QString &title, const QString &text,
                                   MsgButtons buttons, const QStringList &labels)
{
    if (showRealMessages)
        return Dialogs::showMessage(parent, title, text, buttons, labels);
    ADD_FAILURE() << "unexpected message box: " << title.toStdString() << " / " << text.toStdString();
    // After the failure is recorded the caller still needs an answer; No agrees to nothing.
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
    // The two clocks have different types, so one is cast to the base to give the conditional a
    // common type.
    Clock &clock = time == Time::Manual ? static_cast<Clock &>(manualClock) : steadyClock;
    f = std::make_unique<Flasher>(ui, clock);
    f->programFolder = folder.path();
    f->io.setApi(zelnosim::api());
    // Throwing hands control back to the test when the core ends the program.
    ui.onEndProgram = [] { throw ProgramEnded(); };
    w = std::make_unique<Form1>(*f, ui);
    if (!armStartTimer)
        f->ctl.setEnabled(Ctl::TimerStart, false);
}

GuiRig::~GuiRig()
{
    // The window was built on a reference to the core, so it has to go first.
    w.reset();
    f.reset();
}

void GuiRig::startUp()
{
    f->TimerStart_Timer();
}

void GuiRig::selectBank(int index)
{
    // Setting the model runs no handler, so each step calls its handler by hand. Manual mode comes
    // first because it enables the bank list. Index 3 is block 1, 4 is block 2 and 5 is block 3.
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

std::vector<uint8_t> productionImage()
{
    std::vector<uint8_t> v(0x40000);
    std::mt19937 gen(77);
    for (uint8_t &b : v)
        b = uint8_t(gen());
    // The last 16 bytes, from 0x3FFF0, stay erased: that is the serial-at address in the job
    // below.
    std::fill(v.end() - 16, v.end(), 0xFF);
    return v;
}

QString writeProductionJob(const QString &folder, const std::vector<uint8_t> &image, uint64_t last)
{
    const QString fw = folder + QStringLiteral("/fw.bin");
    QFile f(fw);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()));
    // Closing writes out buffered bytes, so the hash covers the complete file.
    f.close();
    QString why;
    const QString sha = line::fileSha256(fw, why);
    const QString job = folder + QStringLiteral("/line.zjob");
    QFile j(job);
    EXPECT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
    j.write(QStringLiteral("image = fw.bin\nimage-sha256 = %1\nbank = 256K-1\nport = 0x378\nserial-at = 0x3FFF0\n"
                           "serial-file = serial.txt\nserial = 1000\nserial-last = %2\nlog = boards.jsonl\n")
                .arg(sha)
                .arg(last)
                .toUtf8());
    return job;
}

zelnosim::Settings productionBoards(int cycles)
{
    zelnosim::Settings s;
    s.replugAfterCalls = 30;
    s.replugCycles = cycles;
    return s;
}

void runThreeBoardsOneFailed(GuiRig &rig, ProductionWindow &p)
{
    const auto begun = QObject::connect(&p, &ProductionWindow::boardBegun, &p, [&](int board) {
        if (board == 2)
            rig.board.setStuckAtZero(0x100, 0x01);
    });
    const auto done = QObject::connect(&p, &ProductionWindow::boardDone, &p, [&](const line::BoardRecord &rec) {
        // Resetting also clears the stuck bit set for board 2, so board 3 can pass.
        if (rec.board == 2) {
            // A sound board comes next.
            rig.board.reset(productionBoards(5));
            rig.board.plugInAfterCalls(30);
        }
        if (rec.board == 3)
            p.stop();
    });
    p.start();
    // The lambdas hold references to this call's arguments and must not act on a later run.
    QObject::disconnect(begun);
    QObject::disconnect(done);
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
