// The bank map and the switch table as the user sees them: the real window over the
// simulated board, driven through its check box, list and buttons, read back from the
// widgets (painted colours, visibility within the window, texts, places).
#include "GuiRig.h"

#include "ui/BankMapWidgets.h"
#include "ui/LineWidget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace zelno;
using namespace zelno::test;

namespace {

const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kGrey(128, 128, 128), kDarkRed(128, 0, 0);

// Each arrow by its first line.
constexpr Ctl kArrowNames[] = {Ctl::l_b1_1,  Ctl::l_b2_1,  Ctl::l_b3_1,  Ctl::l_b4_1,
                               Ctl::l_b12_1, Ctl::l_b34_1, Ctl::l_ball_1};

const QStringList kEntries = {"1MB Bank (Block 1 - 4)",   "512kb Bank (Block 1 - 2)", "512kb Bank (Block 3 - 4)",
                              "256kb Bank (Block 1)",     "256kb Bank (Block 2)",     "256kb Bank (Block 3)",
                              "256kb Bank (Block 4)"};

// What the map shows for one list entry.
struct Selection {
    std::set<int> blocks;
    int textBox;          // the lowest box of the selection
    const char *number;   // the bank's number within its size
    Ctl arrow;            // its first line
    int busSegments;      // l_bh_1 .. l_bh_n
    int arrowY;
};
const Selection kSelections[7] = {
    {{1, 2, 3, 4}, 1, "1", Ctl::l_ball_1, 4, 112}, {{1, 2}, 1, "1", Ctl::l_b12_1, 2, 144},
    {{3, 4}, 3, "2", Ctl::l_b34_1, 6, 80},         {{1}, 1, "1", Ctl::l_b1_1, 1, 160},
    {{2}, 2, "2", Ctl::l_b2_1, 3, 128},            {{3}, 3, "3", Ctl::l_b3_1, 5, 96},
    {{4}, 4, "4", Ctl::l_b4_1, 7, 64},
};

// A board of revision 8 whose switches read `config`.
zelnosim::Settings boardWithConfig(int config)
{
    zelnosim::Settings s;
    s.hwValue = 8 | (config & 7);
    return s;
}

// The colour the box shows in the middle of its left edge, where no digit is drawn.
QColor paintedColor(QWidget *box)
{
    const QImage img = box->grab().toImage();
    return img.pixelColor(3, img.height() / 2);
}

struct BankWindow : GuiRig {
    using GuiRig::GuiRig;

    QLineEdit *box(int b) const { return get<QLineEdit>(nth(Ctl::tb_b1, b - 1)); }
    QComboBox *combo() const { return get<QComboBox>(Ctl::ComboBank); }
    QCheckBox *manual() const { return get<QCheckBox>(Ctl::CheckManual); }
    QString labelText(Ctl name) const { return get<QLabel>(name)->text(); }
    bool shown(Ctl name) const { return get(name)->isVisibleTo(w.get()); }

    void clickManual() { QTest::mouseClick(manual(), Qt::LeftButton, {}, QPoint(6, manual()->height() / 2)); }
    // Moves the list to `index` with the keyboard, as a user would; every step is a choice.
    void choose(int index)
    {
        QComboBox *c = combo();
        while (c->currentIndex() > index)
            QTest::keyClick(c, Qt::Key_Up);
        while (c->currentIndex() < index)
            QTest::keyClick(c, Qt::Key_Down);
    }
    // Loads an image of the selection's exact size through "Open File".
    void openImage(int64_t size)
    {
        const QString path = folder.path() + QStringLiteral("/image.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(int(size), '\x5A'));
        file.close();
        dialogs.setNextFileName(path);
        get<QPushButton>(Ctl::open)->click();
    }
    std::string switches() const
    {
        return (labelText(Ctl::t_sw1) + QLatin1Char('/') + labelText(Ctl::t_sw2) + QLatin1Char('/') +
                labelText(Ctl::t_sw3)).toStdString();
    }
};

// Every box, arrow and bus segment as the selection `entry` with blocks `filled` holding data must show.
void expectMap(BankWindow &rig, int entry, const std::set<int> &filled)
{
    const Selection &sel = kSelections[entry];
    for (int b = 1; b <= 4; ++b) {
        SCOPED_TRACE("box " + std::to_string(b));
        const bool marked = sel.blocks.count(b) > 0, full = filled.count(b) > 0;
        const QColor want = full ? (marked ? kDarkRed : kGrey) : (marked ? kRed : kWhite);
        EXPECT_EQ(paintedColor(rig.box(b)).name().toStdString(), want.name().toStdString());
        EXPECT_EQ(rig.box(b)->text().toStdString(), b == sel.textBox ? sel.number : "");
        EXPECT_TRUE(rig.box(b)->isReadOnly());
        EXPECT_FALSE(rig.box(b)->isEnabled());
    }
    for (Ctl arrow : kArrowNames)
        for (int i = 1; i <= 3; ++i) {
            const Ctl n = nth(arrow, i - 1);
            EXPECT_EQ(rig.shown(n), arrow == sel.arrow) << n;
        }
    for (int i = 1; i <= 7; ++i) {
        const Ctl n = nth(Ctl::l_bh_1, i - 1);
        EXPECT_EQ(rig.shown(n), i <= sel.busSegments) << n;
    }
    EXPECT_TRUE(rig.shown(Ctl::Line4));
    EXPECT_TRUE(rig.shown(Ctl::Line16));
}

} // namespace

// Each configuration the board can report picks its entry, switch texts and map at start-up.
TEST(BankMapGui, EveryBoardConfigurationShowsItsEntrySwitchesAndMap)
{
    struct Case { int config; int entry; const char *switches; };
    const Case cases[] = {
        {0, 1, "close/close/close"}, {1, 2, "close/close/open"}, {2, 0, "close/open/XX"},
        {3, 0, "close/open/XX"},     {4, 3, "open/close/close"}, {5, 4, "open/close/open"},
        {6, 5, "open/open/close"},   {7, 6, "open/open/open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("configuration " + std::to_string(c.config));
        BankWindow rig(boardWithConfig(c.config));
        rig.w->show();
        rig.startUp();
        EXPECT_EQ(rig.combo()->currentText(), kEntries[c.entry]);
        EXPECT_EQ(rig.switches(), c.switches);
        EXPECT_FALSE(rig.combo()->isEnabled());
        EXPECT_EQ(rig.labelText(Ctl::Label5), QStringLiteral("Configuration read from Zelno"));
        expectMap(rig, c.entry, {});
    }
}

// The start-up picture: all red, "1" in box 1, the arrow at the middle of the chip, and
// the red path really painted there (and nothing where a hidden arrow would be).
TEST(BankMapGui, StartUpPaintsTheWholeChipPath)
{
    BankWindow rig;
    rig.w->show();
    rig.startUp();
    expectMap(rig, 0, {});
    const QImage img = rig.w->grab().toImage();
    auto redAt = [&](int x, int y) {
        // The 2-pixel pen covers the row above or below the line's coordinate.
        return img.pixelColor(x, y) == kRed || img.pixelColor(x, y - 1) == kRed;
    };
    EXPECT_TRUE(redAt(20, 112));    // shaft of l_ball
    EXPECT_TRUE(redAt(8, 170));     // l_bh_1
    EXPECT_TRUE(redAt(8, 120));     // l_bh_4
    EXPECT_TRUE(redAt(300, 192));   // Line16
    EXPECT_FALSE(redAt(20, 64));    // shaft of l_b4, hidden
    EXPECT_FALSE(redAt(8, 90));     // l_bh_6, hidden
}

// Manual mode through the real check box: the list opens, every entry redraws the map and
// the switch table; the list cannot be operated in automatic mode; leaving manual mode
// goes back to the board's configuration at once.
TEST(BankMapGui, ManualModeChoosesEveryEntryAndReturnsToTheBoard)
{
    BankWindow rig(boardWithConfig(5));
    rig.w->show();
    rig.startUp();
    ASSERT_EQ(rig.combo()->currentIndex(), 4);

    QTest::keyClick(rig.combo(), Qt::Key_Up);   // automatic mode: the list ignores the user
    EXPECT_EQ(rig.combo()->currentIndex(), 4);

    rig.clickManual();
    ASSERT_TRUE(rig.manual()->isChecked());
    EXPECT_TRUE(rig.combo()->isEnabled());
    EXPECT_EQ(rig.combo()->currentIndex(), 4);   // the current entry stays
    EXPECT_EQ(rig.labelText(Ctl::Label5), QStringLiteral("User select Configuration"));

    const char *const switches[7] = {"close/open/XX",   "close/close/close", "close/close/open",
                                     "open/close/close", "open/close/open",  "open/open/close",
                                     "open/open/open"};
    for (int entry : {0, 6, 1, 5, 2, 4, 3}) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        rig.choose(entry);
        ASSERT_EQ(rig.combo()->currentIndex(), entry);
        EXPECT_EQ(rig.switches(), switches[entry]);
        expectMap(rig, entry, {});
    }

    rig.choose(5);
    rig.clickManual();
    EXPECT_FALSE(rig.manual()->isChecked());
    EXPECT_FALSE(rig.combo()->isEnabled());
    EXPECT_EQ(rig.combo()->currentText(), QStringLiteral("256kb Bank (Block 2)"));
    EXPECT_EQ(rig.switches(), "open/close/open");
    EXPECT_EQ(rig.labelText(Ctl::Label5), QStringLiteral("Configuration read from Zelno"));
    expectMap(rig, 4, {});
}

// Filled blocks: grey outside the selection, dark red inside it, for every entry; clearing
// the selected buffer turns a dark red block red at once.
TEST(BankMapGui, FilledBlocksShowGreyOrDarkRedForEveryEntry)
{
    BankWindow rig(boardWithConfig(2));
    rig.w->show();
    rig.startUp();
    rig.clickManual();

    rig.choose(2);                 // blocks 3 and 4
    rig.openImage(0x80000);
    expectMap(rig, 2, {3, 4});
    for (int entry = 0; entry < 7; ++entry) {
        SCOPED_TRACE("blocks 3-4 filled, entry " + std::to_string(entry));
        rig.choose(entry);
        expectMap(rig, entry, {3, 4});
    }

    rig.choose(4);                 // block 2, as the map's own example goes on
    rig.openImage(0x40000);
    expectMap(rig, 4, {2, 3, 4});
    rig.choose(2);
    expectMap(rig, 2, {2, 3, 4});  // box 2 grey, 3 and 4 dark red, "2" in box 3

    rig.get<QPushButton>(Ctl::clBuffer)->click();
    expectMap(rig, 2, {2});        // cleared blocks 3 and 4: red again
    for (int entry = 0; entry < 7; ++entry) {
        SCOPED_TRACE("block 2 filled, entry " + std::to_string(entry));
        rig.choose(entry);
        expectMap(rig, entry, {2});
    }
}

// An old board or an unknown chip locks the list to the whole chip and hides "manual".
TEST(BankMapGui, LockShowsTheWholeChipAndHidesManual)
{
    zelnosim::Settings oldBoard;
    oldBoard.hwValue = 7;                    // revision 7 (configuration bits ignored)
    zelnosim::Settings unknownChip = boardWithConfig(6);
    unknownChip.device = 0x99;
    for (const auto &[what, settings] : {std::pair{"revision 7", oldBoard}, std::pair{"unknown chip", unknownChip}}) {
        SCOPED_TRACE(what);
        BankWindow rig(settings);
        rig.w->show();
        rig.startUp();
        EXPECT_FALSE(rig.shown(Ctl::CheckManual));
        EXPECT_FALSE(rig.combo()->isEnabled());
        EXPECT_EQ(rig.combo()->currentText(), kEntries[0]);
        QTest::keyClick(rig.combo(), Qt::Key_Down);
        EXPECT_EQ(rig.combo()->currentIndex(), 0);
        EXPECT_EQ(rig.switches(), "close/open/XX");
        expectMap(rig, 0, {});
        EXPECT_TRUE(rig.log().contains(
            QStringLiteral("Bank select is only available at hardware revision V8 or higher AND known Flashtype!\r\n")));
    }
}

// The boxes, the marker lines and the labels sit at their places in the client area.
TEST(BankMapGui, WidgetsSitAtTheirPlaces)
{
    BankWindow rig;
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(rig.box(b)->geometry(), QRect(40, 48 + (4 - b) * 32, 49, 32)) << b;
    EXPECT_TRUE(rig.box(1)->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(rig.box(1)->hasFrame());
    EXPECT_TRUE(rig.box(1)->font().bold());

    struct L { std::optional<Ctl> name; QPoint a, b; };
    std::vector<L> lines = {{Ctl::Line4, {8, 184}, {8, 192}}, {Ctl::Line16, {8, 192}, {512, 192}},
                            {Ctl::l_bh_1, {8, 160}, {8, 184}}, {Ctl::l_bh_2, {8, 144}, {8, 160}},
                            {Ctl::l_bh_3, {8, 128}, {8, 144}}, {Ctl::l_bh_4, {8, 112}, {8, 128}},
                            {Ctl::l_bh_5, {8, 96}, {8, 112}},  {Ctl::l_bh_6, {8, 80}, {8, 96}},
                            {Ctl::l_bh_7, {8, 64}, {8, 80}}};
    for (const Selection &s : kSelections) {
        const int y = s.arrowY;
        lines.push_back({std::nullopt, {8, y}, {32, y}});
        lines.push_back({std::nullopt, {24, y - 8}, {32, y}});
        lines.push_back({std::nullopt, {32, y}, {24, y + 8}});
    }
    int arrowLine = 0;
    for (L &l : lines) {
        if (!l.name) {
            const Selection &s = kSelections[arrowLine / 3];
            l.name = nth(s.arrow, arrowLine % 3);
            ++arrowLine;
        }
        const Ctl name = *l.name;
        SCOPED_TRACE(ctlName(name).toStdString());
        auto *line = rig.get<LineWidget>(name);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->parentWidget(), rig.w.get());
        EXPECT_EQ(line->p1(), l.a);
        EXPECT_EQ(line->p2(), l.b);
        EXPECT_EQ(line->lineColor(), kRed);
        EXPECT_EQ(line->lineWidth(), 2);
        EXPECT_TRUE(line->geometry().contains(l.a) && line->geometry().contains(l.b));
        EXPECT_TRUE(line->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(line->accessibleDescription(), ctlName(name));
    }
    EXPECT_EQ(arrowLine, 21);

    struct T { const char *name, *text; QPoint at; };
    const T labels[] = {{"LabelMemoryBanks", "Memory bank(s)", {16, 16}}, {"LabelAdr1", "0xFFFFF", {104, 40}},
                        {"LabelAdr2", "0xC0000", {104, 72}},          {"LabelAdr3", "0x80000", {104, 104}},
                        {"LabelAdr4", "0x40000", {104, 136}},         {"LabelAdr5", "0x00000", {104, 168}},
                        {"LabelTop", "top", {152, 40}},               {"LabelBottom", "bottom", {152, 168}}};
    for (const T &t : labels) {
        auto *l = rig.get<QLabel>(QLatin1String(t.name));
        ASSERT_NE(l, nullptr) << t.name;
        EXPECT_EQ(l->text(), QLatin1String(t.text));
        EXPECT_EQ(l->pos(), t.at) << t.name;
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    // The addresses end clear of "top" and "bottom", which keep the window's font.
    const QFont windowFont = rig.get<QLabel>(QStringLiteral("LabelBottom"))->font();
    for (int i = 1; i <= 5; ++i) {
        auto *l = rig.get<QLabel>(QStringLiteral("LabelAdr%1").arg(i));
        const int textEnd = l->x() + QFontMetrics(l->font()).horizontalAdvance(l->text());
        EXPECT_LE(textEnd, 150) << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), 151) << l->text().toStdString();
        EXPECT_GE(l->font().pixelSize(), windowFont.pixelSize() - 2) << "only a little smaller";
        // Same baseline as "top" and "bottom".
        EXPECT_EQ(l->contentsRect().top() + QFontMetrics(l->font()).ascent(), QFontMetrics(windowFont).ascent());
    }
    EXPECT_EQ(windowFont, rig.w->font());

    for (int i = 0; i < 5; ++i) {
        auto *tick = rig.get<LineWidget>(QStringLiteral("LineTick%1").arg(i + 1));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->p1(), QPoint(88, 48 + 32 * i));
        EXPECT_EQ(tick->p2(), QPoint(96, 48 + 32 * i));
        EXPECT_EQ(tick->lineColor(), QColor(Qt::black));
    }
    // Tooltips of the boxes come from the program, word for word.
    EXPECT_EQ(rig.box(4)->toolTip(), QStringLiteral("Bank 4 (0XC0000 - 0xFFFFF)"));
    EXPECT_EQ(rig.box(2)->toolTip(), QStringLiteral("Bank1 (0x4000 - 0x7FFFF)"));
}

// Every widget of the map carries its name for tests and accessibility tools, and no name
// is created twice in the window (the map and the window share the client area).
TEST(BankMapGui, EveryWidgetIsNamedOnceInTheWindow)
{
    QWidget bare;
    createBankMap(&bare);
    const auto created = bare.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(created.size(), 4 + 28 + 2 + 5 + 8 + 1 + 3 + 3 + 1 + 1 + 1);
    for (QWidget *c : created) {
        const QString n = c->objectName();
        EXPECT_FALSE(n.isEmpty());
        EXPECT_EQ(c->accessibleDescription(), n);
        // The boxes say their block and state in words; the rest keeps no name of its own.
        if (n.startsWith(QLatin1String("tb_b")))
            EXPECT_EQ(c->accessibleName(), QStringLiteral("Block %1, empty").arg(n.mid(4))) << n.toStdString();
        else
            EXPECT_TRUE(c->accessibleName().isEmpty()) << n.toStdString();
        if (auto *l = qobject_cast<QLabel *>(c))
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << n.toStdString();
    }

    BankWindow rig;
    std::set<QString> seen;
    for (QObject *o : rig.w->findChildren<QObject *>()) {
        const QString n = o->objectName();
        if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_")))
            EXPECT_TRUE(seen.insert(n).second) << "twice: " << n.toStdString();
    }
    for (QWidget *c : created)
        EXPECT_TRUE(seen.count(c->objectName())) << c->objectName().toStdString();
}
