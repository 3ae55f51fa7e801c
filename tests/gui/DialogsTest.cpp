// Message boxes and file dialogs: what the user is shown, and the answers coming back.
#include "GuiRig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

// Labels and patterns alternate between bars, so this holds two filter entries. The bar at the end
// closes the second pair and starts no third.
const QString kOpenFilter = QStringLiteral("Binär Datei (*.bin)|*.bin|all Files (*.*)|*.*|");

TEST(Dialogs, FilterEntriesKeepTheirLabels)
{
    struct Case { QString in; QStringList out; };
    // The patterns are added in brackets after the whole label, even one that already ends in
    // "(*.bin)": the dialog hides the last bracket, so the label's own stays visible. Semicolons
    // between patterns become spaces, and "*.*" becomes "*", because Qt takes "*.*" literally and
    // would leave out names without a dot.
    const Case cases[] = {
        {kOpenFilter, {QStringLiteral("Binär Datei (*.bin) (*.bin)"), QStringLiteral("all Files (*.*) (*)")}},
        {QStringLiteral("Binary File (*.bin)|*.bin|all Files (*.*)|*.*|"),
         {QStringLiteral("Binary File (*.bin) (*.bin)"), QStringLiteral("all Files (*.*) (*)")}},
        {QStringLiteral("Images|*.bin;*.rom|"), {QStringLiteral("Images (*.bin *.rom)")}},
        {QStringLiteral("a|*.x"), {QStringLiteral("a (*.x)")}},          // no closing bar
        {QStringLiteral("a|*.x|dangling"), {QStringLiteral("a (*.x)")}},  // label without patterns
        {QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Dialogs::nameFilters(c.in), c.out) << c.in.toStdString();
}

TEST(Dialogs, OpenAndSaveDialogSettings)
{
    FileDialogSpec open{QStringLiteral("Open File"), kOpenFilter, QStringLiteral("bin"), true, false};
    // The dialog is built but not shown, so its settings can be read without a modal loop.
    auto dlg = Dialogs::makeFileDialog(nullptr, open);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Open File"));
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dlg->testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dlg->defaultSuffix(), QStringLiteral("bin"));
    ASSERT_EQ(dlg->nameFilters().size(), 2);
    // Filter index 1: the binary files (the dialog reports the entry without its details).
    EXPECT_FALSE(dlg->selectedNameFilter().isEmpty());
    EXPECT_TRUE(dlg->nameFilters().first().startsWith(dlg->selectedNameFilter()));

    // Apart from the title and the filter, only the last flag differs from the open dialog's spec;
    // it selects saving.
    FileDialogSpec save{QStringLiteral("Save File"), QStringLiteral("Binary File (*.bin)|*.bin|all Files (*.*)|*.*|"),
                        QStringLiteral("bin"), true, true};
    auto sdlg = Dialogs::makeFileDialog(nullptr, save);
    EXPECT_EQ(sdlg->windowTitle(), QStringLiteral("Save File"));
    EXPECT_EQ(sdlg->fileMode(), QFileDialog::AnyFile);   // new names are fine
    EXPECT_EQ(sdlg->acceptMode(), QFileDialog::AcceptSave);
    // With this option Qt's dialog accepts the name of an existing file without asking about it.
    EXPECT_TRUE(sdlg->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(sdlg->defaultSuffix(), QStringLiteral("bin"));
}

// "all Files (*.*)" lists a file without a dot, "Binär Datei" only .bin files.
TEST(Dialogs, AllFilesFilterShowsFilesWithoutDot)
{
    QTemporaryDir dir;
    // One name for each situation: the .bin suffix, no dot, and a dot with another suffix.
    for (const char *n : {"image.bin", "noext", "notes.txt"}) {
        QFile f(dir.path() + QLatin1Char('/') + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileDialogSpec open{QStringLiteral("Open File"), kOpenFilter, QStringLiteral("bin"), true, false};
    auto dlg = Dialogs::makeFileDialog(nullptr, open);
    dlg->setDirectory(dir.path());
    dlg->show();
    // "listView" is the object name inside Qt's own file dialog; a native dialog would have no
    // such child to find.
    auto *list = dlg->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // Reads the names through the view's model and root index, so the result is what the filter
    // lets through and not what the folder holds. Sorting makes the comparison independent of the
    // view's order.
    auto listed = [&] {
        QStringList names;
        QAbstractItemModel *m = list->model();
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < m->rowCount(root); ++r)
            names << m->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    // Qt's file system model reads the folder in the background and applies filters later, so the
    // list is polled for up to five seconds instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{QStringLiteral("image.bin")}; }, 5000))
        << listed().join(QLatin1Char(',')).toStdString();
    // Entry 1 is "all Files"; its pattern has become "*", which is what lets "noext" in.
    dlg->selectNameFilter(dlg->nameFilters().at(1));
    const QStringList all{QStringLiteral("image.bin"), QStringLiteral("noext"), QStringLiteral("notes.txt")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == all; }, 5000))
        << listed().join(QLatin1Char(',')).toStdString();
    dlg->hide();
}

TEST(Dialogs, MessageBoxHasNoIconAndPlainText)
{
    // The tags in the text are there on purpose: as plain text they are shown as typed, where Qt's
    // automatic detection would turn them into bold.
    auto ok = Dialogs::makeMessageBox(nullptr, QStringLiteral("Filesize will be fixed on Banksize!!!"),
                                      QStringLiteral("<b>Warning</b>\r\n"), MsgButtons::Ok);
    EXPECT_EQ(ok->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(ok->textFormat(), Qt::PlainText);
    EXPECT_EQ(ok->windowTitle(), QStringLiteral("Filesize will be fixed on Banksize!!!"));
    EXPECT_EQ(ok->standardButtons(), QMessageBox::Ok);
    auto yn = Dialogs::makeMessageBox(nullptr, QStringLiteral("Filesize Problem !!!"), QStringLiteral("x"),
                                      MsgButtons::YesNo);
    EXPECT_EQ(yn->standardButtons(), QMessageBox::Yes | QMessageBox::No);
}

// The real box, answered by a click on its button.
TEST(Dialogs, ShownBoxReturnsTheClickedButton)
{
    Dialogs dialogs;
    for (auto [button, want] : {std::pair{QMessageBox::No, MsgAnswer::No}, std::pair{QMessageBox::Yes, MsgAnswer::Yes}}) {
        // message() blocks in the box's own event loop, so the click has to be queued beforehand.
        // The zero timer fires once that loop runs, when the box is the active modal widget.
        QTimer::singleShot(0, [button = button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            box->button(button)->click();
        });
        EXPECT_EQ(dialogs.message(nullptr, QStringLiteral("t"), QStringLiteral("q"), MsgButtons::YesNo), want);
    }
    // Each call leaves one entry, so the two turns of the loop give two.
    ASSERT_EQ(dialogs.messagesAsked.size(), 2u);
    EXPECT_EQ(dialogs.messagesAsked[0].text, QStringLiteral("q"));
}

// A Yes/No box answers No on Enter and on Escape: nothing is agreed to by accident.
TEST(Dialogs, YesNoBoxDefaultsToNo)
{
    auto yn = Dialogs::makeMessageBox(nullptr, QStringLiteral("Filesize Problem !!!"), QStringLiteral("x"),
                                      MsgButtons::YesNo);
    // Enter follows the default button and Escape the escape button. They are separate settings in
    // Qt, so both are checked.
    EXPECT_EQ(yn->defaultButton(), yn->button(QMessageBox::No));
    EXPECT_EQ(yn->escapeButton(), yn->button(QMessageBox::No));

    Dialogs dialogs;
    // Return and the keypad's Enter are different keys in Qt, so both are tried besides Escape.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        QTimer::singleShot(0, [key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The key goes to the box and not to a button, so the box's own default and escape
            // handling picks the answer.
            QTest::keyClick(box, Qt::Key(key));
        });
        EXPECT_EQ(dialogs.message(nullptr, QStringLiteral("t"), QStringLiteral("q"), MsgButtons::YesNo),
                  MsgAnswer::No)
            << key;
    }
}

// Open File's question about a too-large file, shown for real: Enter keeps the buffer.
TEST(Dialogs, EnterOnTheTooLargeFileQuestionLoadsNothing)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    rig.selectBank(5);   // 256kb Bank (Block 3)
    const QString path = rig.folder.path() + QStringLiteral("/big.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0x100000 bytes are four times the 0x40000 of the selected bank, which is what raises the
        // question.
        f.write(QByteArray(0x100000, char(0x5A)));
    }
    rig.dialogs.setNextFileName(path);
    // Lets TestDialogs pass the question on to the real box; otherwise an unexpected message fails
    // the test.
    rig.dialogs.showRealMessages = true;
    QString title;
    // The window is the timer's context, so the callback is dropped if the window is gone before
    // it fires. The title is copied out because the box no longer exists when open_Click returns;
    // it stays empty if no box came up.
    QTimer::singleShot(0, rig.w.get(), [&title] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Start-up and the bank selection have already logged lines; the mark limits the comparison to
    // what open_Click adds.
    const qsizetype mark = rig.log().size();
    rig.f->open_Click();
    EXPECT_EQ(title, QStringLiteral("Filesize Problem !!!"));
    EXPECT_EQ(rig.log().mid(mark), QStringLiteral("File '") + QDir::toNativeSeparators(path) +
                                       QStringLiteral("' doesn't fit into Buffer (Buffer max. = 0x40000)\r\n\r\n"));
    // Block 3 starts at 2 * 0x40000 = 0x80000. A 0xFF there instead of the file's 0x5A shows that
    // nothing was copied, and index 2 is the same block counted from zero.
    EXPECT_EQ(rig.f->flashBuf[0x80000], 0xFF);
    EXPECT_FALSE(rig.f->bankFilled[2]);
}

// Through the window: a file name with markup is shown as it is, and the warning box
// for a short file comes up with its texts.
TEST(Dialogs, OpenThroughTheWindowShowsTheNameAsText)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
#ifdef _WIN32
    // Windows allows no '<' in a file name; entities would still turn into other text.
    const QString path = rig.folder.path() + QStringLiteral("/&lt;b&gt;img&amp;.bin");
#else
    const QString path = rig.folder.path() + QStringLiteral("/<b>img<i>&amp;.bin");
#endif
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0x1000 bytes are less than a bank of 0x40000, so opening the file brings up the size
        // warning.
        f.write(QByteArray(0x1000, char(0x12)));
    }
    // File name and answer are both set before the click, because the click runs the whole open
    // handler before it returns.
    rig.dialogs.setNextFileName(path);
    rig.dialogs.setNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(rig.w->control(Ctl::open), Qt::LeftButton);
    ASSERT_EQ(rig.dialogs.messagesAsked.size(), 1u);
    EXPECT_EQ(rig.dialogs.messagesAsked[0].title, QStringLiteral("Filesize will be fixed on Banksize!!!"));
    auto *file = rig.get<QLabel>(Ctl::file_disp);
    // Only containment is checked, so the label may hold other text around the path. The tags and
    // entities must come through unchanged.
    EXPECT_TRUE(file->text().contains(QDir::toNativeSeparators(path)))
        << file->text().toStdString();
    EXPECT_EQ(file->textFormat(), Qt::PlainText);
    // The file's fill byte at address 0 shows that the load went on after the Ok.
    EXPECT_EQ(rig.f->flashBuf[0], 0x12);
}

TEST(QtFlasherUi, YieldRunsPendingEvents)
{
    GuiRig rig;
    bool ran = false;
    // A queued call only runs when events are processed, so the flag stays false until yield()
    // does that.
    QMetaObject::invokeMethod(rig.w.get(), [&] { ran = true; }, Qt::QueuedConnection);
    rig.ui.yield();
    EXPECT_TRUE(ran);
    rig.dialogs.setNextFileName(QStringLiteral("/tmp/x.bin"));
    FileDialogSpec spec{QStringLiteral("Save File"), QString(), QStringLiteral("bin"), true, true};
    // The name set on the rig's dialogs comes back through the ui object unchanged, which shows
    // that the two are connected.
    EXPECT_EQ(rig.ui.fileName(spec), QStringLiteral("/tmp/x.bin"));
    ASSERT_EQ(rig.dialogs.fileDialogsAsked.size(), 1u);
    EXPECT_TRUE(rig.dialogs.fileDialogsAsked[0].save);
}

} // namespace
} // namespace zelno::test
