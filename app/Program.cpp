// Programming the selected bank from the buffer in unlock bypass mode.
#include "app/Flasher.h"
#include "app/Runs.h"

namespace zelno::inline app {

namespace {

const QString &kProgramEmpty = app::texts::programEmpty;

} // namespace

void Runs::program_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!programmable())
        return;
    f_.report.line(app::texts::programming);
    programX();
}

bool Runs::programmable()
{
    if (!f_.captionText.isEmpty())
        f_.setCaption(f_.captionText);
    f_.check_comp_mode();
    return f_.takeFilledRange(kProgramEmpty);
}

void Runs::programX()
{
    Flasher::RunFrame frame(f_, kProgramEmpty);
    if (!frame)
        return;
    const int32_t start = f_.selStart;
    const int32_t length = f_.selLength;
    const uint8_t *const buf = f_.flashBuf.data() + start;

    int32_t v = f_.hwRaw;
    // In bypass mode, left again before anything is reported.
    const int32_t i =
        int32_t(f_.runSteps.program(uint32_t(start), std::span<const uint8_t>(buf, size_t(length)), {f_.progress}, v));
    f_.hwRaw = v;

    const bool answers = frame.answers();
    if (i < length && !f_.libraryCallFailed()) {
        reportProgramError(int64_t(start) + i);
    } else if (answers) {
        f_.report.closing(app::texts::programDone);
        f_.editor.settled(start, length);
    }
    if (!answers)
        frame.lost(app::texts::runProgramming);
}

void Runs::reportProgramError(int64_t address)
{
    const QString error = app::texts::programError(address);
    const QString &hint = app::texts::programHint;
    f_.logText = error;
    f_.statusText = hint;
    f_.report.DoText(error + CRLF + hint + CRLF + CRLF, error, QString(), QString());
}

} // namespace zelno::app
