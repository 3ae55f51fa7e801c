// Shared test fixture: a Flasher wired to the in-process simulated board, with a
// manual clock and a window stand-in that records dialogs and can act inside yields.
#pragma once

#include "app/Flasher.h"
#include "sim/zelnosim.h"
#include "SimStats.h"

#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace zelno {
// Test messages name a control as the program does.
inline std::ostream &operator<<(std::ostream &out, Ctl c) { return out << ctlName(c).toStdString(); }
} // namespace zelno

namespace zelno::test {

// Thrown by FakeUi::endProgram so a test can see the program end.
struct ProgramEnded : std::runtime_error {
    ProgramEnded() : std::runtime_error("program ended") {}
};

class FakeUi : public FlasherUi {
public:
    long yields = 0;
    long repaints = 0;
    // Runs inside every yield (clicks during an operation, clock moves, ...).
    std::function<void()> onYield;

    struct Message { QString title, text; MsgButtons buttons; };
    std::vector<Message> messages;
    std::deque<MsgAnswer> answers;        // next answers; Ok / Yes when empty

    std::vector<FileDialogSpec> dialogs;
    std::deque<QString> fileNames;        // next dialog results; empty = cancelled

    int internalsShown = 0;

    void yield() override
    {
        ++yields;
        if (onYield && !inYield_) {
            inYield_ = true;
            struct Reset { bool &b; ~Reset() { b = false; } } reset{inYield_};
            onYield();
        }
    }
    void repaint() override { ++repaints; }
    MsgAnswer message(const QString &title, const QString &text, MsgButtons buttons) override
    {
        messages.push_back({title, text, buttons});
        if (answers.empty())
            return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString fileName(const FileDialogSpec &spec) override
    {
        dialogs.push_back(spec);
        if (fileNames.empty())
            return QString();
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
    void showInternals() override { ++internalsShown; }
    [[noreturn]] void endProgram() override { throw ProgramEnded(); }

private:
    bool inYield_ = false;
};

// A flasher on the in-process board. The board is reset to `settings` (time factor 0
// unless set); the program folder is an empty temporary folder (no Zelno.ini).
struct Rig {
    explicit Rig(const zelnosim::Settings &settings = zelnosim::Settings());

    zelnosim::Board &board;
    FakeUi ui;
    ManualClock clock;
    QTemporaryDir folder;
    std::unique_ptr<Flasher> f;

    // init_tables only (no board search).
    void initTables();
    // The whole start-up: tables, driver, board search, report.
    void startUp();
    // The log so far, and the three status lines.
    const QString &log() const { return f->ctl.text(Ctl::logview); }
    const QString &status() const { return f->ctl.text(Ctl::status_disp); }
    const QString &fileLine() const { return f->ctl.text(Ctl::file_disp); }
    const QString &crcLine() const { return f->ctl.text(Ctl::crc_disp); }
    // Log text written after `mark` (a length of the log taken earlier).
    QString logSince(qsizetype mark) const { return log().mid(mark); }
    // Selects a bank list entry as the user would in manual mode.
    void selectBank(int index);
    // Writes a file in the program folder (e.g. Zelno.ini) with raw bytes.
    QString writeFile(const QString &name, const QByteArray &bytes);
};

// The calls of a trace in short: W write, A address, R read, N selector,nibble,
// S shut-down, ? any other.
QString callText(const std::vector<zelnosim::Call> &trace);

} // namespace zelno::test
