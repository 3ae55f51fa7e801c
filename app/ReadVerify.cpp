// Read the selected bank into the buffer; verify it against the buffer.
#include "app/Flasher.h"

namespace zelno::inline app {

namespace {

const QString &kVerifyEmpty = app::texts::verifyEmpty;
// Reads that may disagree with the buffer in one whole run before it counts as a difference.
constexpr uint8_t kVerifyReads = 5;


} // namespace

void Flasher::read_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!bankSelected())
        return;
    report.line(app::texts::reading);
    readX();
}

void Flasher::readX()
{
    RunFrame frame(*this, true);
    if (!frame)
        return;
    const int32_t index = selIndex;
    const int32_t start = selStart;
    const int32_t length = selLength;

    int32_t v = hwRaw;
    runSteps.read(uint32_t(start), std::span<uint8_t>(flashBuf.data() + start, size_t(length)), {progress}, v);
    hwRaw = v;
    editor.replaced(start, length);

    if (!frame.answers()) {
        // The range now holds floating-line values, not the chip's data: it must not
        // count as filled, or Program would write them back.
        frame.lost(app::texts::runRead);
        frame.end();
        bufferView.setBankFilled(index, false);
        bankSel.showBankSelection();
        return;
    }
    bufferView.buildCrcText();
    const QString text = app::texts::readDone(length);
    report.closing(text, crcText);
    frame.end();
    bufferView.setBankFilled(index, true);
    bankSel.showBankSelection();
}

void Flasher::verify_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    check_comp_mode();
    if (!takeFilledRange(kVerifyEmpty))
        return;
    report.line(app::texts::verifying);
    verifyX();
}

void Flasher::verifyX()
{
    RunFrame frame(*this, kVerifyEmpty);
    if (!frame)
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;
    const uint8_t *const buf = flashBuf.data() + start;

    int32_t v = hwRaw;
    differences.begin(app::Differences::Run::Verify, start, length);
    const int32_t i = int32_t(runSteps.compare(uint32_t(start), std::span<const uint8_t>(buf, size_t(length)),
                                            uint32_t(length), {progress, 0, kVerifyReads}, v, noteDifference()));
    hwRaw = v;
    differences.end(i < length ? int64_t(start) + i : -1);

    const bool answers = frame.answers();
    if (i < length && !libraryCallFailed())
        report.closing(app::texts::verifyError(int64_t(start) + i, buf[i], hwRaw));
    else if (answers)
        report.closing(app::texts::verifyOk);
    if (!answers)
        frame.lost(app::texts::runVerify);
}

} // namespace zelno::app
