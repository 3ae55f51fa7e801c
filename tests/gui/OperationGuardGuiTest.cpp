// Clicks on the real window in the middle of a bank erase: between its sectors the
// buttons and the bank list are off, so nothing reaches a handler.
#include "GuiRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

TEST(WindowOperationGuard, ClicksBetweenTheSectorsOfABankEraseReachNoHandler)
{
    zelnosim::Settings s;
    s.manufacturer = 0x01;
    s.device = 0xDA;   // top boot: block 4 is seven sectors
    GuiRig rig(s);
    rig.w->show();
    rig.startUp();
    auto *manual = rig.get<QCheckBox>(Ctl::CheckManual);
    auto *combo = rig.get<QComboBox>(Ctl::ComboBank);
    auto *verify = rig.get<QPushButton>(Ctl::verify);
    QTest::mouseClick(manual, Qt::LeftButton);
    combo->setCurrentIndex(6);
    emit combo->activated(6);
    ASSERT_EQ(rig.f->ctl.index(Ctl::ComboBank), 6);
    rig.f->bufferView.setBankFilled(0, true);
    rig.board.setTracing(true);

    // A zero-interval timer fires at every yield of the run: click everything each time.
    int fired = 0;
    QTimer storm;
    storm.setInterval(0);
    QObject::connect(&storm, &QTimer::timeout, [&] {
        ++fired;
        QTest::mouseClick(verify, Qt::LeftButton);
        QTest::mouseClick(manual, Qt::LeftButton);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Up);
    });
    storm.start();
    const qsizetype mark = rig.log().size();
    QTest::mouseClick(rig.get<QPushButton>(Ctl::erase), Qt::LeftButton);
    storm.stop();

    EXPECT_GE(fired, 14);
    EXPECT_EQ(rig.log().mid(mark),
              QStringLiteral("Erasing...\r\nStart bank erase ... Erasing Done within 0 seconds\r\n\r\n"));
    int sectors = 0;
    for (const zelnosim::Call &c : rig.board.trace())
        sectors += c.fn == zelnosim::Call::SetDat && c.a == 0x30;
    EXPECT_EQ(sectors, 7);
    EXPECT_EQ(rig.f->ctl.index(Ctl::ComboBank), 6);
    EXPECT_EQ(combo->currentIndex(), 6);
    EXPECT_TRUE(manual->isChecked());
    EXPECT_TRUE(verify->isEnabled());
    EXPECT_TRUE(combo->isEnabled());
}

} // namespace
} // namespace zelno::test
