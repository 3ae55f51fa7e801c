// The real window over a flasher on the in-process simulated board. Dialogs must be
// primed; an unprimed one fails the test instead of blocking. Ending the program throws
// ProgramEnded instead of leaving the process.
#pragma once

#include "TestFlasher.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/BufferWindow.h"
#include "ui/QtFlasherUi.h"
#include "ui/ProductionWindow.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <set>

namespace zelno::test {

class TestDialogs : public Dialogs {
public:
    // Unprimed boxes: shown for real when set (a test answers them on screen).
    bool showRealMessages = false;
    // Unprimed file dialogs: answered by this when set, with the dialog counted as open.
    std::function<QString(const FileDialogSpec &)> onFileDialog;

protected:
    MsgAnswer showMessage(QWidget *, const QString &title, const QString &text, MsgButtons,
                          const QStringList &labels) override;
    QString showFileDialog(QWidget *, const FileDialogSpec &spec) override;
};

struct GuiRig {
    enum class Time { Manual, Steady };
    explicit GuiRig(const zelnosim::Settings &settings = zelnosim::Settings(), Time time = Time::Manual,
                    bool armStartTimer = false);
    ~GuiRig();

    zelnosim::Board &board;
    TestDialogs dialogs;
    QtFlasherUi ui{dialogs};
    ManualClock manualClock;
    SteadyClock steadyClock;
    QTemporaryDir folder;
    std::unique_ptr<Flasher> f;
    std::unique_ptr<Form1> w;

    // The start-up as TimerStart runs it.
    void startUp();
    // Manual bank choice on, then entry `index` of the bank list, as a user picks them.
    void selectBank(int index);
    // A file of the test's folder with `bytes`; its path.
    QString writeFile(const QString &name, const QByteArray &bytes);
    // That file loaded by Open File into the selected bank.
    void openFile(const QString &name, const QByteArray &bytes);
    template <typename T = QWidget>
    T *get(Ctl c) const { return qobject_cast<T *>(w->object(c)); }
    // A named widget outside the control model.
    template <typename T = QWidget>
    T *get(const QString &name) const { return qobject_cast<T *>(w->object(name)); }
    const QString &log() const { return f->ctl.text(Ctl::logview); }
};

// A production line's pieces: a 256K image (its last 16 bytes blank for the serial
// number), a job for it in `folder` (256K-1, port 0x378, numbers from 1000 to `last`, a
// log), and a board that is replugged `cycles` times.
std::vector<uint8_t> productionImage();
QString writeProductionJob(const QString &folder, const std::vector<uint8_t> &image, uint64_t last);
zelnosim::Settings productionBoards(int cycles);
// Runs the job of `folder` in the Production window over three boards, the second with
// a bit that stays 0, and stops after the third.
void runThreeBoardsOneFailed(GuiRig &rig, ProductionWindow &p);

// The addresses of the range shown whose cells are marked as different.
std::set<int32_t> markedAddresses(BufferWindow &view);

} // namespace zelno::test
