// The control handles: each names its control, the numbered runs stay in order, and
// the model reports every change by handle.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace zelno;

TEST(Controls, EveryHandleHasItsOwnNameAndIsFoundByIt)
{
    std::set<QString> seen;
    for (Ctl c : allCtls()) {
        const QString name = ctlName(c);
        EXPECT_FALSE(name.isEmpty()) << int(c);
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name.toStdString();
        EXPECT_EQ(ctlNamed(name), c) << name.toStdString();
    }
    EXPECT_EQ(ctlName(Ctl::logview), QStringLiteral("logview"));
    EXPECT_EQ(ctlName(Ctl::Form1), QStringLiteral("Form1"));
    EXPECT_FALSE(ctlNamed(u"LabelVersion"));   // a fixed caption, not a control
    EXPECT_FALSE(ctlNamed(u"tb_b"));
    EXPECT_FALSE(ctlNamed(u""));
}

// The code walks these runs by number, so each must be consecutive.
TEST(Controls, NumberedRunsAreConsecutive)
{
    struct Run { Ctl first; const char *prefix; int from, count; };
    const Run runs[] = {
        {Ctl::tb_b1, "tb_b", 1, 4},      {Ctl::l_bh_1, "l_bh_", 1, 7},   {Ctl::t_sw1, "t_sw", 1, 3},
        {Ctl::d_cfg0, "d_cfg", 0, 3},    {Ctl::v_cfg0, "v_cfg", 0, 3},   {Ctl::l_b1_1, "l_b1_", 1, 3},
        {Ctl::l_b2_1, "l_b2_", 1, 3},    {Ctl::l_b3_1, "l_b3_", 1, 3},   {Ctl::l_b4_1, "l_b4_", 1, 3},
        {Ctl::l_b12_1, "l_b12_", 1, 3},  {Ctl::l_b34_1, "l_b34_", 1, 3}, {Ctl::l_ball_1, "l_ball_", 1, 3},
    };
    for (const Run &r : runs)
        for (int i = 0; i < r.count; ++i)
            EXPECT_EQ(ctlName(nth(r.first, i)), QLatin1String(r.prefix) + QString::number(r.from + i))
                << r.prefix << i;
}

TEST(Controls, ChangesAreReportedByHandle)
{
    Controls ctl;
    std::vector<Ctl> changed;
    ctl.onChange = [&](Ctl c) { changed.push_back(c); };
    ctl.setText(Ctl::status_disp, QStringLiteral("idle"));
    ctl.setText(Ctl::status_disp, QStringLiteral("idle"));   // no change, no report
    ctl.setEnabled(Ctl::read, false);
    ctl.appendText(Ctl::logview, QStringLiteral("a"));
    ctl.appendText(Ctl::logview, QString());                 // nothing appended
    ctl.setIndex(Ctl::ComboBank, 3);
    EXPECT_EQ(changed, (std::vector<Ctl>{Ctl::status_disp, Ctl::read, Ctl::logview, Ctl::ComboBank}));
    EXPECT_EQ(ctl.text(Ctl::status_disp), QStringLiteral("idle"));
    EXPECT_FALSE(ctl.enabled(Ctl::read));
    EXPECT_TRUE(ctl.enabled(Ctl::save));   // untouched controls keep their defaults
    EXPECT_EQ(ctl.index(Ctl::ComboBank), 3);
}
