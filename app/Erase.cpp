// Chip erase and bank erase sector by sector.
#include "app/Flasher.h"
#include "ops/Sectors.h"

#include <vector>

namespace zelno::inline app {

namespace {

constexpr Ctl kStatus = Ctl::status_disp;

void timedOut(Flasher &f)
{
    f.report.closing(app::texts::eraseTimeout);
}

} // namespace

void Flasher::erase_Click()
{
    // The scope covers a whole bank erase, from its sector walk to its closing line.
    OpScope op(*this);
    if (!op.ok)
        return;
    eraseX();
}

void Flasher::eraseX()
{
    // Read once: the same entry decides chip or sector erase and gives the range.
    const int32_t index = selectedBank();
    if (index < 0)
        return;
    report.line(app::texts::erasing);
    if (index == 0) {
        eraseChipX();
        return;
    }

    if (!chipLayoutKnown())
        return;
    // From the sector walk to the closing line no other handler may come in: the sector
    // frames switch flash access but leave the controls off until the bank is done.
    ControlsHold hold(*this);
    const std::vector<int32_t> sectors = sectorsOfBank(index);
    logText = app::texts::bankEraseStart;
    report.append(app::texts::bankEraseStart);
    int32_t total = 0;
    for (const int32_t sector : sectors) {
        yield();
        const int32_t seconds = eraseSectorsX(sector);
        // A sector that timed out has said so; going on would erase around a faulty
        // sector and then claim the bank done.
        if (seconds < 0)
            return;
        total += seconds;
    }
    const QString within = app::texts::doneWithin(QString::number(total));
    logText = app::texts::erasedWithin(within);
    report.DoText(logText + CRLF + CRLF, ctl.text(kStatus) + within, QString(), QString());
}

bool Flasher::chipLayoutKnown()
{
    if (flashID == -1 && readFlashID() == -1) {
        // Still -1: the identification never reached the chip.
        if (flashID == -1) {
            reportLostBoard(app::texts::runIdentification);
            return false;
        }
        const QString text = app::texts::unknownChipId(flashID);
        logText = text;
        report.append(text + CRLF);
        return false;
    }
    if (flashLayout < 0) {
        report.closingLogOnly(app::texts::unknownChip);
        return false;
    }
    return true;
}

std::vector<int32_t> Flasher::sectorsOfBank(int32_t index)
{
    // Every sector of the layout that overlaps [S, E), taken as a copy: the yields of
    // the walk may run any handler.
    return ops::sectorsOfBank(tables.layout(flashLayout), bankRanges[size_t(index)][0], bankRanges[size_t(index)][1],
                              [this] { yield(); });
}

void Flasher::eraseChipX()
{
    RunFrame frame(*this, false);
    if (!frame)
        return;
    ctl.setText(kStatus, app::texts::erasingStatus);
    yield();
    double elapsed = 0.0;
    const auto dot = [this] {
        report.status(ctl.text(kStatus) + QLatin1Char('.'));
        yield();
    };
    if (!runSteps.erase(std::nullopt, elapsed, dot)) {
        timedOut(*this);
    } else if (!frame.answers()) {
        frame.lost(app::texts::runErase);
    } else {
        const QString within = app::texts::doneWithin(formatSeconds(elapsed));
        logText = app::texts::erasedWithin(within);
        report.DoText(logText + CRLF + CRLF, ctl.text(kStatus) + within, QString(), QString());
    }
}

int32_t Flasher::eraseSectorsX(int32_t address)
{
    RunFrame frame(*this, false);
    if (!frame)
        return -1;
    ctl.setText(kStatus, app::texts::erasingStatus);
    yield();
    double elapsed = 0.0;
    int32_t result = -1;
    if (!runSteps.erase(uint32_t(address), elapsed, [this] { yield(); }))
        timedOut(*this);
    else if (!frame.answers())
        frame.lost(app::texts::runErase);   // -1 ends the bank erase as a time-out does
    else
        result = int32_t(roundHalfEven(roundHalfEven(elapsed, 2), 0));
    return result;
}



} // namespace zelno::app
