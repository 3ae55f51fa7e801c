// Blank check of the selected bank.
#include "app/Flasher.h"
#include "app/Runs.h"

namespace zelno::inline app {

namespace {
// Reads other than 0xFF that one whole run tolerates before the range counts as not blank.
constexpr uint8_t kBlankReads = 10;
} // namespace

void Runs::blankcheck_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    f_.report.line(app::texts::blankChecking);
    blankcheckX();
}

void Runs::blankcheckX()
{
    Flasher::RunFrame frame(f_, true);
    if (!frame)
        return;
    const int32_t start = f_.selStart;
    const int32_t end = f_.selEnd;
    f_.logText = app::texts::checkingRange(start, end) + CRLF;
    f_.report.append(f_.logText);

    // The progress test runs on the absolute address: the first update comes at the
    // first address of the range that is a multiple of the step.
    int32_t v = f_.hwRaw;
    f_.differences.begin(app::Differences::Run::BlankCheck, start, end - start + 1);
    const int32_t a = start + int32_t(f_.runSteps.compare(uint32_t(start), {}, uint32_t(end - start + 1),
                                                    {f_.progress, start, kBlankReads}, v, noteDifference()));
    f_.hwRaw = v;
    f_.differences.end(a <= end ? std::optional(uint32_t(a)) : std::nullopt);

    const bool answers = frame.answers();
    if (!answers)
        f_.differences.clear();   // floating lines were read: no list rather than a wrong one
    if (a <= end && !f_.libraryCallFailed()) {
        const QString error = app::texts::blankError(a, f_.hwRaw);
        f_.logText = error;
        f_.statusText = app::texts::notBlank;
        f_.report.DoText(error + CRLF + f_.statusText + CRLF + CRLF, error, QString(), QString());
    } else if (answers) {
        f_.report.closing(app::texts::blankOk);
    }
    if (!answers)
        frame.lost(app::texts::runBlankCheck);
}

} // namespace zelno::app
