// The main window over the core: controls, places, rendering of the model, clicks.
#include "GuiRig.h"
#include "Portable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

constexpr Ctl kOpButtons[] = {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify};

// Every control of the model has a widget or timer in the window, and every named
// widget carries its name as accessible description; no two share a name.
TEST(Window, EveryControlIsThereByName)
{
    GuiRig rig;
    for (Ctl n : allCtls())
        EXPECT_NE(rig.w->object(n), nullptr) << n;
    for (const char *n : {"Label1", "Label2", "Label3", "status", "LabelCompiled", "LabelDate",
                          "LabelVersion"})
        EXPECT_NE(rig.w->object(QLatin1String(n)), nullptr) << n;
    for (Ctl n : {Ctl::Label19, Ctl::Label21, Ctl::v_cfg0, Ctl::v_cfg1, Ctl::v_cfg2})
        EXPECT_NE(rig.w->object(n), nullptr) << n;

    QSet<QString> seen;
    const auto widgets = rig.w->findChildren<QWidget *>();
    for (QWidget *wd : widgets) {
        const QString n = wd->objectName();
        if (n.isEmpty() || n.startsWith(QLatin1String("qt_")))
            continue;
        // Inner parts of composite widgets (scroll bars, viewports) are not controls.
        if (qobject_cast<QPlainTextEdit *>(wd->parentWidget()) || wd->parentWidget()->objectName().startsWith(QLatin1String("qt_")))
            continue;
        EXPECT_EQ(wd->accessibleDescription(), n);
        // Only controls without words of their own get a name; the rest report their text.
        static const QSet<QString> named = {ctlName(Ctl::tb_b1),    ctlName(Ctl::tb_b2),
                                            ctlName(Ctl::tb_b3),    ctlName(Ctl::tb_b4),
                                            ctlName(Ctl::Picture1), ctlName(Ctl::Picture2),
                                            ctlName(Ctl::logview)};
        EXPECT_EQ(wd->accessibleName().isEmpty(), !named.contains(n)) << n.toStdString();
        EXPECT_FALSE(seen.contains(n)) << "twice: " << n.toStdString();
        seen.insert(n);
    }
    EXPECT_EQ(rig.w->accessibleDescription(), QStringLiteral("Form1"));
    // No caption is ever read as markup.
    for (QLabel *l : rig.w->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    EXPECT_EQ(rig.get<QTimer>(Ctl::TimerStart)->interval(), 50);
    EXPECT_TRUE(rig.get<QTimer>(Ctl::TimerStart)->isSingleShot());
    EXPECT_EQ(rig.get<QTimer>(Ctl::TimerSwitch)->interval(), 1500);
    EXPECT_EQ(rig.get<QTimer>(Ctl::TimerDebug)->interval(), 5000);
}

TEST(Window, ControlsSitAtTheirPlaces)
{
    GuiRig rig;
    struct Place { Ctl name; QRect r; };
    const Place places[] = {
        {Ctl::open, {8, 200, 65, 25}},       {Ctl::save, {80, 200, 65, 25}},
        {Ctl::blankcheck, {160, 200, 65, 25}}, {Ctl::erase, {232, 200, 65, 25}},
        {Ctl::program, {304, 200, 65, 25}},  {Ctl::read, {376, 200, 65, 25}},
        {Ctl::verify, {448, 200, 65, 25}},   {Ctl::logview, {8, 240, 505, 129}},
        {Ctl::Picture1, {424, 374, 63, 20}}, {Ctl::Picture2, {424, 374, 63, 20}},
        {Ctl::Frame1, {8, 528, 505, 65}},
        {Ctl::hexadr, {16, 560, 105, 27}},   {Ctl::hexdatin, {152, 560, 65, 25}},
        {Ctl::dbread, {216, 560, 57, 25}},   {Ctl::hexdat, {312, 560, 65, 25}},
        {Ctl::dbprog, {376, 560, 57, 25}},   {Ctl::Frame2, {8, 600, 505, 65}},
        {Ctl::bt_intern, {264, 672, 113, 25}}, {Ctl::Command1, {392, 672, 121, 25}},
    };
    for (const Place &p : places) {
        QWidget *wd = rig.w->control(p.name);
        ASSERT_NE(wd, nullptr) << p.name;
        EXPECT_EQ(wd->geometry(), p.r) << p.name;
    }
    // The status frame holds no state of the model.
    QWidget *status = rig.w->control(QStringLiteral("status"));
    ASSERT_NE(status, nullptr) << "status";
    EXPECT_EQ(status->geometry(), QRect(8, 400, 505, 112)) << "status";
    // Everything of the upper and middle part fits the 521 px client width.
    for (QWidget *wd : rig.w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_LE(wd->geometry().right(), 520) << wd->objectName().toStdString();
    // The controls of the right column lie in the connection row, right of the label.
    EXPECT_LT(rig.w->control(Ctl::Label20)->geometry().right(), 424);
    EXPECT_GE(rig.w->control(Ctl::l_fort)->geometry().left(), 424 + 63);
}

// The window is fixed: 521 wide, 545 outer (726 with the debug view); no frame offscreen.
TEST(Window, HeightFollowsTheDebugView)
{
    GuiRig rig;
    rig.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.w.get()));
    const int extra = rig.w->frameExtra();
    EXPECT_EQ(rig.w->width(), 521);
    EXPECT_EQ(rig.w->height() + extra, 545);
    EXPECT_EQ(rig.w->minimumSize(), rig.w->maximumSize());
    const Qt::WindowFlags flags = rig.w->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    // Short window: the lower part is out of view.
    const int clientBottom = rig.w->height();
    EXPECT_GE(rig.w->control(Ctl::Frame2)->y(), clientBottom);
    EXPECT_GE(rig.w->control(Ctl::Command1)->y(), clientBottom);

    rig.f->debug_it(true);
    EXPECT_EQ(rig.w->height() + extra, 726);
    EXPECT_TRUE(rig.w->control(Ctl::Frame1)->isVisible());
    EXPECT_LE(rig.w->control(Ctl::Command1)->geometry().bottom(), rig.w->height());
    EXPECT_LE(rig.w->control(QStringLiteral("LabelVersion"))->geometry().bottom(), rig.w->height());
    rig.f->debug_it(false);
    EXPECT_EQ(rig.w->height() + extra, 545);
    EXPECT_FALSE(rig.w->control(Ctl::Frame1)->isVisible());
}

TEST(Window, InitialStatesAndTooltips)
{
    GuiRig rig(zelnosim::Settings(), GuiRig::Time::Manual, /*armStartTimer=*/true);
    EXPECT_TRUE(rig.get<QTimer>(Ctl::TimerStart)->isActive());   // Form_Load
    EXPECT_FALSE(rig.get<QTimer>(Ctl::TimerSwitch)->isActive());
    EXPECT_FALSE(rig.get<QTimer>(Ctl::TimerDebug)->isActive());
    rig.f->ctl.setEnabled(Ctl::TimerStart, false);
    EXPECT_FALSE(rig.get<QTimer>(Ctl::TimerStart)->isActive());

    struct State { Ctl name; bool enabled, shown; };
    const State states[] = {
        {Ctl::open, true, true},       {Ctl::save, true, true},        {Ctl::blankcheck, true, true},
        {Ctl::erase, true, true},      {Ctl::program, true, true},     {Ctl::read, true, true},
        {Ctl::verify, true, true},     {Ctl::clBuffer, true, true},    {Ctl::CheckManual, true, true},
        {Ctl::compmode, true, true},   {Ctl::Picture2, true, true},    {Ctl::Picture1, true, false},
        {Ctl::l_fort, true, true},     {Ctl::Frame1, false, false},    {Ctl::hexadr, false, false},
        {Ctl::hexdatin, false, false}, {Ctl::dbread, false, false},    {Ctl::hexdat, false, false},
        {Ctl::dbprog, false, false},   {Ctl::take_switches, false, true}, {Ctl::Command1, true, true},
        {Ctl::bt_intern, true, true},
    };
    for (const State &s : states) {
        QWidget *wd = rig.w->control(s.name);
        ASSERT_NE(wd, nullptr) << s.name;
        EXPECT_EQ(wd->isEnabled(), s.enabled) << s.name;
        EXPECT_EQ(!wd->isHidden(), s.shown) << s.name;
    }
    struct Tip { Ctl name; const char *tip; };
    const Tip tips[] = {
        {Ctl::open, "load binary file into buffer"},
        {Ctl::save, "save binary file from buffer"},
        {Ctl::blankcheck, "test if Zelno board is empty"},
        {Ctl::erase, "erase data on Zelno board"},
        {Ctl::program, "program Zelno board with data in buffer"},
        {Ctl::read, "read back data from Zelno board into buffer"},
        {Ctl::verify, "verify data in buffer with data on Zelno board"},
        {Ctl::compmode, "enable this mode if you get errors during programming, verifying ..."},
        {Ctl::CheckManual, "select automatic or user mode"},
        {Ctl::ComboBank, "memory bank select (only in user mode avail.)"},
    };
    for (const Tip &t : tips)
        EXPECT_EQ(rig.w->control(t.name)->toolTip(), QString::fromUtf8(t.tip)) << t.name;
    EXPECT_EQ(rig.get<QLabel>(Ctl::status_disp)->text(), QStringLiteral("idle"));
    EXPECT_EQ(rig.get<QLabel>(Ctl::file_disp)->text(), QStringLiteral("no File loaded"));
    auto *box = rig.get<QLineEdit>(Ctl::tb_b1);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_FALSE(box->isEnabled());
    auto *combo = rig.get<QComboBox>(Ctl::ComboBank);
    EXPECT_FALSE(combo->isEditable());
}

// Texts reach the widgets exactly: CR LF kept in the model copy, markup shown as text.
TEST(Window, DoTextRendersExactPlainText)
{
    GuiRig rig;
    auto *log = rig.get<QPlainTextEdit>(Ctl::logview);
    auto *status = rig.get<QLabel>(Ctl::status_disp);
    auto *file = rig.get<QLabel>(Ctl::file_disp);
    auto *crc = rig.get<QLabel>(Ctl::crc_disp);

    const QString name = QStringLiteral("<b>bold</b> &amp; <i>x</i>.bin");
    rig.f->DoText(QStringLiteral("one\r\ntwo "), QStringLiteral("line 1\r\nline 2"), name,
                  QStringLiteral("CRC: 0x1234"));
    // A message without line end, continued by the next one on the same line.
    rig.f->DoText(QStringLiteral("No connection!! Try connect to Zelno ...."), {}, {}, {});
    rig.f->DoText(QStringLiteral(" connection established!\r\n"), {}, {}, {});
    // A line end split between two appends.
    rig.f->DoText(QStringLiteral("a\r"), {}, {}, {});
    rig.f->DoText(QStringLiteral("\nb\r\n\r\n"), {}, {}, {});

    const QString wantLog = QStringLiteral("one\r\ntwo No connection!! Try connect to Zelno .... "
                                           "connection established!\r\na\r\nb\r\n\r\n");
    EXPECT_EQ(log->property("exactText").toString(), wantLog);
    EXPECT_EQ(rig.log(), wantLog);
    EXPECT_EQ(log->toPlainText(), QString(wantLog).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);   // caret at the end

    for (QLabel *l : {status, file, crc})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(file->text(), name);
    EXPECT_EQ(file->property("exactText").toString(), name);
    EXPECT_EQ(status->property("exactText").toString(), QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(crc->text(), QStringLiteral("CRC: 0x1234"));

    // Empty texts change nothing.
    rig.f->DoText({}, {}, {}, {});
    EXPECT_EQ(log->property("exactText").toString(), wantLog);
    EXPECT_EQ(file->text(), name);
}

TEST(Window, ControlsGuardRenders)
{
    GuiRig rig;
    rig.f->init_tables();
    auto enabled = [&](Ctl n) { return rig.w->control(n)->isEnabled(); };
    auto *switchTimer = rig.get<QTimer>(Ctl::TimerSwitch);

    rig.f->connected = false;
    rig.f->set_controls_enabled(true);
    for (Ctl n : {Ctl::clBuffer, Ctl::CheckManual, Ctl::ComboBank, Ctl::blankcheck, Ctl::erase,
                  Ctl::program, Ctl::read, Ctl::verify})
        EXPECT_FALSE(enabled(n)) << n;
    EXPECT_FALSE(switchTimer->isActive());
    EXPECT_TRUE(enabled(Ctl::open));
    EXPECT_TRUE(enabled(Ctl::save));
    EXPECT_TRUE(enabled(Ctl::compmode));

    rig.f->connected = true;
    rig.f->set_controls_enabled(true);
    for (Ctl n : {Ctl::clBuffer, Ctl::CheckManual, Ctl::blankcheck, Ctl::erase, Ctl::program,
                  Ctl::read, Ctl::verify})
        EXPECT_TRUE(enabled(n)) << n;
    EXPECT_FALSE(enabled(Ctl::ComboBank));   // automatic mode
    EXPECT_TRUE(switchTimer->isActive());

    rig.f->ctl.setChecked(Ctl::CheckManual, true);
    rig.f->set_controls_enabled(true);
    EXPECT_TRUE(enabled(Ctl::ComboBank));
    rig.f->bankLocked = true;
    rig.f->set_controls_enabled(true);
    EXPECT_FALSE(enabled(Ctl::ComboBank));

    rig.f->set_controls_enabled(false);
    EXPECT_FALSE(enabled(Ctl::read));
    EXPECT_FALSE(switchTimer->isActive());
}

// A real click on each operation button reaches its handler in the core.
TEST(Window, ButtonClicksReachTheCore)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    ASSERT_TRUE(rig.f->connected);

    for (Ctl n : kOpButtons) {
        auto *b = rig.get<QPushButton>(n);
        ASSERT_TRUE(b->isEnabled()) << n;
        const qsizetype mark = rig.log().size();
        const long calls = rig.board.callCount();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(rig.log().size() > mark || rig.board.callCount() > calls) << n;
        EXPECT_NE(rig.log().mid(mark), QString()) << n;
    }

    // File buttons ask for a file; no choice leaves everything as it was.
    rig.dialogs.setNextFileName(QString());
    QTest::mouseClick(rig.get<QPushButton>(Ctl::open), Qt::LeftButton);
    ASSERT_EQ(rig.dialogs.fileDialogsAsked.size(), 1u);
    EXPECT_EQ(rig.dialogs.fileDialogsAsked[0].title, QStringLiteral("Open File"));

    // clear selected buffer: a filled block goes back to empty.
    rig.f->bufferView.setBankFilled(0, true);
    QTest::mouseClick(rig.get<QPushButton>(Ctl::clBuffer), Qt::LeftButton);
    EXPECT_FALSE(rig.f->bankFilled[0]);
}

// Check boxes and the list hand their new state to the model before the handler runs.
TEST(Window, CheckBoxAndListClicksUpdateTheModel)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    auto *manual = rig.get<QCheckBox>(Ctl::CheckManual);
    auto *combo = rig.get<QComboBox>(Ctl::ComboBank);
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->isEnabled());

    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_TRUE(rig.f->ctl.checked(Ctl::CheckManual));
    EXPECT_EQ(rig.f->manualMode, 1);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(rig.get<QLabel>(Ctl::Label5)->text(), QStringLiteral("User select Configuration"));

    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(rig.f->ctl.index(Ctl::ComboBank), 2);
    EXPECT_EQ(rig.get<QLineEdit>(Ctl::tb_b3)->text(), QStringLiteral("2"));
    EXPECT_EQ(rig.get<QLineEdit>(Ctl::tb_b3)->property("bgrColor").toUInt(), 0x0000FFu);
    EXPECT_EQ(rig.get<QLineEdit>(Ctl::tb_b1)->property("bgrColor").toUInt(), 0xFFFFFFu);

    // Unticking returns to the board's configuration (2: the whole chip).
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->isEnabled());

    // compmode only records the tick; compMode follows at the next operation.
    QTest::mouseClick(rig.get<QCheckBox>(Ctl::compmode), Qt::LeftButton);
    EXPECT_TRUE(rig.f->ctl.checked(Ctl::compmode));
    EXPECT_EQ(rig.f->compMode, 0);
    rig.f->check_comp_mode();
    EXPECT_EQ(rig.f->compMode, 1);
}

// The labels of the opening sequence take clicks; "hide debug" closes the view again.
TEST(Window, DebugSequenceByLabelClicks)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    auto click = [&](Ctl n) { QTest::mouseClick(rig.w->control(n), Qt::LeftButton); };
    auto *timer = rig.get<QTimer>(Ctl::TimerDebug);

    click(Ctl::LabelBankText);
    EXPECT_EQ(rig.f->debugSeq, 1);
    EXPECT_TRUE(timer->isActive());
    click(Ctl::Label20);
    click(Ctl::Label14);
    click(Ctl::Label20);
    EXPECT_TRUE(rig.f->debugShown);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(rig.w->height() + rig.w->frameExtra(), 726);
    EXPECT_TRUE(rig.w->control(Ctl::hexadr)->isVisible());

    // The switches panel answers clicks now that it is in view.
    click(Ctl::en_switches);
    EXPECT_TRUE(rig.f->ctl.checked(Ctl::en_switches));
    EXPECT_TRUE(rig.w->control(Ctl::take_switches)->isEnabled());
    click(Ctl::d_cfg0);
    EXPECT_EQ(rig.get<QLabel>(Ctl::v_cfg0)->text(), QStringLiteral("0"));
    click(Ctl::take_switches);
    EXPECT_EQ(rig.f->boardConfig, 3);

    click(Ctl::Command1);
    EXPECT_FALSE(rig.f->debugShown);
    EXPECT_EQ(rig.w->height() + rig.w->frameExtra(), 545);
    EXPECT_FALSE(rig.get<QCheckBox>(Ctl::en_switches)->isChecked());
    EXPECT_FALSE(rig.w->control(Ctl::take_switches)->isEnabled());
}

// The sequence timer runs the core's expiry: the sequence starts over.
TEST(Window, DebugTimerExpiryReachesTheCore)
{
    GuiRig rig;
    rig.w->show();
    QTest::mouseClick(rig.w->control(Ctl::LabelBankText), Qt::LeftButton);
    auto *timer = rig.get<QTimer>(Ctl::TimerDebug);
    ASSERT_TRUE(timer->isActive());
    timer->start(1);   // expire now instead of after 5 s
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 2000));
    EXPECT_EQ(rig.f->debugSeq, 0);
}

// The debug boxes: what the user typed is what the core reads; the byte read comes back.
TEST(Window, DebugReadAndProgramUseTheTypedTexts)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    rig.f->debug_it(true);
    rig.board.memory()[0x12345] = 0x0A;
    auto *adr = rig.get<QLineEdit>(Ctl::hexadr);
    QTest::keyClicks(adr, QStringLiteral("12345"));
    QTest::mouseClick(rig.w->control(Ctl::dbread), Qt::LeftButton);
    EXPECT_EQ(rig.get<QLineEdit>(Ctl::hexdatin)->text(), QStringLiteral("0A"));

    QTest::keyClicks(rig.get<QLineEdit>(Ctl::hexdat), QStringLiteral("02"));
    const qsizetype mark = rig.log().size();
    QTest::mouseClick(rig.w->control(Ctl::dbprog), Qt::LeftButton);
    EXPECT_EQ(rig.board.memory()[0x12345], 0x02);
    EXPECT_EQ(rig.log().mid(mark), QStringLiteral("programing OK \r\n"));
}

// Start-up on the simulated board through the real window and its 50 ms timer.
TEST(Window, StartUpThroughTheWindowLogsTheBoard)
{
    GuiRig rig(zelnosim::Settings(), GuiRig::Time::Manual, /*armStartTimer=*/true);
    rig.w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.log().contains(QStringLiteral("Flash Device")); }, 5000));
    const QString want = QStringLiteral("Found Zelno Board on LPT (0x378)\r\n"
                                        "Setup LPT Port ... Done\r\n"
                                        "Driver Version: V220\r\n"
                                        "Hardware Revision: V8\r\n"
                                        "Flash Device : 0x015B - AMD Am29LV800BB\r\n\r\n");
    EXPECT_EQ(rig.log(), want);
    EXPECT_EQ(rig.get<QPlainTextEdit>(Ctl::logview)->property("exactText").toString(), want);
    EXPECT_FALSE(rig.get<QTimer>(Ctl::TimerStart)->isActive());
    EXPECT_TRUE(rig.get<QTimer>(Ctl::TimerSwitch)->isActive());
    EXPECT_FALSE(rig.w->control(Ctl::Picture2)->isVisible());
    EXPECT_TRUE(rig.w->control(Ctl::Picture1)->isVisible());
    EXPECT_FALSE(rig.w->control(Ctl::l_fort)->isVisible());
    EXPECT_FALSE(rig.w->windowTitle().isEmpty());
    // The whole chip is selected: all four boxes red, box 1 reads "1".
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(rig.get<QLineEdit>(nth(Ctl::tb_b1, b - 1))->property("bgrColor").toUInt(), 0x0000FFu);
    EXPECT_EQ(rig.get<QLineEdit>(Ctl::tb_b1)->text(), QStringLiteral("1"));
}

// Closing the window shuts the library down and ends the program.
TEST(Window, CloseShutsDownAndEnds)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    EXPECT_THROW(rig.w->close(), ProgramEnded);
    EXPECT_TRUE(rig.board.shutDown());
    EXPECT_TRUE(rig.f->io.isShutDown());
}

} // namespace
} // namespace zelno::test

namespace zelno::test {
namespace {

// As the program starts: the board library is loaded from the program folder (the
// simulated board's libZelno.so lies beside the test program).
TEST(Window, StartUpWithTheLibraryFromTheProgramFolder)
{
    TestDialogs dialogs;
    QtFlasherUi ui(dialogs);
    ui.onEndProgram = [] { throw ProgramEnded(); };
    ManualClock clock;
    Flasher f(ui, clock);
    f.programFolder = QCoreApplication::applicationDirPath();
    f.io.setFolder(f.programFolder);
    testkit::setEnv("ZELNO_SIM_IMAGE", "");   // the library's chip in memory, never a user's kept one
    ASSERT_TRUE(f.io.load(f.programFolder)) << f.io.loadError().toStdString();
    Form1 w(f, ui);
    f.ctl.setEnabled(Ctl::TimerStart, false);
    w.show();
    f.TimerStart_Timer();
    EXPECT_TRUE(f.ctl.text(Ctl::logview).startsWith(QStringLiteral("Found Zelno Board on LPT (0x378)\r\n")))
        << f.ctl.text(Ctl::logview).toStdString();
    EXPECT_TRUE(f.connected);
}

} // namespace
} // namespace zelno::test

namespace zelno::test {
namespace {

// "Show Internals" opens the internals window modally in front of the main window; the
// watchdog counts it as a modal dialog while it is up.
TEST(Window, ShowInternalsOpensTheInternalsWindowModally)
{
    GuiRig rig;
    rig.w->show();
    rig.f->debug_it(true);
    bool modalSeen = false;
    QString title;
    QTimer::singleShot(50, rig.w.get(), [&] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            modalSeen = rig.f->guard.modalOpen();
            title = m->windowTitle();
            m->hide();   // as its "close" button does
        }
    });
    QTest::mouseClick(rig.w->control(Ctl::bt_intern), Qt::LeftButton);
    EXPECT_TRUE(modalSeen);
    EXPECT_EQ(title, QStringLiteral("Zelno - Vostrel Internals"));
    EXPECT_FALSE(rig.f->guard.modalOpen());
    EXPECT_TRUE(rig.w->isVisible());
}

TEST(Window, InternalsWindowStaysLoadedWithItsFirstReport)
{
    GuiRig rig;
    rig.w->show();
    rig.f->debug_it(true);
    QWidget *first = nullptr;
    QWidget *second = nullptr;
    QString firstText;
    QString shownAtOnce;
    const auto text = [](QWidget *form) {
        QWidget *box = form->findChild<QWidget *>(QStringLiteral("Text1"));
        return box ? box->property("exactText").toString() : QString();
    };
    QTimer::singleShot(100, rig.w.get(), [&] {
        first = QApplication::activeModalWidget();
        if (first) {
            firstText = text(first);
            first->hide();
        }
    });
    QTest::mouseClick(rig.w->control(Ctl::bt_intern), Qt::LeftButton);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(firstText, flashtable::prntTable(rig.f->tables));

    QTimer::singleShot(0, rig.w.get(), [&] {
        second = QApplication::activeModalWidget();
        if (second) {
            shownAtOnce = text(second);
            second->hide();
        }
    });
    QTest::mouseClick(rig.w->control(Ctl::bt_intern), Qt::LeftButton);
    EXPECT_EQ(second, first);
    EXPECT_EQ(shownAtOnce, firstText);
}

} // namespace
} // namespace zelno::test
