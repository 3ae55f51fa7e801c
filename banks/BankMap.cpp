// The bank map: box states and colours, marker lines.
//
// bankView[b][0] is the state (1..4) of block b+1, bankView[b][s] its colour for state s.
// A marked state is the unmarked one plus 1; a redraw is always clear, mark, paint.
#include "app/Flasher.h"

#include <initializer_list>

namespace zelno {

namespace {

QString boxName(int block) { return QStringLiteral("tb_b%1").arg(block); }

// The arrows and the bus segments that a selection can show.
const char *const kArrows[] = {"l_b1", "l_b2", "l_b3", "l_b4", "l_b12", "l_b34", "l_ball"};
constexpr int kBusSegments = 7;

} // namespace

// Shows one arrow (three lines), the bus from the bottom up to its height, and the
// bank's number in the lowest box of the selection; marks the blocks.
static void markSelection(Flasher &f, std::initializer_list<int> blocks, int textBox,
                          const char *number, const char *arrow, int busUpTo)
{
    for (int block : blocks) {
        int32_t &state = f.bankView[block - 1][0];
        // Marking applies to cleared states only, so a repeated mark cannot run past 4.
        if (state == boxEmpty || state == boxFilled)
            state += 1;
    }
    f.ctl.setText(boxName(textBox), QString::fromLatin1(number));
    for (int i = 1; i <= 3; ++i)
        f.ctl.setVisible(QStringLiteral("%1_%2").arg(QLatin1String(arrow)).arg(i), true);
    for (int i = 1; i <= busUpTo; ++i)
        f.ctl.setVisible(QStringLiteral("l_bh_%1").arg(i), true);
}

void Flasher::paintBankBoxes()
{
    for (int b = 0; b < 4; ++b) {
        const int32_t state = bankView[b][0];
        if (state >= boxEmpty && state <= boxFilledMarked)
            ctl.setColor(boxName(b + 1), uint32_t(bankView[b][state]));
    }
}

void Flasher::clearBankMarks()
{
    for (int b = 0; b < 4; ++b)
        bankView[b][0] = bankView[b][0] >= boxFilled ? boxFilled : boxEmpty;
    paintBankBoxes();
    for (int b = 1; b <= 4; ++b)
        ctl.setText(boxName(b), QString());
    for (const char *arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            ctl.setVisible(QStringLiteral("%1_%2").arg(QLatin1String(arrow)).arg(i), false);
    for (int i = 1; i <= kBusSegments; ++i)
        ctl.setVisible(QStringLiteral("l_bh_%1").arg(i), false);
}

void Flasher::markBankAll() { markSelection(*this, {1, 2, 3, 4}, 1, "1", "l_ball", 4); }
void Flasher::markBank12() { markSelection(*this, {1, 2}, 1, "1", "l_b12", 2); }
void Flasher::markBank34() { markSelection(*this, {3, 4}, 3, "2", "l_b34", 6); }
void Flasher::markBank1() { markSelection(*this, {1}, 1, "1", "l_b1", 1); }
void Flasher::markBank2() { markSelection(*this, {2}, 2, "2", "l_b2", 3); }
void Flasher::markBank3() { markSelection(*this, {3}, 3, "3", "l_b3", 5); }
void Flasher::markBank4() { markSelection(*this, {4}, 4, "4", "l_b4", 7); }

} // namespace zelno
