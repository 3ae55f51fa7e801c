// The chip's command set over the board library: sequences, polls, the operation
// frame and the progress display every operation shares.
#include "app/Flasher.h"
#include "app/Runs.h"


namespace zelno::inline app {

int32_t Flasher::readFlashID()
{
    if (!activate(true))
        return -1;
    yield();
    // A chip that an earlier program left erasing is waited for (the window stays live).
    const flash::ChipCodes codes =
        chip.identify([this](int32_t id) { return tables.find(id).has_value(); }, [this] { yield(); });
    flashLayout = -1;
    flashID = codes.id();
    int32_t result = -1;
    if (const auto found = tables.find(flashID)) {
        flashLayout = found->layout;
        flashType = found->nameIndex;
        result = flashID;
    }
    // Both codes 0xFF is what floating port lines give: when the board is gone no chip
    // was read, and the next erase must identify again instead of calling it unknown.
    if (codes.floating()) {
        if (!boardStillAnswers()) {
            flashID = -1;
            result = -1;
        }
        accessClosed_ = false;
        return result;
    }
    activate(false);
    return result;
}

bool Flasher::frameBegin(bool takeRange)
{
    accessClosed_ = false;
    if (!activate(true)) {
        // Only a library that cannot be called gets here: the search itself never gives up.
        reportNoLibrary();
        return false;
    }
    io.clearFailure();
    set_controls_enabled(false);
    if (takeRange && !bufferView.takeBankRange()) {
        report.DoText(app::texts::noBank + CRLF + CRLF, app::texts::noBank, QString(), QString());
        frameEnd();
        return false;
    }
    return true;
}

bool Flasher::boardStillAnswers()
{
    // Access goes off first, so the echo stays outside the run's access bracket.
    accessClosed_ = true;
    const bool answers = link.endOfRun();
    return answers && !libraryCallFailed();
}

void Flasher::reportNoLibrary()
{
    report.DoText(app::texts::noLibrary + CRLF + CRLF, app::texts::noLibrary, QString(), QString());
}

void Flasher::reportLostBoard(const QString &what)
{
    report.closing(libraryCallFailed() ? io.failureReason() : app::texts::lostBoard(what));
    link.chipStateUnknown();
}

int32_t Runs::selectedBank()
{
    f_.check_comp_mode();
    const int32_t index = f_.bankSel.bankIndex();
    if (index < 0)
        f_.report.closing(app::texts::noBank);
    return index;
}

bool Flasher::takeFilledRange(const QString &emptyText)
{
    if (!takeRangeOrRefuse())
        return false;
    if (bufferView.isBankFilled(selIndex))
        return true;
    report.closing(emptyText);
    return false;
}

ops::MismatchNote Runs::noteDifference()
{
    return [d = &f_.differences](int32_t at, int32_t want, int32_t value) {
        d->note(uint32_t(d->start() + at), uint8_t(want), value);
    };
}

bool Flasher::frameBeginFilled(const QString &emptyText)
{
    if (!frameBegin(true))
        return false;
    // The connection check inside the frame may have moved the bank list.
    if (bufferView.isBankFilled(selIndex))
        return true;
    report.closing(emptyText);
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

int32_t WindowProgress::begin(int32_t length)
{
    pct = 0;
    step = int32_t(roundHalfEven(double(length - 1) / 100.0));
    if (step < 1)
        step = 1;
    return step;
}

void WindowProgress::show()
{
    f_.ctl.setText(Ctl::status_disp, app::texts::percentDone(int(pct)));
    ++pct;
    f_.ui.yield();
}

} // namespace zelno::app
