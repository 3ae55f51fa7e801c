// Read the selected bank into the buffer; verify it against the buffer.
#include "app/Flasher.h"
#include "app/Runs.h"

namespace zelno::inline app {

namespace {

const QString &kVerifyEmpty = app::texts::verifyEmpty;
// Reads that may disagree with the buffer in one whole run before it counts as a difference.
constexpr uint8_t kVerifyReads = 5;


} // namespace

void Runs::read_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    f_.report.line(app::texts::reading);
    readX();
}

void Runs::readX()
{
    Flasher::RunFrame frame(f_, true);
    if (!frame)
        return;
    const int32_t index = f_.selIndex;
    const int32_t start = f_.selStart;
    const int32_t length = f_.selLength;

    int32_t v = f_.hwRaw;
    f_.runSteps.read(uint32_t(start), std::span<uint8_t>(f_.flashBuf.data() + start, size_t(length)), {f_.progress}, v);
    f_.hwRaw = v;
    f_.editor.replaced(start, length);

    if (!frame.answers()) {
        // The range now holds floating-line values, not the chip's data: it must not
        // count as filled, or Program would write them back.
        frame.lost(app::texts::runRead);
        frame.end();
        f_.bufferView.setBankFilled(index, false);
        f_.bankSel.showBankSelection();
        return;
    }
    f_.bufferView.buildCrcText();
    const QString text = app::texts::readDone(length);
    f_.report.closing(text, f_.crcText);
    frame.end();
    f_.bufferView.setBankFilled(index, true);
    f_.bankSel.showBankSelection();
}

void Runs::verify_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    f_.check_comp_mode();
    if (!f_.takeFilledRange(kVerifyEmpty))
        return;
    f_.report.line(app::texts::verifying);
    verifyX();
}

void Runs::verifyX()
{
    Flasher::RunFrame frame(f_, kVerifyEmpty);
    if (!frame)
        return;
    const int32_t start = f_.selStart;
    const int32_t length = f_.selLength;
    const uint8_t *const buf = f_.flashBuf.data() + start;

    int32_t v = f_.hwRaw;
    f_.differences.begin(app::Differences::Run::Verify, start, length);
    const int32_t i = int32_t(f_.runSteps.compare(uint32_t(start), std::span<const uint8_t>(buf, size_t(length)),
                                            uint32_t(length), {f_.progress, 0, kVerifyReads}, v, noteDifference()));
    f_.hwRaw = v;
    f_.differences.end(i < length ? std::optional(uint32_t(start + i)) : std::nullopt);

    const bool answers = frame.answers();
    if (!answers)
        f_.differences.clear();   // floating lines were read: no list rather than a wrong one
    if (i < length && !f_.libraryCallFailed())
        f_.report.closing(app::texts::verifyError(int64_t(start) + i, buf[i], f_.hwRaw));
    else if (answers)
        f_.report.closing(app::texts::verifyOk);
    if (!answers)
        frame.lost(app::texts::runVerify);
}

} // namespace zelno::app
