// Write to chip: the selected bank brought to the buffer's bytes in one guarded run,
// erasing and programming only what differs, then verified: the command line's smart
// write, with the window's run frame, progress line and texts.
#include "app/ChipWrite.h"
#include "app/Flasher.h"

#include <vector>

namespace zelno::inline app {

namespace {

// Bytes of the verify that are named in the differences; the first is reported.
constexpr int kListedDiffs = 16;

} // namespace

void Flasher::writeChip_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!captionText.isEmpty())
        setCaption(captionText);
    check_comp_mode();
    // What Program would write: a bank that holds no loaded, read or edited data is refused.
    if (!takeFilledRange(app::texts::programEmpty))
        return;
    const QStringList &entries = ctl.value(Ctl::ComboBank).items;
    report.line(app::texts::writingChanges(selIndex < entries.size() ? entries.at(selIndex) : QString()));
    writeChipX();
}

void Flasher::writeChipX()
{
    // The sectors come from the chip's layout: identified first when no chip is known.
    if (!chipLayoutKnown())
        return;
    // One run of several frames: the controls stay off until its closing line.
    ControlsHold hold(*this);
    if (!CheckConnection()) {
        report.DoText(app::texts::noLibrary + CRLF + CRLF, app::texts::noLibrary, QString(), QString());
        return;
    }
    // The search may have waited for the board and moved the list: the range as it stands.
    if (!takeFilledRange(app::texts::programEmpty))
        return;
    const int32_t start = selStart;
    const int32_t length = selLength;
    const std::vector<uint8_t> bytes(flashBuf.begin() + start, flashBuf.begin() + start + length);

    // "nnn% Done ..." for each step; an erase shows its dots as the chip erase does.
    uint64_t total = 0;
    uint64_t done = 0;
    int shown = -1;
    ChipWriteHooks hooks;
    hooks.begin = [&](WriteStep, uint32_t, uint64_t bytesInStep) {
        total = bytesInStep;
        done = 0;
        shown = -1;
        ctl.setText(Ctl::status_disp, total > 0 ? app::texts::percentDone(0) : app::texts::erasingStatus);
    };
    hooks.advance = [&](uint64_t n) {
        if (total == 0) {
            report.status(ctl.text(Ctl::status_disp) + QLatin1Char('.'));
            return;
        }
        done += n;
        const int pct = int(done * 100 / total);
        if (pct != shown) {
            shown = pct;
            ctl.setText(Ctl::status_disp, app::texts::percentDone(pct));
        }
    };
    hooks.yield = [this] { yield(); };
    const ChipWriteResult r = writeBankSmart(link, uint32_t(start), bytes, tables.layout(flashLayout), kListedDiffs, hooks);

    using Failure = ChipWriteResult::Failure;
    if (r.verified) {
        // What the write's verify read differently, for the Buffer View.
        std::vector<app::Difference> found;
        for (const ChipWriteResult::Diff &d : r.differences)
            found.push_back({int32_t(d.address), d.expected, d.actual, false});
        differences.take(app::Differences::Run::Verify, start, length, std::move(found));
    }
    switch (r.failure) {
    case Failure::BadLayout:
        report.closing(app::texts::unusableLayout(r.layoutProblem));
        return;
    case Failure::BoardLost:
        reportLostBoard(app::texts::runWrite);
        return;
    case Failure::EraseTimeout:
        report.closing(app::texts::eraseTimeout);
        return;
    case Failure::ProgramFailed: {
        const QString error = app::texts::programError(r.address);
        logText = error;
        statusText = app::texts::programHint;
        report.DoText(error + CRLF + app::texts::programHint + CRLF + CRLF, error, QString(), QString());
        return;
    }
    case Failure::None:
        break;
    }
    if (r.differing > 0) {
        const ChipWriteResult::Diff &d = r.differences.front();
        report.closing(app::texts::verifyError(d.address, d.expected, d.actual));
        return;
    }
    report.closing(r.nothingWritten() ? app::texts::writeUnchanged : app::texts::written(r.erased, r.programmed));
    editor.settled(start, length);
}

} // namespace zelno::app
