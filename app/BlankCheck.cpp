// Blank check of the selected bank.
#include "app/Flasher.h"

namespace zelno::inline app {

namespace {
// Reads other than 0xFF that one whole run tolerates before the range counts as not blank.
constexpr uint8_t kBlankReads = 10;
} // namespace

void Flasher::blankcheck_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    report.line(app::texts::blankChecking);
    blankcheckX();
}

void Flasher::blankcheckX()
{
    RunFrame frame(*this, true);
    if (!frame)
        return;
    const int32_t start = selStart;
    const int32_t end = selEnd;
    logText = app::texts::checkingRange(start, end) + CRLF;
    report.append(logText);

    // The progress test runs on the absolute address: the first update comes at the
    // first address of the range that is a multiple of the step.
    int32_t v = hwRaw;
    differences.begin(app::Differences::Run::BlankCheck, start, end - start + 1);
    const int32_t a = start + int32_t(runSteps.compare(uint32_t(start), {}, uint32_t(end - start + 1),
                                                    {progress, start, kBlankReads}, v, noteDifference()));
    hwRaw = v;
    differences.end(a <= end ? a : -1);

    const bool answers = frame.answers();
    if (a <= end && !libraryCallFailed()) {
        const QString error = app::texts::blankError(a, hwRaw);
        logText = error;
        statusText = app::texts::notBlank;
        report.DoText(error + CRLF + statusText + CRLF + CRLF, error, QString(), QString());
    } else if (answers) {
        report.closing(app::texts::blankOk);
    }
    if (!answers)
        frame.lost(app::texts::runBlankCheck);
}

} // namespace zelno::app
