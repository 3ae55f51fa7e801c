// Programming the selected bank from the buffer in unlock bypass mode.
#include "app/Flasher.h"

namespace zelno::inline app {

namespace {

const QString &kProgramEmpty = app::texts::programEmpty;

} // namespace

void Flasher::program_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!programmable())
        return;
    report.line(app::texts::programming);
    programX();
}

bool Flasher::programmable()
{
    if (!captionText.isEmpty())
        setCaption(captionText);
    check_comp_mode();
    return takeFilledRange(kProgramEmpty);
}

void Flasher::programX()
{
    RunFrame frame(*this, kProgramEmpty);
    if (!frame)
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;
    const uint8_t *const buf = flashBuf.data() + start;

    int32_t v = hwRaw;
    // In bypass mode, left again before anything is reported.
    const int32_t i =
        int32_t(runSteps.program(uint32_t(start), std::span<const uint8_t>(buf, size_t(length)), {progress}, v));
    hwRaw = v;

    const bool answers = frame.answers();
    if (i < length && !libraryCallFailed()) {
        const QString error = app::texts::programError(int64_t(start) + i);
        const QString &hint = app::texts::programHint;
        logText = error;
        statusText = hint;
        report.DoText(error + CRLF + hint + CRLF + CRLF, error, QString(), QString());
    } else if (answers) {
        report.closing(app::texts::programDone);
        editor.settled(start, length);
    }
    if (!answers)
        frame.lost(app::texts::runProgramming);
}

} // namespace zelno::app
