// Write to chip: the selected bank brought to the buffer's bytes in one guarded run,
// erasing and programming only what differs, then verified: the write engine that
// `zelno write` runs, with the window's run frame, progress line and texts.
#include "app/Flasher.h"
#include "app/Runs.h"
#include "banks/Banks.h"
#include "ops/Protection.h"
#include "ops/WriteEngine.h"

#include <vector>

namespace zelno::inline app {

namespace {

// Differing bytes of the verify that the Buffer View lists; the first is reported.
constexpr int kListedDiffs = 16;

} // namespace

void Runs::writeChip_Click()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    // What Program would write: a bank that holds no loaded, read or edited data is refused.
    if (!programmable())
        return;
    const QStringList &entries = f_.ctl.value(Ctl::ComboBank).items;
    f_.report.line(app::texts::writingChanges(f_.selIndex < entries.size() ? entries.at(f_.selIndex) : QString()));
    writeChipX();
}

void Runs::writeChipX()
{
    // The sectors come from the chip's layout: identified first when no chip is known.
    if (!chipLayoutKnown())
        return;
    // One run of several frames: the controls stay off until its closing line.
    Flasher::ControlsHold hold(f_);
    if (!f_.CheckConnection()) {
        f_.reportNoLibrary();
        return;
    }
    // The search may have waited for the board and moved the list: the range as it stands.
    if (!f_.takeFilledRange(app::texts::programEmpty))
        return;
    const int32_t start = f_.selStart;
    const int32_t length = f_.selLength;
    const std::vector<uint8_t> bytes(f_.flashBuf.begin() + start, f_.flashBuf.begin() + start + length);

    // "nnn% Done ..." for each step; an erase shows its dots as the chip erase does.
    uint64_t total = 0;
    uint64_t done = 0;
    int shown = -1;
    ops::WriteHooks hooks;
    hooks.begin = [&](ops::Step, uint32_t, uint64_t bytesInStep) {
        total = bytesInStep;
        done = 0;
        shown = -1;
        f_.ctl.setText(Ctl::status_disp, total > 0 ? app::texts::percentDone(0) : app::texts::erasingStatus);
    };
    hooks.advance = [&](uint64_t n) {
        if (total == 0) {
            f_.report.status(f_.ctl.text(Ctl::status_disp) + QLatin1Char('.'));
            return;
        }
        done += n;
        const int pct = int(done * 100 / total);
        if (pct != shown) {
            shown = pct;
            f_.ctl.setText(Ctl::status_disp, app::texts::percentDone(pct));
        }
    };
    hooks.yield = [this] { f_.yield(); };
    ops::WriteSteps steps;   // smart, verified, as `zelno write` without options
    steps.maxDiffs = kListedDiffs;
    const ops::ChipLayout layout{f_.flashLayout >= 0, f_.tables.layout(f_.flashLayout)};
    const ops::WriteResult r = ops::writeBank(f_.link, banks::kBanks[size_t(f_.selIndex)], bytes, layout, steps, hooks);

    using ops::Failure;
    if (r.verified) {
        // What the write's verify read differently, for the Buffer View.
        f_.differences.take(app::Differences::Run::Verify, start, length, r.verify.listed);
    }
    switch (r.failure.kind) {
    case Failure::UnknownChip:
        f_.report.closingLogOnly(app::texts::unknownChip);
        return;
    case Failure::BadLayout:
        f_.report.closing(app::texts::unusableLayout(r.failure.layoutProblem));
        return;
    case Failure::BoardLost:
        f_.reportLostBoard(app::texts::runWrite);
        return;
    case Failure::EraseTimeout:
        f_.report.closing(app::texts::eraseTimeout);
        return;
    case Failure::ProgramFailed:
        reportProgramError(r.failure.address);
        return;
    case Failure::Protected:
        f_.report.closing(app::texts::writeProtected(ops::protectedText(r.failure.sectors)));
        return;
    case Failure::Stopped:    // the window asks for no stop
    case Failure::NotBlank:   // nor for a blank check
    case Failure::None:
        break;
    }
    if (r.verify.first) {
        const ops::Difference &d = *r.verify.first;
        f_.report.closing(app::texts::verifyError(d.address, d.expected, d.actual));
        return;
    }
    f_.report.closing(r.nothingWritten() ? app::texts::writeUnchanged : app::texts::written(r.erased, r.programmed));
    f_.editor.settled(start, length);
}

} // namespace zelno::app
