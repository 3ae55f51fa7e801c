// The bank map: box states and colours, marker lines.
//
// bankView[b][0] is the state (1..4) of block b+1, bankView[b][s] its colour for state s.
// A marked state is the unmarked one plus 1; a redraw is always clear, mark, paint.
#include "app/Flasher.h"

#include <initializer_list>

namespace zelno::inline app {

namespace {

Ctl boxName(int block) { return nth(Ctl::tb_b1, block - 1); }

// The arrows (each by its first line) and the bus segments that a selection can show.
constexpr Ctl kArrows[] = {Ctl::l_b1_1, Ctl::l_b2_1, Ctl::l_b3_1, Ctl::l_b4_1,
                           Ctl::l_b12_1, Ctl::l_b34_1, Ctl::l_ball_1};
constexpr int kBusSegments = 7;

} // namespace

// Shows one arrow (three lines), the bus from the bottom up to its height, and the
// bank's number in the lowest box of the selection; marks the blocks.
static void markSelection(Flasher &f, std::initializer_list<int> blocks, int textBox,
                          const char *number, Ctl arrow, int busUpTo)
{
    for (int block : blocks) {
        int32_t &state = f.bankView[block - 1][0];
        // Marking applies to cleared states only, so a repeated mark cannot run past 4.
        if (state == boxEmpty || state == boxFilled)
            state += 1;
    }
    f.ctl.setText(boxName(textBox), QString::fromLatin1(number));
    for (int i = 1; i <= 3; ++i)
        f.ctl.setVisible(nth(arrow, i - 1), true);
    for (int i = 1; i <= busUpTo; ++i)
        f.ctl.setVisible(nth(Ctl::l_bh_1, i - 1), true);
}

void app::BankView::bufferChanged(const BufferChange &change)
{
    if (!(change.what & BufferChange::Filled))
        return;
    // A block marked filled or empty loses its mark; the caller redraws the selection.
    for (int b = change.firstBlock; b <= change.lastBlock; ++b)
        if (b >= 0 && b < 4)
            f_.bankView[b][0] = change.filled ? boxFilled : boxEmpty;
    paintBankBoxes();
}

void app::BankView::paintBankBoxes()
{
    for (int b = 0; b < 4; ++b) {
        const int32_t state = f_.bankView[b][0];
        if (state >= boxEmpty && state <= boxFilledMarked)
            f_.ctl.setColor(boxName(b + 1), uint32_t(f_.bankView[b][state]));
    }
}

void app::BankView::clearBankMarks()
{
    for (int b = 0; b < 4; ++b)
        f_.bankView[b][0] = f_.bankView[b][0] >= boxFilled ? boxFilled : boxEmpty;
    paintBankBoxes();
    for (int b = 1; b <= 4; ++b)
        f_.ctl.setText(boxName(b), QString());
    for (Ctl arrow : kArrows)
        for (int i = 1; i <= 3; ++i)
            f_.ctl.setVisible(nth(arrow, i - 1), false);
    for (int i = 1; i <= kBusSegments; ++i)
        f_.ctl.setVisible(nth(Ctl::l_bh_1, i - 1), false);
}

void app::BankView::markBankAll() { markSelection(f_, {1, 2, 3, 4}, 1, "1", Ctl::l_ball_1, 4); }
void app::BankView::markBank12() { markSelection(f_, {1, 2}, 1, "1", Ctl::l_b12_1, 2); }
void app::BankView::markBank34() { markSelection(f_, {3, 4}, 3, "2", Ctl::l_b34_1, 6); }
void app::BankView::markBank1() { markSelection(f_, {1}, 1, "1", Ctl::l_b1_1, 1); }
void app::BankView::markBank2() { markSelection(f_, {2}, 2, "2", Ctl::l_b2_1, 3); }
void app::BankView::markBank3() { markSelection(f_, {3}, 3, "3", Ctl::l_b3_1, 5); }
void app::BankView::markBank4() { markSelection(f_, {4}, 4, "4", Ctl::l_b4_1, 7); }

} // namespace zelno::app
