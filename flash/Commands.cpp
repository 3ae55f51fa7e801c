// The chip's command set over the board library: sequences, polls, the operation
// frame and the progress display every operation shares.
#include "app/Flasher.h"

#include <cmath>

namespace zelno {

namespace {
// A byte program on these chips takes microseconds; a board that keeps answering
// "busy" without ever raising DQ5 for this long is not programming any more.
constexpr double kProgramPollLimit = 1.0;
constexpr int kProgramPollClockEvery = 4096;
constexpr int kErasePollYieldEvery = 35000;
constexpr double kEraseLimit = 35.0;
} // namespace

void Flasher::unlockCycles()
{
    writeAt(0xAA, 0xAAA);
    writeAt(0x55, 0x555);
}

void Flasher::autoselectSequence()
{
    unlockCycles();
    writeAt(0x90, 0xAAA);
}

void Flasher::resetCommand()
{
    writeAt(0xF0, 0x000);
}

void Flasher::chipEraseSequence()
{
    unlockCycles();
    writeAt(0x80, 0xAAA);
    unlockCycles();
    writeAt(0x10, 0xAAA);
}

void Flasher::sectorEraseSequence(int32_t sectorAddress)
{
    unlockCycles();
    writeAt(0x80, 0xAAA);
    unlockCycles();
    writeAt(0x30, sectorAddress);
}

void Flasher::bypassEntry()
{
    unlockCycles();
    writeAt(0x20, 0xAAA);
}

void Flasher::bypassProgram(int32_t data)
{
    writeCycle(0xA0);
    writeCycle(data);
}

void Flasher::bypassExit()
{
    writeCycle(0x90);
    writeCycle(0xF0);
}

void Flasher::byteProgramSequence(int32_t address, int32_t data)
{
    unlockCycles();
    writeAt(0xA0, 0xAAA);
    writeAt(data, address);
}

int32_t Flasher::readFlashID()
{
    if (!activate(true))
        return -1;
    yield();
    autoselectSequence();
    int32_t manufacturer = 0;
    int32_t device = 0;
    setAddress(0x000);
    readCycle(manufacturer);
    setAddress(0x002);
    readCycle(device);
    flashLayout = -1;
    flashID = manufacturer * 256 + device;
    int32_t result = -1;
    for (int32_t i = 0; i < flashIdCount && i < kIdRows; ++i) {
        // Empty rows (-1) never match, whatever the chip answered.
        if (flashIdTable[i][0] != -1 && flashIdTable[i][0] == flashID) {
            flashLayout = flashIdTable[i][1];
            flashType = flashIdTable[i][2];
            result = flashID;
            break;
        }
    }
    resetCommand();
    // Both codes 0xFF is what floating port lines give: when the board is gone no chip
    // was read, and the next erase must identify again instead of calling it unknown.
    if (manufacturer == 0xFF && device == 0xFF) {
        if (!boardStillAnswers()) {
            flashID = -1;
            result = -1;
            chipNeedsReset_ = true;
        }
        accessClosed_ = false;
        return result;
    }
    activate(false);
    return result;
}

bool Flasher::programPoll(int32_t data, int32_t &v, bool firstReadDone)
{
    int spins = 0;
    double started = -1.0;
    for (;;) {
        if (!firstReadDone)
            readCycle(v);
        firstReadDone = false;
        if (((v ^ data) & 0x80) == 0)
            return true;
        if ((v & 0x20) == 0) {
            // Still busy. Look at the clock only now and then: the usual byte is done
            // after a read or two, and the loop must stay as fast as the bus.
            if (++spins == kProgramPollClockEvery) {
                spins = 0;
                const double t = clock.now();
                if (started < 0.0)
                    started = t;
                else if (t - started > kProgramPollLimit)
                    return false;
            }
            continue;
        }
        readCycle(v);
        if (((v ^ data) & 0x80) == 0)
            return true;
        yield();
        readCycle(v);
        return (v & 0xFF) == data;
    }
}

bool Flasher::erasePoll(bool chipErase, double &elapsed)
{
    int32_t previous = 1;
    int32_t current = 0;
    int32_t polls = 0;
    long reads = 0;
    const double start = clock.now();
    const double deadline = start + kEraseLimit;
    for (;;) {
        // Two equal reads mean the status bits stopped toggling; a single read can
        // only prove the end by showing the erased value.
        if (current == 0xFF || (reads >= 2 && current == previous))
            break;
        previous = current;
        readCycle(current);
        ++reads;
        if (polls == kErasePollYieldEvery) {
            polls = 0;
            if (chipErase)
                DoText(QString(), ctl.text(QStringLiteral("status_disp")) + QLatin1Char('.'), QString(),
                       QString());
            yield();
        }
        ++polls;
        if (!(std::floor(deadline) > std::floor(clock.now())))
            return false;
    }
    elapsed = clock.now() - start;
    return true;
}

bool Flasher::frameBegin(bool takeRange)
{
    accessClosed_ = false;
    if (!activate(true)) {
        // Only a library that cannot be called gets here: the search itself never gives up.
        const QString text = QStringLiteral("Error, the Zelno board library can't be used, the board was not accessed");
        DoText(text + CRLF + CRLF, text, QString(), QString());
        return false;
    }
    set_controls_enabled(false);
    if (takeRange && !takeBankRange()) {
        DoText(QStringLiteral("No bank selected: choose a bank in the list first") + CRLF + CRLF,
               QStringLiteral("No bank selected: choose a bank in the list first"), QString(), QString());
        frameEnd();
        return false;
    }
    return true;
}

bool Flasher::boardStillAnswers()
{
    // Access goes off first, so the echo stays outside the run's access bracket, and off
    // again afterwards, where the echo test left the nibble.
    activate(false);
    accessClosed_ = true;
    const int16_t port = int16_t(io.lptBase);
    bool answers = port != 0;
    for (const uint8_t n : {uint8_t(1), uint8_t(2), uint8_t(4), uint8_t(8)}) {
        if (!answers)
            break;
        int32_t value = -1;
        io.SetNibble(port, 8, n, compMode);
        io.GetConfig(port, &value, compMode);
        answers = value == n;
    }
    io.SetNibble(port, 8, 0, compMode);
    return answers;
}

void Flasher::reportLostBoard(const QString &what)
{
    const QString text = QStringLiteral("Error, the Zelno Board stopped answering during the ") + what +
                         QStringLiteral(", the result is not valid: please check the connection and try again");
    logText = text;
    DoText(text + CRLF + CRLF, text, QString(), QString());
    chipNeedsReset_ = true;
}

bool Flasher::takeFilledRange(const QString &emptyText)
{
    QString refusal;
    if (!takeBankRange())
        refusal = QStringLiteral("No bank selected: choose a bank in the list first");
    else if (!isBankFilled(selIndex))
        refusal = emptyText;
    else
        return true;
    logText = refusal;
    DoText(refusal + CRLF + CRLF, refusal, QString(), QString());
    return false;
}

bool Flasher::frameBeginFilled(const QString &emptyText)
{
    if (!frameBegin(true))
        return false;
    // The connection check inside the frame may have moved the bank list.
    if (isBankFilled(selIndex))
        return true;
    logText = emptyText;
    DoText(emptyText + CRLF + CRLF, emptyText, QString(), QString());
    frameEnd();
    return false;
}

void Flasher::frameEnd()
{
    if (!accessClosed_)
        activate(false);
    accessClosed_ = false;
    set_controls_enabled(true);
}

void Flasher::progressBegin(int32_t length)
{
    progressPct = 0;
    progressStep = int32_t(roundHalfEven(double(length - 1) / 100.0));
    if (progressStep < 1)
        progressStep = 1;
}

void Flasher::progressShow()
{
    ctl.setText(QStringLiteral("status_disp"),
                QStringLiteral("%1% Done ...").arg(int(progressPct), 3, 10, QLatin1Char('0')));
    ++progressPct;
    yield();
}

} // namespace zelno
