// Programming the selected bank from the buffer in unlock bypass mode.
#include "app/Flasher.h"

namespace zelno {

namespace {

const QString kProgramEmpty =
    QStringLiteral("Buffer is empty, first open a file to program, or read back data from Zelno Board");

} // namespace

void Flasher::program_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!captionText.isEmpty())
        setCaption(captionText);
    check_comp_mode();
    // On false the refusal has already been shown and logged, so there is nothing left to report.
    if (!takeFilledRange(kProgramEmpty))
        return;
    logText = QStringLiteral("Programming...");
    DoText(logText + CRLF, QString(), QString(), QString());
    programX();
}

void Flasher::programX()
{
    // Checks the selection again inside the frame; on false the message is out and no frame is
    // left open, so frameEnd must not follow.
    if (!frameBeginFilled(kProgramEmpty))
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;
    const uint8_t *const buf = flashBuf.data() + start;

    flash::ProgressCountdown countdown(progress, length);
    // Has to come before programBytes, which sends just 0xA0 and the data for each byte.
    chip.bypassEntry();
    flash::ByteBus bus(chip);
    int32_t v = hwRaw;
    const int32_t i =
        int32_t(flash::programBytes(bus, countdown, start, std::span<const uint8_t>(buf, size_t(length)), v));
    hwRaw = v;
    // Out of bypass mode on every way out, before anything is reported.
    chip.bypassExit();

    // Switches board access off, so it must follow the last chip cycle; frameEnd then skips its
    // own switch-off.
    const bool answers = boardStillAnswers();
    if (i < length) {
        // i counts from the bank start: start 0x10000 with i = 0x25 reports address 0x10025.
        const QString error = QStringLiteral("programing Error, on Adresse: 0x") + hexN(int64_t(start) + i, 6);
        const QString hint =
            QStringLiteral("please make sure that the Zelno Board is erased before you try to program !");
        logText = error;
        statusText = hint;
        DoText(error + CRLF + hint + CRLF + CRLF, error, QString(), QString());
    } else if (answers) {
        const QString text = QStringLiteral("programing finished without error. Please do now a Verify to make sure") +
                             CRLF + QStringLiteral("the content in the Zelno Board is same as in Buffer");
        logText = text;
        DoText(text + CRLF + CRLF, text, QString(), QString());
    }
    // Comes after the other results so that its text is the one left in logText; a failed byte on
    // a lost board shows both messages.
    if (!answers)
        reportLostBoard(QStringLiteral("programming"));
    frameEnd();
}

} // namespace zelno
