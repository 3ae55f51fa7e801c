// The Production window: an operator opens a job an engineer made, and can only start
// and stop. Start runs the production line (line/ProductionLine.h) on the window's
// board, board after board, until Stop; each board's result shows large, with the
// counts and the last boards, and goes into the job's board log as zelno writes it.
#pragma once

#include "app/Flasher.h"
#include "line/Job.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace zelno {
inline namespace ui {

class ProductionWindow : public QWidget {
    Q_OBJECT
public:
    ProductionWindow(Flasher &f, QWidget *parent);

    // Reads and checks the job and shows it, or each of its problems. False: not runnable.
    bool openJob(const QString &path);
    // The line, until Stop (or the window closes, or the line cannot go on).
    void start();
    // The current board ends first.
    void stop();
    bool running() const { return running_; }
    const line::Tally &tally() const { return tally_; }

    // ---- for the host of the line ----
    enum class Look { Neutral, Pass, Fail };
    void showState(const QString &text, Look look);
    void boardEnded(const line::BoardRecord &rec, const line::Tally &t);
    // Events handled; throws Interrupted when a stop is due.
    void yieldAndCheck();
    void pause(double seconds);
    bool closing() const { return closing_; }
    Flasher &flasher() { return f_; }
    const line::Job &job() const { return *job_; }
    const QByteArray &imageContents() const { return contents_; }

signals:
    // A board found and its write about to begin; its end, recorded as the log has it.
    void boardBegun(int board);
    void boardDone(const zelno::line::BoardRecord &rec);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void askJob();
    void showJob();
    void showCounts(const line::Tally &t);
    void enableButtons();

    Flasher &f_;
    std::optional<line::Job> job_;
    QByteArray contents_;
    line::Tally tally_;
    bool running_ = false;
    bool stopAsked_ = false;
    bool closing_ = false;

    QPlainTextEdit *jobView_;
    QPushButton *open_;
    QPushButton *start_;
    QPushButton *stop_;
    QLabel *state_;
    QLabel *counts_;
    QTreeWidget *boards_;
};

// The window's key: none of the platform's standard keys.
QKeySequence productionKey();

} // namespace ui
} // namespace zelno
