// The Buffer View: the selected range of the buffer, go-to and find, and the
// addresses where a Verify or Blank Check read something else.
#include "GuiRig.h"

#include "ui/BufferWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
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

// New bytes that no edit made (a read, a load, a clear) are drawn once the buffer says
// so, whether or not any line of the main window changed with them.
TEST(BufferView, RepaintsWhenTheBufferSaysItsBytesChanged)
{
    Rig rig;
    rig.loadBlock2(false);
    BufferWindow *v = rig.view();
    QTest::qWait(10);
    QSignalSpy repaints(&v->model(), &QAbstractItemModel::dataChanged);
    rig.f->flashBuf[0x40020] = 0x99;
    rig.f->editor.replaced(0x40020, 1);
    QTest::qWait(10);
    EXPECT_GE(repaints.count(), 1);
    EXPECT_EQ(v->model().data(v->model().indexOf(0x40020)).toString(), QStringLiteral("99"));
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

// Keys go to the window that has the keyboard; the offscreen platform activates a
// window only when asked (Qt 5's not even then).
bool activated(QWidget *window)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setActiveWindow(window);
#else
    window->activateWindow();
#endif
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 2000);
}

// Escape and the platform's close key close the view from wherever the keyboard is in
// it; an Escape that cancels a half-typed byte only does that.
TEST(BufferView, EscapeAndTheCloseKeyCloseIt)
{
    Rig rig;
    rig.loadBlock2(false);
    BufferWindow *v = rig.view();
    const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    ASSERT_FALSE(closeKeys.isEmpty());
    std::vector<std::pair<QString, QKeySequence>> keys = {{QStringLiteral("Escape"), QKeySequence(Qt::Key_Escape)}};
    for (const QKeySequence &k : closeKeys)
        keys.emplace_back(k.toString(), k);
    const QStringList holders = {QStringLiteral("viewTable"), QStringLiteral("viewGoAddress"),
                                 QStringLiteral("viewFindBytes"), QStringLiteral("viewDiffList")};
    for (const auto &[name, key] : keys) {
        for (const QString &holder : holders) {
            SCOPED_TRACE((name + QStringLiteral(" in ") + holder).toStdString());
            v = rig.view();
            ASSERT_TRUE(activated(v));
            QWidget *focus = v->findChild<QWidget *>(holder);
            ASSERT_NE(focus, nullptr);
            focus->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(focus))
                edit->setText(QStringLiteral("40"));   // a field with text in it
            QTest::keySequence(QApplication::focusWidget(), key);
            EXPECT_FALSE(v->isVisible());
        }
    }

    v = rig.view();
    ASSERT_TRUE(activated(v));
    ASSERT_TRUE(v->goTo(QStringLiteral("40010")));
    QTest::keyClicks(v->table(), QStringLiteral("d"));
    ASSERT_TRUE(v->pendingDigit());
    QTest::keyClick(v->table(), Qt::Key_Escape);
    EXPECT_FALSE(v->pendingDigit());
    EXPECT_TRUE(v->isVisible());
    QTest::keyClick(v->table(), Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
}

// The text the style would draw in the cell, cut to the room it has as Qt's item views
// cut it; `text` in place of the cell's own when given.
QString shownText(QTableView *t, const QModelIndex &i, const QString &text = QString())
{
    QStyleOptionViewItem opt;
    opt.initFrom(t->viewport());
    opt.rect = t->visualRect(i);
    const QVariant font = i.data(Qt::FontRole);
    opt.font = font.isValid() ? qvariant_cast<QFont>(font) : t->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.text = text.isEmpty() ? i.data().toString() : text;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignCenter;
    QStyle *style = t->style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, t);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, box.width() - 2 * margin);
}

QString shownTitle(QHeaderView *h, int section)
{
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.rect = QRect(h->sectionViewportPosition(section), 0, h->sectionSize(section), h->height());
    opt.section = section;
    opt.text = h->model()->headerData(section, Qt::Horizontal).toString();
    opt.textAlignment = h->defaultAlignment();
    opt.fontMetrics = QFontMetrics(h->font());
    const QRect label = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
    return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, label.width());
}

// With any font and size in the table or its header, every cell and title shows its
// text whole: wide bytes ("D2", bold when edited), wide addresses and text rows.
TEST(BufferView, NoCellOrTitleIsCutWithAnyFont)
{
    Rig rig;
    rig.selectBank(0);   // the whole chip: addresses up to 0FFFF0
    // Rows of wide digits and characters, and a byte typed half.
    const int32_t wide = 0xDDDD0;
    const uint8_t bytes[16] = {0xD2, 0xDD, 0x88, 0xBB, 0x00, 0xFF, 0xAA, 0x4D,
                               0x57, 0x40, 0xDB, 0xBD, 0x8D, 0xD8, 0x0D, 0xEE};
    std::copy(std::begin(bytes), std::end(bytes), rig.f->flashBuf.begin() + wide);
    for (int i = 0; i < 16; ++i) {
        rig.f->flashBuf[size_t(wide + 0x10 + i)] = 'W';
        rig.f->flashBuf[size_t(wide + 0x20 + i)] = '@';
        rig.f->flashBuf[size_t(wide + 0x30 + i)] = 'm';
        rig.f->flashBuf[size_t(0xBBBB0 + i)] = 'M';
    }
    BufferWindow *v = rig.view();
    QTableView *t = v->table();
    QHeaderView *header = t->horizontalHeader();
    ASSERT_TRUE(v->goTo(QStringLiteral("DDDD3")));
    QTest::keyClicks(t, QStringLiteral("bd"));   // 0xDDDD3 edited: drawn bold
    ASSERT_TRUE(v->model().data(v->model().indexOf(0xDDDD3), Qt::FontRole).isValid());

    const auto font = [](const char *family, int points, bool bold = false, qreal spacing = 0) {
        QFont f = family ? QFont(QString::fromLatin1(family)) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSize(points);
        f.setBold(bold);
        if (spacing > 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        return f;
    };
    struct Case { const char *name; QFont table; std::optional<QFont> header; };
    const Case cases[] = {
        {"as built", t->font(), std::nullopt},
        {"fixed 28 pt", font(nullptr, 28), std::nullopt},
        {"proportional 20 pt bold", font("DejaVu Sans", 20, true), std::nullopt},
        {"serif, wide spacing", font("Liberation Serif", 11, false, 6), std::nullopt},
        {"small table, large header", font(nullptr, 7), font("DejaVu Sans", 26, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t->setFont(c.table);
        if (c.header)
            header->setFont(*c.header);
        QCoreApplication::processEvents();
        // Every cut text, as "row/column: shown", so a failure names them all at once.
        QStringList cut;
        for (const int32_t rowStart : {wide, wide + 0x10, wide + 0x20, wide + 0x30, int32_t(0xBBBB0), int32_t(0x88880)}) {
            const int row = v->model().indexOf(rowStart).row();
            ASSERT_GE(row, 0);
            for (int column = 0; column < v->model().columnCount(); ++column) {
                const QModelIndex i = v->model().index(row, column);
                const QString shown = shownText(t, i);
                if (shown != i.data().toString())
                    cut << hexN(rowStart, 6) + QLatin1Char('/') + QString::number(column) + QStringLiteral(": ") + shown;
            }
        }
        // The first digit of a byte being typed, shown as "D_".
        if (shownText(t, v->model().indexOf(wide), QStringLiteral("D_")) != QStringLiteral("D_"))
            cut << QStringLiteral("D_");
        for (int section = 0; section < v->model().columnCount(); ++section) {
            const QString shown = shownTitle(header, section);
            if (shown != v->model().headerData(section, Qt::Horizontal).toString())
                cut << QStringLiteral("title ") + QString::number(section) + QStringLiteral(": ") + shown;
        }
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
        // Rows are as high as the text.
        EXPECT_GE(t->rowHeight(0), QFontMetrics(t->font()).height());
    }
}

} // namespace
} // namespace zelno::test
