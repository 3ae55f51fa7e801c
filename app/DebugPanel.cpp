// The hidden service view: single-byte read and program, and the click sequence that
// opens it.
#include "app/DebugPanel.h"
#include "app/Flasher.h"

namespace zelno::inline app {

namespace {

using SeqLabel = DebugPanel::Label;

// The labels to click, in order, within the time window of TimerDebug.
constexpr SeqLabel kSequence[4] = {DebugPanel::BankText, DebugPanel::Label20, DebugPanel::Label14,
                                   DebugPanel::Label20};
constexpr int32_t kSeqIdle = 0;

constexpr uint32_t kLastAddress = 0xFFFFF;

constexpr Ctl kTimerDebug = Ctl::TimerDebug;

// The leading hexadecimal digits of a box, as the user typed them (for messages).
QString hexDigitsOf(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && QStringLiteral("0123456789abcdefABCDEF").contains(text.at(n)))
        ++n;
    return text.left(n).toUpper();
}

// The address box: empty or non-hexadecimal text reads as 0. An address outside the
// chip would wrap on the board's 20-bit register and hit a byte the user did not ask
// for, so it is refused with `error` set.
uint32_t addressOf(const QString &text, QString &error)
{
    bool overflow = false;
    const uint32_t a = parseHexPrefix(text, &overflow);
    if (overflow || a > kLastAddress)
        error += app::texts::debugAddressOutside(hexDigitsOf(text));
    return a;
}

// The data box: a byte, 00 to FF.
uint32_t dataOf(const QString &text, QString &error)
{
    bool overflow = false;
    const uint32_t d = parseHexPrefix(text, &overflow);
    if (overflow || d > 0xFF)
        error += app::texts::debugValueNotByte(hexDigitsOf(text));
    return d;
}

} // namespace

void DebugPanel::show(bool debug_flag)
{
    static constexpr Ctl panel[] = {Ctl::hexadr, Ctl::hexdatin, Ctl::dbread,
                                    Ctl::hexdat, Ctl::dbprog,   Ctl::Frame1};
    f_.ctl.setHeight(Ctl::Form1, debug_flag ? 726 : 545);
    for (Ctl n : panel)
        f_.ctl.setEnabled(n, debug_flag);
    for (Ctl n : panel)
        f_.ctl.setVisible(n, debug_flag);
    f_.debugShown = debug_flag;
}

bool DebugPanel::takeBoxes(uint32_t *data, uint32_t &address)
{
    QString error;
    if (data)
        *data = dataOf(f_.ctl.text(Ctl::hexdat), error);
    address = addressOf(f_.ctl.text(Ctl::hexadr), error);
    if (!error.isEmpty())
        f_.report.append(error);
    return error.isEmpty();
}

void DebugPanel::readClicked()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    // A bad box is refused before the board is touched.
    uint32_t address = 0;
    if (!takeBoxes(nullptr, address))
        return;
    Flasher::RunFrame frame(f_, false);
    if (!frame)
        return;
    // The box is taken once access is on: the connection check may have waited for the
    // board, and the user may have corrected the address meanwhile.
    if (!takeBoxes(nullptr, address))
        return;
    f_.chip.setAddress(int32_t(address));
    f_.chip.read(f_.hwRaw);
    if (frame.answers())
        f_.ctl.setText(Ctl::hexdatin, hexN(f_.hwRaw, 2));
    else
        frame.lost(app::texts::runDebugRead);
}

void DebugPanel::programClicked()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    uint32_t data = 0;
    uint32_t address = 0;
    // A bad box is refused before the board is touched; the boxes count as they stand
    // once access is on (the connection check may have waited for the board).
    if (!takeBoxes(&data, address))
        return;
    Flasher::RunFrame frame(f_, false);
    if (!frame)
        return;
    if (!takeBoxes(&data, address))
        return;
    f_.chip.byteProgramSequence(int32_t(address), int32_t(data));
    // A failed byte is left as the chip reports it: no reset command, so the chip's
    // state can still be looked at with "read".
    QString text;
    const bool done = f_.chip.programPoll(int32_t(data), f_.hwRaw);
    const bool answers = frame.answers();
    if (done && answers)
        text = app::texts::debugProgramOk + CRLF;
    else if (!done)
        text = app::texts::programError(address) + CRLF +
               app::texts::programHint +
               CRLF + CRLF;
    f_.report.append(text);
    if (!answers)
        frame.lost(app::texts::runDebugProgram);
}

void DebugPanel::hideClicked()
{
    show(false);
    f_.debugSeq = kSeqIdle;
    f_.ctl.setEnabled(kTimerDebug, false);
    // Hidden switches must not stay in charge: untick and run the box's own handling,
    // which also disables "take".
    f_.ctl.setChecked(Ctl::en_switches, false);
    f_.en_switches_Click();
}

void DebugPanel::timerTicked()
{
    f_.debugSeq = kSeqIdle;
    f_.ctl.setEnabled(kTimerDebug, false);
}

void DebugPanel::labelClicked(Label label)
{
    if (f_.debugSeq == kSeqIdle) {
        if (label != kSequence[0])
            return;
        f_.debugSeq = 1;
        // A new beginning always gets the full 5 s, also when the timer still runs
        // from a sequence that went wrong: stopping and starting restarts it.
        f_.ctl.setEnabled(kTimerDebug, false);
        f_.ctl.setEnabled(kTimerDebug, true);
        return;
    }
    const int32_t next = f_.debugSeq;   // index of the click expected now
    if (next < 1 || next > 3 || label != kSequence[next]) {
        f_.debugSeq = kSeqIdle;
        return;
    }
    if (next < 3) {
        f_.debugSeq = next + 1;
        return;
    }
    // Last click: progress stays at three, so clicking it again shows the panel again.
    f_.ctl.setEnabled(kTimerDebug, false);
    show(true);
}

} // namespace zelno::app
