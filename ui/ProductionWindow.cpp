#include "ui/ProductionWindow.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "buffer/ImageFormats.h"
#include "line/FailureText.h"
#include "ops/BoardRun.h"
#include "ops/WriteEngine.h"
#include "ui/Naming.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zelno::inline ui {

QKeySequence productionKey()
{
    return QKeySequence(QStringLiteral("Ctrl+Shift+J"));
}

namespace {

using line::LineError;

// The state line's words and the board list's, and why a line stopped.
const QString kPass = QStringLiteral("PASS");
QString failed(const QString &why) { return QStringLiteral("FAIL: ") + why; }
const QString kInterrupted = QStringLiteral("interrupted");

[[noreturn]] void boardFailed(const QString &text)
{
    throw LineError{LineError::Kind::Board, text};
}

[[noreturn]] void halted(const QString &text)
{
    throw LineError{LineError::Kind::Halt, text};
}

// In the command line's words, so that both front ends log a failed board alike.
QString failureText(const ops::RunFailure &f, int32_t chipId, const banks::Bank &bank)
{
    if (f.kind == ops::Failure::None || f.kind == ops::Failure::Stopped)
        return kInterrupted;
    return line::failureText(f, chipId, bank, QStringLiteral("full = true"));
}

// The line on the window's board: a run frame of its own on the flasher's library, so the
// main window's link and its search are left as they are.
class WindowHost final : public line::LineHost {
public:
    explicit WindowHost(ProductionWindow &w)
        : w_(w), f_(w.flasher()), cm_(w.job().compat ? 1 : 0), link_(f_.io, f_.clock, cm_, false)
    {
    }

    int32_t findBoard() override
    {
        w_.showState(QStringLiteral("Waiting for a board"), ProductionWindow::Look::Neutral);
        const line::Job &job = w_.job();
        link_.connection.ports = job.port ? std::vector<int32_t>{*job.port} : board::kPorts;
        ops::SearchHooks hooks;
        hooks.yield = [this] { w_.yieldAndCheck(); };
        hooks.notFound = [this] { w_.pause(ops::kPassPause); };
        hooks.claimPort = [this](int32_t p) { return f_.portLocks.claim(p); };
        struct Scoped {
            ops::BoardLink &link;
            ~Scoped() { link.setSearchHooks({}); }
        } scoped{link_};
        link_.setSearchHooks(hooks);
        int32_t value = 0;
        if (link_.search(-1.0, value) != board::Connection::Found::Yes)
            halted(QStringLiteral("a board library call failed during the search"));
        if (link_.afterSearch(true, facts_) != ops::AfterSearch::Ready)
            halted(QStringLiteral("a board library call failed after the search"));
        return f_.io.lptBase;
    }

    line::BoardPlan planBoard(line::BoardRecord &rec) override
    {
        // A closing window is seen by the write, which ends clean at its first chunk.
        {
            ops::AccessFrame frame(link_);
            const flash::ChipCodes codes = link_.chip.identify();
            if (!frame.close())
                boardFailed(line::lostText(app::texts::runIdentification));
            chipId_ = codes.id();
        }
        known_ = ops::lookUpChip(f_.tables, chipId_);
        rec.chipId = chipId_;
        const line::Job &job = w_.job();
        const banks::Bank bank = job.bank ? *job.bank : banks::defaultBank(facts_.revision, known_.entry.has_value(), facts_.switches);
        rec.bank = QString::fromLatin1(bank.name);
        buffer::DecodedImage image = buffer::decodeImage(w_.imageContents(), buffer::formatFromFileName(job.line.image),
                                                         uint32_t(bank.start), uint32_t(bank.length));
        if (!image.ok)
            boardFailed(QStringLiteral("%1: %2 (bank %3 from the board's switches; nothing was written)")
                            .arg(job.line.image, image.error, QLatin1String(bank.name)));
        return {bank, std::move(image.bytes)};
    }

    void writeBoard(const line::BoardPlan &plan, ops::WriteResult &out) override
    {
        const line::Job &job = w_.job();
        uint64_t total = 0, done = 0;
        int shown = -1;
        ops::WriteHooks hooks;
        const auto show = [&](int pct) {
            if (pct != shown)
                w_.showState(QStringLiteral("Writing %1 %").arg(pct), ProductionWindow::Look::Neutral);
            shown = pct;
        };
        hooks.begin = [&](ops::Step, uint32_t, uint64_t bytes) {
            total = bytes;
            done = 0;
        };
        hooks.planned = [&](const ops::WritePlan &) { show(0); };
        hooks.advance = [&](uint64_t n) {
            done += n;
            if (total > 0)
                show(int(std::min<uint64_t>(100, done * 100 / total)));
        };
        hooks.yield = [this] { w_.flasher().ui.yield(); };
        // Stop waits for the board's end; a closing window ends the write cleanly at once.
        hooks.stopRequested = [this] { return w_.closing(); };
        ops::WriteSteps steps;
        steps.mode = job.full ? ops::WriteMode::Full : ops::WriteMode::Smart;
        steps.blankCheck = job.full;
        steps.verify = !job.noVerify;
        steps.maxDiffs = job.maxDiffs.value_or(16);
        out = ops::writeBank(link_, plan.bank, plan.image, {known_.entry.has_value(), known_.layout}, steps, hooks);
        if (out.failure.kind == ops::Failure::Stopped)
            throw LineError{LineError::Kind::Interrupted, kInterrupted};
        if (out.failure)
            boardFailed(failureText(out.failure, chipId_, plan.bank));
    }

    void waitForUnplug() override
    {
        link_.waitForUnplug([this] { w_.yieldAndCheck(); }, [this](double s) { w_.pause(s); });
        // The next board may come on the other port.
        if (!w_.job().port)
            f_.portLocks.release(f_.io.lptBase);
    }

    void boardStarted(const line::BoardRecord &rec) override { emit w_.boardBegun(rec.board); }
    void boardEnded(const line::BoardRecord &rec, const line::Tally &t) override
    {
        w_.boardEnded(rec, t);
        emit w_.boardDone(rec);
    }
    void logFailed(const QString &why) override { w_.showState(failed(why), ProductionWindow::Look::Fail); }

private:
    ProductionWindow &w_;
    Flasher &f_;
    const uint8_t cm_;
    ops::BoardLink link_;
    ops::BoardFacts facts_;
    int32_t chipId_ = -1;
    ops::KnownChip known_;
};

} // namespace

ProductionWindow::ProductionWindow(Flasher &f, QWidget *parent) : QWidget(parent, Qt::Window), f_(f)
{
    nameWidget(this, QStringLiteral("production"));
    setWindowTitle(QStringLiteral("Production"));
    jobView_ = named(new QPlainTextEdit(this), QStringLiteral("prodJob"));
    jobView_->setReadOnly(true);
    jobView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    jobView_->setPlainText(QStringLiteral("No job open."));
    jobView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    jobView_->setFixedHeight(jobView_->fontMetrics().lineSpacing() * 8 + 16);
    open_ = named(new QPushButton(QStringLiteral("Open job..."), this), QStringLiteral("prodOpen"));
    start_ = named(new QPushButton(QStringLiteral("Start"), this), QStringLiteral("prodStart"));
    stop_ = named(new QPushButton(QStringLiteral("Stop"), this), QStringLiteral("prodStop"));
    state_ = named(new QLabel(this), QStringLiteral("prodState"));
    state_->setTextFormat(Qt::PlainText);
    state_->setAlignment(Qt::AlignCenter);
    state_->setWordWrap(true);
    state_->setAutoFillBackground(true);
    QFont big = state_->font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    state_->setFont(big);
    state_->setMinimumHeight(QFontMetrics(big).lineSpacing() * 2 + 16);
    counts_ = named(new QLabel(this), QStringLiteral("prodCounts"));
    counts_->setTextFormat(Qt::PlainText);
    QFont mid = counts_->font();
    mid.setPointSizeF(mid.pointSizeF() * 1.4);
    counts_->setFont(mid);
    boards_ = named(new QTreeWidget(this), QStringLiteral("prodBoards"));
    boards_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Serial"), QStringLiteral("Result")});
    boards_->setRootIsDecorated(false);
    boards_->header()->setStretchLastSection(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(jobView_);
    layout->addLayout(buttons);
    layout->addWidget(state_);
    layout->addWidget(counts_);
    layout->addWidget(boards_, 1);

    connect(open_, &QPushButton::clicked, this, &ProductionWindow::askJob);
    // Queued: the run's loop does not grow inside the click's own call.
    connect(start_, &QPushButton::clicked, this, &ProductionWindow::start, Qt::QueuedConnection);
    connect(stop_, &QPushButton::clicked, this, &ProductionWindow::stop);
    showState(QString(), Look::Neutral);
    showCounts({});
    enableButtons();
    resize(800, 600);
}

void ProductionWindow::enableButtons()
{
    open_->setEnabled(!running_);
    start_->setEnabled(!running_ && job_.has_value());
    stop_->setEnabled(running_ && !stopAsked_);
}

void ProductionWindow::askJob()
{
    FileDialogSpec dialog;
    dialog.title = QStringLiteral("Open job");
    dialog.filter = QStringLiteral("Production jobs (*.zjob)|*.zjob|All files (*.*)|*.*|");
    dialog.defaultSuffix = QStringLiteral("zjob");
    const QString path = f_.modal.fileName(dialog);
    if (!path.isEmpty())
        openJob(path);
}

bool ProductionWindow::openJob(const QString &path)
{
    if (running_)
        return false;
    line::Job job;
    QStringList problems = line::readJob(path, job);
    if (problems.isEmpty())
        if (const QString why = line::checkJobImage(job); !why.isEmpty())
            problems << why;
    job_.reset();
    if (!problems.isEmpty()) {
        jobView_->setPlainText(QStringLiteral("The job %1 cannot be run:\n").arg(QDir::toNativeSeparators(path)) +
                               problems.join(QLatin1Char('\n')));
        showState(QStringLiteral("Job refused"), Look::Fail);
        enableButtons();
        return false;
    }
    job_ = std::move(job);
    showJob();
    showState(QStringLiteral("Ready"), Look::Neutral);
    enableButtons();
    return true;
}

void ProductionWindow::showJob()
{
    const line::Job &j = *job_;
    const QFileInfo file(j.path);
    const auto native = [](const QString &p) { return QDir::toNativeSeparators(p); };
    QStringList lines;
    lines << QStringLiteral("Job:     %1 (%2)")
                 .arg(native(file.absoluteFilePath()),
                      file.isWritable() ? QStringLiteral("the engineer's file, not changed here")
                                        : QStringLiteral("read-only"));
    lines << QStringLiteral("Image:   %1").arg(native(j.line.image));
    lines << QStringLiteral("SHA-256: %1").arg(j.imageSha256);
    lines << QStringLiteral("Bank:    %1")
                 .arg(j.bank ? bankText(j.bank->name, j.bank->start, j.bank->length)
                             : QStringLiteral("as the board's switches select"));
    QStringList write{j.full ? QStringLiteral("full") : QStringLiteral("smart"),
                      j.noVerify ? QStringLiteral("not verified") : QStringLiteral("verified")};
    if (j.compat)
        write << QStringLiteral("compatibility mode");
    lines << QStringLiteral("Write:   %1, port %2")
                 .arg(write.join(QStringLiteral(", ")), j.port ? hexPort(*j.port) : QStringLiteral("0x378 or 0x278"));
    lines << QStringLiteral("Serial:  %1").arg(j.serialScheme());
    lines << QStringLiteral("Log:     %1").arg(j.line.log.isEmpty() ? QStringLiteral("none") : native(j.line.log));
    jobView_->setPlainText(lines.join(QLatin1Char('\n')));
}

void ProductionWindow::showState(const QString &text, Look look)
{
    state_->setText(text);
    QPalette p = palette();
    if (look == Look::Pass) {
        p.setColor(QPalette::Window, QColor(0x1E, 0x8C, 0x3A));
        p.setColor(QPalette::WindowText, Qt::white);
    } else if (look == Look::Fail) {
        p.setColor(QPalette::Window, QColor(0xC6, 0x28, 0x28));
        p.setColor(QPalette::WindowText, Qt::white);
    }
    state_->setPalette(p);
}

void ProductionWindow::showCounts(const line::Tally &t)
{
    QString text = QStringLiteral("%1 ok, %2 failed").arg(t.ok).arg(t.failed);
    if (t.boards > 0)
        text += QStringLiteral(", %1 % good").arg(t.ok * 100 / t.boards);
    counts_->setText(text);
}

void ProductionWindow::boardEnded(const line::BoardRecord &rec, const line::Tally &t)
{
    tally_ = t;
    const QString serial = rec.serial ? QString::number(*rec.serial) : QStringLiteral("-");
    if (rec.ok)
        showState(rec.serial ? kPass + QStringLiteral(", serial %1").arg(*rec.serial) : kPass, Look::Pass);
    else
        showState(failed(rec.error), Look::Fail);
    showCounts(t);
    auto *item = new QTreeWidgetItem({rec.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")), serial,
                                      rec.ok ? kPass : failed(rec.error)});
    item->setForeground(2, rec.ok ? QColor(0x1E, 0x8C, 0x3A) : QColor(0xC6, 0x28, 0x28));
    boards_->insertTopLevelItem(0, item);
}

void ProductionWindow::yieldAndCheck()
{
    f_.ui.yield();
    if (closing_ || stopAsked_)
        throw LineError{LineError::Kind::Interrupted, kInterrupted};
}

void ProductionWindow::pause(double seconds)
{
    const double end = f_.clock.now() + seconds;
    while (f_.clock.now() < end) {
        yieldAndCheck();
        f_.clock.sleep(std::min(0.02, end - f_.clock.now()));
    }
}

void ProductionWindow::start()
{
    if (running_ || !job_)
        return;
    // The main window's operations stay off while the line runs, as during any run.
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    Flasher::ControlsHold hold(f_);
    // The image as it is now, checked against the job once more.
    QString why = line::checkJobImage(*job_);
    if (why.isEmpty() && !buffer::readImageContents(job_->line.image, buffer::formatFromFileName(job_->line.image),
                                                    contents_, why))
        why = why.isEmpty() ? QStringLiteral("cannot read the image") : why;
    if (!why.isEmpty()) {
        showState(failed(why), Look::Fail);
        return;
    }
    running_ = true;
    stopAsked_ = false;
    closing_ = false;
    enableButtons();
    line::ProductionLine productionLine(line::jobLine(*job_), f_.clock);
    try {
        std::optional<line::BoardPlan> known;
        if (job_->line.serialAt && job_->bank) {
            buffer::DecodedImage image = buffer::decodeImage(contents_, buffer::formatFromFileName(job_->line.image),
                                                             uint32_t(job_->bank->start), uint32_t(job_->bank->length));
            if (image.ok)
                known = line::BoardPlan{*job_->bank, std::move(image.bytes)};
        }
        productionLine.prepare(known);
        WindowHost host(*this);
        productionLine.run(host);
    } catch (const LineError &e) {
        // Stopped: the last board's result stays in view.
        if (e.kind == LineError::Kind::Interrupted && productionLine.tally().boards == 0)
            showState(QStringLiteral("Stopped"), Look::Neutral);
        else if (e.kind != LineError::Kind::Interrupted)
            showState(QStringLiteral("STOPPED: ") + e.message, Look::Fail);
    }
    tally_ = productionLine.tally();
    showCounts(tally_);
    running_ = false;
    stopAsked_ = false;
    enableButtons();
}

void ProductionWindow::stop()
{
    if (!running_)
        return;
    stopAsked_ = true;
    enableButtons();
}

void ProductionWindow::closeEvent(QCloseEvent *event)
{
    // Asks nothing: a running write ends at its next chunk, with the board left clean.
    if (running_)
        closing_ = true;
    event->accept();
}

} // namespace zelno::ui
