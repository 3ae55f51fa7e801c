// Check board... sits in the log's menu right after the Buffer View's entry and writes
// the check's lines into the log that the window shows.
#include "GuiRig.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zelno::test {
namespace {

TEST(CheckBoardGui, FromTheLogMenuBesideTheBufferView)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    std::unique_ptr<QMenu> menu(rig.w->createLogMenu(QPoint(5, 5)));
    const QList<QAction *> actions = menu->actions();
    const auto view = std::find_if(actions.begin(), actions.end(),
                                   [](QAction *a) { return a->objectName() == QLatin1String("buffer-view"); });
    ASSERT_NE(view, actions.end());
    ASSERT_NE(view + 1, actions.end());
    QAction *check = *(view + 1);
    EXPECT_EQ(check->objectName(), QStringLiteral("check-board"));
    EXPECT_EQ(check->text(), QStringLiteral("Check board..."));
    check->trigger();
    QTest::qWait(10);
    EXPECT_TRUE(rig.log().endsWith(QStringLiteral("Board check: all steps ok\r\n\r\n"))) << rig.log().toStdString();
    EXPECT_TRUE(rig.get<QPlainTextEdit>(Ctl::logview)->toPlainText().contains(QStringLiteral("ok     protection: ")));
}

} // namespace
} // namespace zelno::test
