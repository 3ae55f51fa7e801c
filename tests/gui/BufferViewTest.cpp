// The Buffer View: the selected range of the buffer, go-to and find, and the
// addresses where a Verify or Blank Check read something else.
#include "GuiRig.h"

#include "ui/BufferWindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace zelno::test {
namespace {

struct Rig : GuiRig {
    Rig()
    {
        w->show();
        startUp();
    }
    // Block 2 loaded with a pattern; the chip programmed with it.
    void loadBlock2(bool program)
    {
        selectBank(4);
        QByteArray image(0x40000, 0);
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + (i >> 8));
        const QString path = folder.filePath(QStringLiteral("b2.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();
        dialogs.setNextFileName(path);
        f->open_Click();
        if (program)
            f->program_Click();
    }
    BufferWindow *view()
    {
        w->showBufferView();
        return w->bufferWindow();
    }
};

TEST(BufferView, ShowsTheSelectedRangeInPlace)
{
    Rig rig;
    rig.loadBlock2(false);
    BufferWindow *v = rig.view();
    ASSERT_NE(v, nullptr);
    BufferModel &m = v->model();
    EXPECT_EQ(m.start(), 0x40000);
    EXPECT_EQ(m.rowCount(), 0x40000 / 16);
    EXPECT_EQ(m.columnCount(), 18);
    const QModelIndex row1 = m.index(1, 0);
    EXPECT_EQ(m.data(row1).toString(), QStringLiteral("040010"));
    EXPECT_EQ(m.data(row1, Qt::AccessibleTextRole).toString(), QStringLiteral("Address 0x040010"));
    const QModelIndex cell = m.index(1, 4);   // 0x40013
    EXPECT_EQ(m.data(cell).toString(), hexN(rig.f->flashBuf[0x40013], 2));
    EXPECT_EQ(m.data(cell, Qt::AccessibleTextRole).toString(),
              QStringLiteral("0x040013: 0x") + hexN(rig.f->flashBuf[0x40013], 2));
    EXPECT_EQ(m.data(m.index(1, 17)).toString().size(), 16);

    // The view reads the buffer, it keeps no copy: a change shows at once.
    rig.f->flashBuf[0x40013] = 0xAB;
    EXPECT_EQ(m.data(cell).toString(), QStringLiteral("AB"));

    // Another bank entry: the view follows.
    rig.selectBank(6);
    QTest::qWait(10);
    EXPECT_EQ(m.start(), 0xC0000);
    EXPECT_TRUE(m.data(m.index(0, 1), Qt::ForegroundRole).isValid());   // block 4 is empty: grey
    EXPECT_EQ(rig.get<QLabel>(QStringLiteral("viewBlock2")), nullptr);   // the view's own widgets are apart
    EXPECT_EQ(v->findChild<QLabel *>(QStringLiteral("viewBlock2"))->accessibleName(), QStringLiteral("Block 2, filled"));
    EXPECT_EQ(v->findChild<QLabel *>(QStringLiteral("viewBlock4"))->accessibleName(),
              QStringLiteral("Block 4, empty, selected"));
}

TEST(BufferView, FailedVerifyMarksExactlyTheDifferingAddresses)
{
    Rig rig;
    rig.loadBlock2(true);
    // The chip differs at 0x4000A; the run's first two reads (at 0x40000) fail and agree
    // when repeated.
    rig.board.memory()[0x4000A] = uint8_t(rig.f->flashBuf[0x4000A] ^ 0x5A);
    rig.board.setReadFailures(2, 0xEE);
    BufferWindow *v = rig.view();
    const qsizetype mark = rig.log().size();
    rig.f->verify_Click();
    QTest::qWait(10);

    const QString error = QStringLiteral("Verify Error on Adresse 0x04000A Buffer data is 0x") +
                          hexN(rig.f->flashBuf[0x4000A], 2) + QStringLiteral(", Zelno board data is 0x") +
                          hexN(rig.board.memory()[0x4000A], 2);
    EXPECT_EQ(rig.log().mid(mark), QStringLiteral("Verifying...\r\n") + error + QStringLiteral("\r\n\r\n"));

    EXPECT_EQ(markedAddresses(*v), (std::set<int32_t>{0x40000, 0x4000A}));
    const auto &list = rig.f->differences.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].address, 0x40000);
    EXPECT_TRUE(list[0].agreedLater);
    EXPECT_EQ(list[0].actual, 0xEE);
    EXPECT_EQ(list[1].address, 0x4000A);
    EXPECT_FALSE(list[1].agreedLater);
    EXPECT_EQ(list[1].expected, rig.f->flashBuf[0x4000A]);
    EXPECT_EQ(list[1].actual, rig.board.memory()[0x4000A]);

    auto *diffList = v->findChild<QListWidget *>(QStringLiteral("viewDiffList"));
    ASSERT_EQ(diffList->count(), 2);
    EXPECT_TRUE(diffList->item(1)->text().startsWith(QStringLiteral("0x04000A   expected 0x") +
                                                     hexN(list[1].expected, 2)));
    EXPECT_EQ(v->findChild<QLabel *>(QStringLiteral("viewDiffCount"))->text(),
              QStringLiteral("Verify: 2 differing address(es), 1 reported"));

    // Next and previous walk the list from the current cell.
    EXPECT_TRUE(v->nextDifference(true));
    EXPECT_EQ(v->model().addressOf(v->table()->currentIndex()), 0x40000);
    EXPECT_TRUE(v->nextDifference(true));
    EXPECT_EQ(v->model().addressOf(v->table()->currentIndex()), 0x4000A);
    EXPECT_FALSE(v->nextDifference(true));
    EXPECT_TRUE(v->nextDifference(false));
    EXPECT_EQ(v->model().addressOf(v->table()->currentIndex()), 0x40000);

    // A verify that agrees clears the marks.
    rig.board.memory()[0x4000A] = rig.f->flashBuf[0x4000A];
    rig.f->verify_Click();
    QTest::qWait(10);
    EXPECT_TRUE(markedAddresses(*v).empty());
    EXPECT_EQ(diffList->count(), 0);
}

TEST(BufferView, BlankCheckMarksTheByteThatIsNotBlank)
{
    Rig rig;
    rig.selectBank(5);
    rig.board.memory()[0x80123] = 0x7F;
    BufferWindow *v = rig.view();
    rig.f->blankcheck_Click();
    QTest::qWait(10);
    EXPECT_TRUE(rig.log().contains(QStringLiteral("Blankcheck Error, on Adresse: 0x080123, data = 0x7F")));
    EXPECT_EQ(markedAddresses(*v), (std::set<int32_t>{0x80123}));
    ASSERT_EQ(rig.f->differences.list().size(), 1u);
    EXPECT_EQ(rig.f->differences.list()[0].expected, 0xFF);
}

TEST(BufferView, GoToAndFind)
{
    Rig rig;
    rig.loadBlock2(false);
    BufferWindow *v = rig.view();
    auto current = [&] { return v->model().addressOf(v->table()->currentIndex()); };

    struct Go { const char *text; bool ok; int32_t at; };
    const Go gos[] = {{"4000A", true, 0x4000A}, {"0x7ffff", true, 0x7FFFF}, {"40000", true, 0x40000},
                      {"3FFFF", false, 0x40000}, {"80000", false, 0x40000}, {"", false, 0x40000},
                      {"zz", false, 0x40000}, {"100000000", false, 0x40000}};
    for (const Go &g : gos) {
        EXPECT_EQ(v->goTo(QLatin1String(g.text)), g.ok) << g.text;
        EXPECT_EQ(current(), g.at) << g.text;
    }

    // A sequence placed twice: find goes to the first after the current cell, then wraps.
    const uint8_t seq[] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::copy(std::begin(seq), std::end(seq), rig.f->flashBuf.begin() + 0x51230);
    std::copy(std::begin(seq), std::end(seq), rig.f->flashBuf.begin() + 0x7FFFC);
    ASSERT_TRUE(v->goTo(QStringLiteral("40000")));
    EXPECT_TRUE(v->find(QStringLiteral("de ad be ef")));
    EXPECT_EQ(current(), 0x51230);
    EXPECT_EQ(v->note(), QStringLiteral("found at 0x051230"));
    EXPECT_TRUE(v->find(QStringLiteral("DEADBEEF")));
    EXPECT_EQ(current(), 0x7FFFC);   // the last four bytes of the range
    EXPECT_TRUE(v->find(QStringLiteral("DEADBEEF")));
    EXPECT_EQ(current(), 0x51230);
    EXPECT_FALSE(v->find(QStringLiteral("DEADBEEF00112233445566")));
    EXPECT_EQ(v->note(), QStringLiteral("not found"));
    EXPECT_FALSE(v->find(QStringLiteral("ABC")));
    EXPECT_EQ(current(), 0x51230);
    // Only hex digits make a byte: a tab beside a digit is not read as a leading zero.
    for (const char *bad : {"D\t", "de\tad\t", "\tDE", "+d", "0x"}) {
        EXPECT_FALSE(v->find(QLatin1String(bad))) << bad;
        EXPECT_EQ(v->note(), QStringLiteral("'") + QLatin1String(bad) + QStringLiteral("' is not a byte sequence in hex"));
        EXPECT_EQ(current(), 0x51230) << bad;
    }

    // The keyboard reaches it: Enter in the address box goes there.
    auto *go = v->findChild<QLineEdit *>(QStringLiteral("viewGoAddress"));
    go->setText(QStringLiteral("6000F"));
    QTest::keyClick(go, Qt::Key_Return);
    EXPECT_EQ(current(), 0x6000F);
    v->table()->setFocus();
    QTest::keyClick(v->table(), Qt::Key_Down);
    EXPECT_EQ(current(), 0x6001F);

    // With the whole chip, from 0: text that is not only an address goes nowhere, neither
    // to 0 for no digit nor to its leading digits.
    rig.selectBank(0);
    v = rig.view();
    const Go whole[] = {{"80000", true, 0x80000}, {"zz", false, 0x80000}, {"4000G", false, 0x80000},
                        {"0x", false, 0x80000}, {"0x0x12", false, 0x80000}, {"12 34", false, 0x80000},
                        {" 0X00012 ", true, 0x12}, {"FFFFF", true, 0xFFFFF}, {"100000", false, 0xFFFFF}};
    for (const Go &g : whole) {
        EXPECT_EQ(v->goTo(QLatin1String(g.text)), g.ok) << g.text;
        EXPECT_EQ(current(), g.at) << g.text;
    }
    EXPECT_EQ(v->note(), QStringLiteral("'100000' is not an address of the range"));
}

TEST(BufferView, OpenedFromTheLogMenuAndTheKeyboard)
{
    Rig rig;
    std::unique_ptr<QMenu> menu(rig.w->createLogMenu(QPoint(5, 5)));
    QAction *entry = menu->findChild<QAction *>(QStringLiteral("buffer-view"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->text().startsWith(QStringLiteral("Buffer View...\t")));
    entry->trigger();
    QTest::qWait(10);
    ASSERT_NE(rig.w->bufferWindow(), nullptr);
    EXPECT_TRUE(rig.w->bufferWindow()->isVisible());
    rig.w->bufferWindow()->hide();

    auto *shortcut = rig.w->findChild<QShortcut *>(QStringLiteral("buffer-view-shortcut"));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
    emit shortcut->activated();
    EXPECT_TRUE(rig.w->bufferWindow()->isVisible());
    // Every widget of it is named for assistive tools and tests.
    for (QWidget *child : rig.w->bufferWindow()->findChildren<QWidget *>()) {
        if (child->objectName().startsWith(QLatin1String("view"))) {
            EXPECT_EQ(child->accessibleDescription(), child->objectName());
        }
    }
    EXPECT_EQ(rig.w->bufferWindow()->accessibleDescription(), QStringLiteral("BufferView"));
}

} // namespace
} // namespace zelno::test
