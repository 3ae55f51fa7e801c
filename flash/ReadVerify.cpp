// Read the selected bank into the buffer; verify it against the buffer.
#include "app/Flasher.h"

namespace zelno {

namespace {

const QString kNoBank = QStringLiteral("No bank selected: choose a bank in the list first");
const QString kVerifyEmpty =
    QStringLiteral("Buffer is empty, first open a file for verifying with Zelno Board data");
// Reads that may disagree with the buffer in one whole run before it counts as a difference.
constexpr uint8_t kVerifyReads = 5;

// Closing message of a run: logged with an empty line after it and shown on the status line.
void closing(Flasher &f, const QString &text)
{
    f.logText = text;
    f.DoText(text + CRLF + CRLF, text, QString(), QString());
}

} // namespace

void Flasher::read_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    check_comp_mode();
    if (bankIndex() < 0) {
        closing(*this, kNoBank);
        return;
    }
    logText = QStringLiteral("Reading...");
    DoText(logText + CRLF, QString(), QString(), QString());
    readX();
}

void Flasher::readX()
{
    if (!frameBegin(true))
        return;
    const int32_t index = selIndex;
    const int32_t start = selStart;
    const int32_t length = selLength;

    flash::ProgressCountdown countdown(progress, length);
    flash::ByteBus bus(chip);
    int32_t v = hwRaw;
    flash::readBytes(bus, countdown, start, std::span<uint8_t>(flashBuf.data() + start, size_t(length)), v);
    hwRaw = v;

    if (!boardStillAnswers()) {
        // The range now holds floating-line values, not the chip's data: it must not
        // count as filled, or Program would write them back.
        reportLostBoard(QStringLiteral("read"));
        frameEnd();
        setBankFilled(index, false);
        showBankSelection();
        return;
    }
    buildCrcText();
    const QString text = QStringLiteral("Read Done, 0x") + hexN(length, 6) +
                         QStringLiteral(" Bytes read from Zelno Board to Buffer");
    logText = text;
    DoText(text + CRLF + CRLF, text, QString(), crcText);
    frameEnd();
    setBankFilled(index, true);
    showBankSelection();
}

void Flasher::verify_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    check_comp_mode();
    if (!takeFilledRange(kVerifyEmpty))
        return;
    logText = QStringLiteral("Verifying...");
    DoText(logText + CRLF, QString(), QString(), QString());
    verifyX();
}

void Flasher::verifyX()
{
    if (!frameBeginFilled(kVerifyEmpty))
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;
    const uint8_t *const buf = flashBuf.data() + start;

    flash::ProgressCountdown countdown(progress, length);
    flash::ByteBus bus(chip);
    int32_t v = hwRaw;
    const int32_t i = int32_t(
        flash::verifyBytes(bus, countdown, start, std::span<const uint8_t>(buf, size_t(length)), kVerifyReads, v));
    hwRaw = v;

    const bool answers = boardStillAnswers();
    if (i < length)
        closing(*this, QStringLiteral("Verify Error on Adresse 0x") + hexN(int64_t(start) + i, 6) +
                           QStringLiteral(" Buffer data is 0x") + hexN(buf[i], 2) +
                           QStringLiteral(", Zelno board data is 0x") + hexN(hwRaw, 2));
    else if (answers)
        closing(*this, QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data"));
    if (!answers)
        reportLostBoard(QStringLiteral("verify"));
    frameEnd();
}

} // namespace zelno
