// What assistive tools read: plain words for the controls that only show a colour or a
// picture, the control's own text for everything else, the control's own name as description.
#include "GuiRig.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include "ui/LineWidget.h"

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

QString nameOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

QAccessible::Role roleOf(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->role() : QAccessible::NoRole;
}

QStringList blockNames(const GuiRig &rig)
{
    QStringList names;
    for (int b = 1; b <= 4; ++b)
        names << nameOf(rig.w->control(nth(Ctl::tb_b1, b - 1)));
    return names;
}

// The bank boxes say which blocks hold data and which are selected, and follow the model.
TEST(AccessibleNames, BlocksSayTheirState)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    // The whole chip selected, nothing loaded.
    EXPECT_EQ(blockNames(rig), (QStringList{QStringLiteral("Block 1, empty, selected"),
                                            QStringLiteral("Block 2, empty, selected"),
                                            QStringLiteral("Block 3, empty, selected"),
                                            QStringLiteral("Block 4, empty, selected")}));

    // Block 2 chosen and filled: the others are plain empty blocks.
    rig.selectBank(4);
    rig.f->bufferView.setBankFilled(4, true);
    rig.f->bankSel.showBankSelection();
    EXPECT_EQ(blockNames(rig), (QStringList{QStringLiteral("Block 1, empty"),
                                            QStringLiteral("Block 2, filled, selected"),
                                            QStringLiteral("Block 3, empty"),
                                            QStringLiteral("Block 4, empty")}));

    // Blocks 3 and 4 chosen next: block 2 keeps its data, no longer selected.
    rig.f->ctl.setIndex(Ctl::ComboBank, 2);
    rig.f->ComboBank_Click();
    EXPECT_EQ(blockNames(rig), (QStringList{QStringLiteral("Block 1, empty"),
                                            QStringLiteral("Block 2, filled"),
                                            QStringLiteral("Block 3, empty, selected"),
                                            QStringLiteral("Block 4, empty, selected")}));

    // Clearing a filled selected block says so at once.
    rig.f->ctl.setIndex(Ctl::ComboBank, 4);
    rig.f->ComboBank_Click();
    rig.f->clBuffer_Click();
    EXPECT_EQ(nameOf(rig.w->control(Ctl::tb_b2)), QStringLiteral("Block 2, empty, selected"));
}

// Pictures and the log: words instead of colour; the connection symbol that shows tells
// the state.
TEST(AccessibleNames, PicturesAndLogHaveWords)
{
    GuiRig rig;
    rig.w->show();
    QWidget *green = rig.w->control(Ctl::Picture1);
    QWidget *red = rig.w->control(Ctl::Picture2);
    EXPECT_EQ(nameOf(green), QStringLiteral("Board connected"));
    EXPECT_EQ(nameOf(red), QStringLiteral("No board connected"));
    EXPECT_EQ(roleOf(green), QAccessible::Graphic);
    EXPECT_EQ(roleOf(red), QAccessible::Graphic);
    EXPECT_TRUE(red->isVisible());
    rig.startUp();
    EXPECT_TRUE(green->isVisible());
    EXPECT_FALSE(red->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(red)->state().invisible);

    QWidget *log = rig.w->control(Ctl::logview);
    EXPECT_EQ(nameOf(log), QStringLiteral("Log"));
    // The description keeps the control's name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(log)->text(QAccessible::Description),
              QStringLiteral("logview"));
}

// The marker lines only draw: separators without a name.
TEST(AccessibleNames, MarkerLinesAreDecorative)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    const auto lines = rig.w->findChildren<LineWidget *>();
    ASSERT_GE(lines.size(), 30);
    for (LineWidget *l : lines) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_EQ(roleOf(l), QAccessible::Separator);
        EXPECT_TRUE(nameOf(l).isEmpty());
    }
}

// Controls with words of their own report them, so a name never hides a changed text.
TEST(AccessibleNames, TextControlsReportTheirOwnText)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    struct Case { Ctl name; const char *text; };
    const Case cases[] = {
        {Ctl::read, "Read"},
        {Ctl::open, "Open File"},
        {Ctl::clBuffer, "clear selected buffer"},
        {Ctl::CheckManual, "manual"},
        {Ctl::Label5, "Configuration read from Zelno"},
        {Ctl::file_disp, "no File loaded"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nameOf(rig.w->control(c.name)), QString::fromUtf8(c.text)) << c.name;
    // A fixed caption outside the model.
    EXPECT_EQ(nameOf(rig.w->control(QStringLiteral("LabelRedNote"))),
              QStringLiteral("All operations work only on the red marked memory banks!!"))
        << "LabelRedNote";

    rig.f->DoText(QString(), QStringLiteral("Reading ..."), QString(), QString());
    EXPECT_EQ(nameOf(rig.w->control(Ctl::status_disp)), QStringLiteral("Reading ..."));
}

} // namespace
} // namespace zelno::test
