// Check boxes: every way of ticking one (mouse, Space, an assistive tool's toggle action)
// runs its handler exactly once; showing the core's model never runs one.
#include "GuiRig.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <memory>

namespace zelno::test {
namespace {

const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");

enum class Way { Mouse, Space, ToggleAction };
const Way kWays[] = {Way::Mouse, Way::Space, Way::ToggleAction};

const char *wayName(Way w)
{
    switch (w) {
    case Way::Mouse: return "mouse";
    case Way::Space: return "Space";
    case Way::ToggleAction: return "toggle action";
    }
    return "?";
}

void tick(QCheckBox *box, Way way)
{
    switch (way) {
    case Way::Mouse:
        QTest::mouseClick(box, Qt::LeftButton);
        break;
    case Way::Space:
        QTest::keyClick(box, Qt::Key_Space);
        break;
    case Way::ToggleAction: {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(iface, nullptr);
        QAccessibleActionInterface *actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << actions->actionNames().join(QLatin1Char(',')).toStdString();
        actions->doAction(QAccessibleActionInterface::toggleAction());
        break;
    }
    }
}

// The window after start-up with the debug view open, so the switches panel is in view.
struct Started {
    GuiRig rig;
    Started()
    {
        rig.w->show();
        rig.startUp();
        rig.f->debug_it(true);
    }
    QCheckBox *box(Ctl n) const { return rig.get<QCheckBox>(n); }
    QString text(Ctl n) const { return rig.get<QLabel>(n)->text(); }
    bool enabled(Ctl n) const { return rig.w->control(n)->isEnabled(); }
};

// Each box with a handler, ticked each way: the handler's effect follows.
TEST(CheckBoxes, EveryWayOfTickingRunsTheHandler)
{
    struct Case {
        Ctl box;
        std::function<void(const Started &)> before;   // what must hold before the tick
        std::function<void(const Started &)> after;    // the handler's effect
    };
    const Case cases[] = {
        {Ctl::CheckManual,
         [](const Started &s) {
             EXPECT_EQ(s.text(Ctl::Label5), QStringLiteral("Configuration read from Zelno"));
             EXPECT_FALSE(s.enabled(Ctl::ComboBank));
         },
         [](const Started &s) {
             EXPECT_EQ(s.text(Ctl::Label5), QStringLiteral("User select Configuration"));
             EXPECT_TRUE(s.enabled(Ctl::ComboBank));
             EXPECT_EQ(s.rig.f->manualMode, 1);
         }},
        {Ctl::en_switches, [](const Started &s) { EXPECT_FALSE(s.enabled(Ctl::take_switches)); },
         [](const Started &s) { EXPECT_TRUE(s.enabled(Ctl::take_switches)); }},
        {Ctl::d_cfg0, [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg0), QStringLiteral("1")); },
         [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg0), QStringLiteral("0")); }},
        {Ctl::d_cfg1, [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg1), QStringLiteral("1")); },
         [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg1), QStringLiteral("0")); }},
        {Ctl::d_cfg2, [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg2), QStringLiteral("1")); },
         [](const Started &s) { EXPECT_EQ(s.text(Ctl::v_cfg2), QStringLiteral("0")); }},
        // No handler of its own: the model still follows the box.
        {Ctl::compmode, [](const Started &) {}, [](const Started &) {}},
    };
    for (const Case &c : cases) {
        for (Way way : kWays) {
            SCOPED_TRACE(ctlName(c.box).toStdString() + " by " + wayName(way));
            Started s;
            QCheckBox *box = s.box(c.box);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isEnabled());
            ASSERT_FALSE(box->isChecked());
            c.before(s);
            tick(box, way);
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(s.rig.f->ctl.checked(c.box));
            c.after(s);
            // And back: the model follows the untick as well.
            tick(box, way);
            EXPECT_FALSE(box->isChecked());
            EXPECT_FALSE(s.rig.f->ctl.checked(c.box));
            c.before(s);
        }
    }
}

// During an operation the core refuses "manual" (one busy line per attempt) and sets the
// box back. A handler run twice, or run again by showing the box set back, would log a
// second line.
TEST(CheckBoxes, RefusedTickRunsTheHandlerOnceAndStaysQuietWhenSetBack)
{
    for (Way way : kWays) {
        SCOPED_TRACE(wayName(way));
        Started s;
        QCheckBox *manual = s.box(Ctl::CheckManual);
        auto run = std::make_unique<Flasher::OpScope>(*s.rig.f);   // an operation is running
        ASSERT_TRUE(run->ok);
        const qsizetype mark = s.rig.log().size();
        tick(manual, way);
        EXPECT_EQ(s.rig.log().mid(mark), kBusy);
        EXPECT_FALSE(manual->isChecked());
        EXPECT_FALSE(s.rig.f->ctl.checked(Ctl::CheckManual));
        EXPECT_EQ(s.rig.f->manualMode, 0);
        EXPECT_EQ(s.text(Ctl::Label5), QStringLiteral("Configuration read from Zelno"));
        run.reset();

        // Once the run has ended the same way works, again with one handler run.
        const qsizetype mark2 = s.rig.log().size();
        tick(manual, way);
        EXPECT_TRUE(manual->isChecked());
        EXPECT_EQ(s.text(Ctl::Label5), QStringLiteral("User select Configuration"));
        EXPECT_EQ(s.rig.log().mid(mark2), QString());
    }
}

// The core setting a box (a refusal, "hide debug" unticking the switches) is shown, never
// taken for a click.
TEST(CheckBoxes, ShowingTheModelRunsNoHandler)
{
    Started s;
    s.rig.f->ctl.setChecked(Ctl::CheckManual, true);
    EXPECT_TRUE(s.box(Ctl::CheckManual)->isChecked());
    EXPECT_EQ(s.rig.f->manualMode, 0);
    EXPECT_EQ(s.text(Ctl::Label5), QStringLiteral("Configuration read from Zelno"));
    EXPECT_FALSE(s.enabled(Ctl::ComboBank));

    s.rig.f->ctl.setChecked(Ctl::en_switches, true);
    EXPECT_TRUE(s.box(Ctl::en_switches)->isChecked());
    EXPECT_FALSE(s.enabled(Ctl::take_switches));

    s.rig.f->ctl.setChecked(Ctl::d_cfg1, true);
    EXPECT_TRUE(s.box(Ctl::d_cfg1)->isChecked());
    EXPECT_EQ(s.text(Ctl::v_cfg1), QStringLiteral("1"));

    // Nor does the list run its handler when the model moves it.
    auto *combo = s.rig.get<QComboBox>(Ctl::ComboBank);
    int activations = 0;
    QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [&] { ++activations; });
    s.rig.f->ctl.setIndex(Ctl::ComboBank, 3);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(activations, 0);
}

} // namespace
} // namespace zelno::test
