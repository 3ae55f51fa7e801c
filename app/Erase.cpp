// Chip erase and bank erase sector by sector.
#include "app/Flasher.h"
#include "app/Runs.h"
#include "ops/Sectors.h"

#include <vector>

namespace zelno::inline app {

namespace {

constexpr Ctl kStatus = Ctl::status_disp;

void timedOut(Flasher &f)
{
    f.report.closing(app::texts::eraseTimeout);
}

// The closing line of an erase done within `seconds`, its time added to the status line.
void erased(Flasher &f, const QString &seconds)
{
    const QString within = app::texts::doneWithin(seconds);
    f.logText = app::texts::erasedWithin(within);
    f.report.DoText(f.logText + CRLF + CRLF, f.ctl.text(kStatus) + within, QString(), QString());
}

} // namespace

void Runs::erase_Click()
{
    // The scope covers a whole bank erase, from its sector walk to its closing line.
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    eraseX();
}

void Runs::eraseX()
{
    // Read once: the same entry decides chip or sector erase and gives the range.
    const int32_t index = selectedBank();
    if (index < 0)
        return;
    f_.report.line(app::texts::erasing);
    if (index == 0) {
        eraseChipX();
        return;
    }

    if (!chipLayoutKnown())
        return;
    // From the sector walk to the closing line no other handler may come in: the sector
    // frames switch flash access but leave the controls off until the bank is done.
    Flasher::ControlsHold hold(f_);
    const std::vector<int32_t> sectors = sectorsOfBank(index);
    f_.logText = app::texts::bankEraseStart;
    f_.report.append(app::texts::bankEraseStart);
    int32_t total = 0;
    for (const int32_t sector : sectors) {
        f_.yield();
        const int32_t seconds = eraseSectorsX(sector);
        // A sector that timed out has said so; going on would erase around a faulty
        // sector and then claim the bank done.
        if (seconds < 0)
            return;
        total += seconds;
    }
    erased(f_, QString::number(total));
}

bool Runs::chipLayoutKnown()
{
    if (f_.flashID == -1 && f_.readFlashID() == -1) {
        // Still -1: the identification never reached the chip.
        if (f_.flashID == -1) {
            f_.reportLostBoard(app::texts::runIdentification);
            return false;
        }
        const QString text = app::texts::unknownChipId(f_.flashID);
        f_.logText = text;
        f_.report.append(text + CRLF);
        return false;
    }
    if (f_.flashLayout < 0) {
        f_.report.closingLogOnly(app::texts::unknownChip);
        return false;
    }
    return true;
}

std::vector<int32_t> Runs::sectorsOfBank(int32_t index)
{
    // Every sector of the layout that overlaps [S, E), taken as a copy: the yields of
    // the walk may run any handler.
    const auto &range = f_.bankRanges[size_t(index)];
    return ops::sectorsOfBank(f_.tables.layout(f_.flashLayout), range[0], range[1], [this] { f_.yield(); });
}

void Runs::eraseChipX()
{
    Flasher::RunFrame frame(f_, false);
    if (!frame)
        return;
    f_.ctl.setText(kStatus, app::texts::erasingStatus);
    f_.yield();
    double elapsed = 0.0;
    const auto dot = [this] {
        f_.report.status(f_.ctl.text(kStatus) + QLatin1Char('.'));
        f_.yield();
    };
    if (!f_.runSteps.erase(std::nullopt, elapsed, dot)) {
        timedOut(f_);
    } else if (!frame.answers()) {
        frame.lost(app::texts::runErase);
    } else {
        erased(f_, formatSeconds(elapsed));
    }
}

int32_t Runs::eraseSectorsX(int32_t address)
{
    Flasher::RunFrame frame(f_, false);
    if (!frame)
        return -1;
    f_.ctl.setText(kStatus, app::texts::erasingStatus);
    f_.yield();
    double elapsed = 0.0;
    int32_t result = -1;
    if (!f_.runSteps.erase(uint32_t(address), elapsed, [this] { f_.yield(); }))
        timedOut(f_);
    else if (!frame.answers())
        frame.lost(app::texts::runErase);   // -1 ends the bank erase as a time-out does
    else
        result = int32_t(roundHalfEven(roundHalfEven(elapsed, 2), 0));
    return result;
}



} // namespace zelno::app
