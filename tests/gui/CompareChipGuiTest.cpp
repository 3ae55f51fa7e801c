// The Buffer View's Compare with chip: from its button, every byte the chip holds
// differently is marked and listed with both values.
#include "GuiRig.h"

#include "ui/BufferWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace zelno::test {
namespace {

// Runs Compare with chip on a simulated board and checks the log, the marked cells, the difference
// list and the summary against each other. The fixture opens the Buffer View on block 2, addresses
// 0x40000 to 0x7FFFF, and finds its widgets by object name. Each test first calls sameOnBoth(), so
// that only the bytes it then changes in the buffer or in the board's memory can differ. A compare
// starts from the button, or once straight from its handler, and its results are read back through
// the view's model.
struct Rig : GuiRig {
    Rig()
    {
        w->show();
        startUp();
        selectBank(4);   // block 2
        w->showBufferView();
        v = w->bufferWindow();
        button = v->findChild<QPushButton *>(QStringLiteral("viewCompareChip"));
        list = v->findChild<QListWidget *>(QStringLiteral("viewDiffList"));
        summary = v->findChild<QLabel *>(QStringLiteral("viewDiffCount"));
    }
    // Block 2 of the buffer and of the chip hold the same pattern.
    void sameOnBoth()
    {
        // The product repeats every 256 bytes, so the shifted term is added to change the pattern
        // every 512. For 0x40005 the low byte is 5 * 13 = 65 plus 0, which gives 0x41.
        for (int32_t a = 0x40000; a < 0x80000; ++a) {
            const auto b = uint8_t(a * 13 + (a >> 9));
            f->flashBuf[size_t(a)] = b;
            board.memory()[size_t(a)] = b;
        }
        // The loop writes into flashBuf directly and not through a load or a read, so the bank's
        // filled mark is set by hand.
        f->bufferView.setBankFilled(4, true);
    }
    std::set<int32_t> marked() { return markedAddresses(*v); }
    // Takes the address from the table's current cell, which nextDifference() and goTo() move.
    int32_t current() const { return v->model().addressOf(v->table()->currentIndex()); }

    // Set in the constructor body, after these initialisers have run. findChild() gives null for a
    // name it can't find, so a renamed widget shows up as a null pointer here.
    BufferWindow *v = nullptr;
    QPushButton *button = nullptr;
    QListWidget *list = nullptr;
    QLabel *summary = nullptr;
};

TEST(CompareChipView, TheButtonMarksAndListsEveryDifferingByte)
{
    Rig rig;
    ASSERT_NE(rig.button, nullptr);
    rig.sameOnBoth();
    // Covers a byte near the start of the block, two neighbours and one near the end. A std::set
    // keeps them ascending, the order in which the list and the walk are checked below.
    const std::set<int32_t> changed = {0x40005, 0x52345, 0x52346, 0x7FFF0};
    // Flipping bits 7 and 0 is certain to change the byte, and doing it again restores it. At
    // 0x40005 the buffer keeps 0x41 while the chip gets 0xC0.
    for (int32_t a : changed)
        rig.board.memory()[size_t(a)] ^= 0x81;
    EXPECT_EQ(rig.button->text(), QStringLiteral("Compare with &chip"));
    EXPECT_EQ(rig.button->accessibleDescription(), QStringLiteral("viewCompareChip"));
    EXPECT_TRUE(rig.button->isEnabled());
    // The log only grows here, so mid(mark) later gives just the text this compare added.
    const qsizetype mark = rig.log().size();

    // From the keyboard: the button takes focus and Space presses it.
    EXPECT_NE(rig.button->focusPolicy() & Qt::TabFocus, 0);
    rig.button->setFocus();
    QTest::keyClick(rig.button, Qt::Key_Space);
    QTest::qWait(10);

    EXPECT_EQ(rig.log().mid(mark), QStringLiteral("Comparing with chip...\r\n"
                                                  "Compare: 4 bytes differ in 0x040000 to 0x07FFFF\r\n\r\n"));
    EXPECT_EQ(rig.marked(), changed);
    EXPECT_EQ(rig.summary->text(), QStringLiteral("Compare with chip: 4 differing address(es)"));
    ASSERT_EQ(rig.list->count(), 4);
    int row = 0;
    for (int32_t a : changed) {
        const uint8_t buf = rig.f->flashBuf[size_t(a)];
        EXPECT_EQ(rig.list->item(row++)->text(), QStringLiteral("0x") + hexN(a, 6) + QStringLiteral("   expected 0x") +
                                                     hexN(buf, 2) + QStringLiteral("   read 0x") + hexN(buf ^ 0x81, 2));
    }
    const QModelIndex cell = rig.v->model().indexOf(0x52346);
    EXPECT_EQ(rig.v->model().data(cell, Qt::ToolTipRole).toString(),
              QStringLiteral("expected 0x") + hexN(rig.f->flashBuf[0x52346], 2) + QStringLiteral(", read 0x") +
                  hexN(rig.f->flashBuf[0x52346] ^ 0x81, 2));

    // Next and previous walk all four.
    std::vector<int32_t> walked;
    // The walk doesn't wrap: after 0x7FFF0 the call returns false and the current cell stays
    // there. That is why row 3 is still current below, and one step back lands on 0x52346 in row
    // 2.
    while (rig.v->nextDifference(true))
        walked.push_back(rig.current());
    EXPECT_EQ(walked, std::vector<int32_t>(changed.begin(), changed.end()));
    EXPECT_EQ(rig.list->currentRow(), 3);
    EXPECT_TRUE(rig.v->nextDifference(false));
    EXPECT_EQ(rig.current(), 0x52346);
    EXPECT_EQ(rig.list->currentRow(), 2);

    // The chip set right again: the same button finds nothing.
    for (int32_t a : changed)
        rig.board.memory()[size_t(a)] ^= 0x81;
    // This second compare must also clear the marks and list rows left by the first.
    QTest::mouseClick(rig.button, Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_TRUE(rig.marked().empty());
    EXPECT_EQ(rig.list->count(), 0);
    EXPECT_EQ(rig.summary->text(), QStringLiteral("Compare with chip: 0 differing address(es)"));
    EXPECT_TRUE(rig.log().endsWith(QStringLiteral("Compare: 0 bytes differ in 0x040000 to 0x07FFFF\r\n\r\n")));
}

TEST(CompareChipView, OffDuringARunAndRefusedInsideOne)
{
    Rig rig;
    rig.sameOnBoth();
    // At every yield of a Read: the button is off whenever the window's Read is; once,
    // its handler is called all the same.
    int ticks = 0;
    int off = 0;
    bool followsRead = true;
    QTimer storm;
    storm.setInterval(0);
    QObject::connect(&storm, &QTimer::timeout, [&] {
        // Ticks outside the operation would find the button enabled and aren't counted.
        if (!rig.f->guard.operationRunning())
            return;
        ++ticks;
        off += !rig.button->isEnabled();
        // Once false it stays false, so a single mismatch at any tick fails the test.
        followsRead = followsRead && rig.button->isEnabled() == rig.get<QPushButton>(Ctl::read)->isEnabled();
        // A direct call gets past the disabled button and reaches the guard in the core. Doing it
        // on the first tick only leaves exactly one busy line in the log.
        if (ticks == 1)
            rig.f->compareChip_Click();
    });
    storm.start();
    const qsizetype mark = rig.log().size();
    rig.f->read_Click();
    storm.stop();
    QTest::qWait(10);

    // At least three ticks must have seen the button off; without any tick followsRead would be
    // true without having compared anything.
    EXPECT_GT(off, 2);
    EXPECT_TRUE(followsRead);
    EXPECT_EQ(rig.log().mid(mark),
              QStringLiteral("Reading...\r\nBusy: please wait until the running operation has finished\r\n"
                             "Read Done, 0x040000 Bytes read from Zelno Board to Buffer\r\n\r\n"));
    EXPECT_TRUE(rig.button->isEnabled());
}

TEST(CompareChipView, AChipThatDiffersEverywhereIsMarkedThroughoutAndListedInPart)
{
    Rig rig;
    rig.sameOnBoth();
    // An erased chip against a buffer without a single 0xFF.
    for (int32_t a = 0x40000; a < 0x80000; ++a) {
        // Clearing bit 7 keeps each buffer byte at 0x7F or below, so none can equal the chip's
        // 0xFF and all 0x40000 = 262144 addresses differ.
        rig.f->flashBuf[size_t(a)] &= 0x7F;
        rig.board.memory()[size_t(a)] = 0xFF;
    }
    QTest::mouseClick(rig.button, Qt::LeftButton);
    QTest::qWait(10);

    EXPECT_EQ(rig.f->differences.list().size(), 0x40000u);
    EXPECT_EQ(rig.marked().size(), 0x40000u);
    EXPECT_EQ(rig.summary->text(), QStringLiteral("Compare with chip: 262144 differing address(es), the first %1 listed")
                                       .arg(BufferWindow::kListedDifferences));
    ASSERT_EQ(rig.list->count(), BufferWindow::kListedDifferences);
    // Beyond the listed part next and previous still walk every address.
    ASSERT_TRUE(rig.v->goTo(QStringLiteral("7FFFD")));
    // From 0x7FFFD two steps are left, 0x7FFFE and 0x7FFFF, and the third call returns false at
    // the end of the block.
    EXPECT_TRUE(rig.v->nextDifference(true));
    EXPECT_EQ(rig.current(), 0x7FFFE);
    // This address has no row in the shortened list, so no row may stay selected.
    EXPECT_EQ(rig.list->currentRow(), -1);
    EXPECT_TRUE(rig.v->nextDifference(true));
    EXPECT_FALSE(rig.v->nextDifference(true));
    rig.v->goTo(QStringLiteral("40001"));
    EXPECT_TRUE(rig.v->nextDifference(false));
    EXPECT_EQ(rig.current(), 0x40000);
    EXPECT_EQ(rig.list->currentRow(), 0);
}

// A range that starts at the chip's first byte, no cell chosen: there is nothing before,
// and the next difference is the one at address 0.
TEST(CompareChipView, FromNoCellInABankAtZeroPreviousFindsNothingAndNextTheFirst)
{
    Rig rig;
    rig.selectBank(3);   // block 1
    for (int32_t a = 0; a < 0x40000; ++a) {
        rig.f->flashBuf[size_t(a)] = uint8_t(a * 7);
        rig.board.memory()[size_t(a)] = uint8_t(a * 7);
    }
    rig.f->bufferView.setBankFilled(3, true);
    for (int32_t a : {0x00000, 0x3FFFF})
        rig.board.memory()[size_t(a)] ^= 0x10;
    QTest::mouseClick(rig.button, Qt::LeftButton);
    QTest::qWait(10);
    ASSERT_EQ(rig.list->count(), 2);

    rig.v->table()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(rig.v->nextDifference(false));
    EXPECT_EQ(rig.v->note(), QStringLiteral("no earlier difference"));
    EXPECT_FALSE(rig.v->table()->currentIndex().isValid());
    EXPECT_TRUE(rig.v->nextDifference(true));
    EXPECT_EQ(rig.current(), 0x00000);
    EXPECT_EQ(rig.list->currentRow(), 0);
}

} // namespace
} // namespace zelno::test
