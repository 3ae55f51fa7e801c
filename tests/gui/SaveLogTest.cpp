// "Save Log..." in the log box's context menu: the log as the model holds it, CR LF and
// all, written safely at any time.
#include "GuiRig.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include <memory>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

QAction *findAction(QMenu *menu, const QString &objectName)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

// Chooses "Save Log..." from the menu as the user would; the save runs once the menu is gone.
void chooseSaveLog(GuiRig &rig)
{
    std::unique_ptr<QMenu> menu(rig.w->createLogMenu(QPoint(2, 2)));
    QAction *save = findAction(menu.get(), QStringLiteral("save-log"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    menu.reset();
    QCoreApplication::processEvents();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(SaveLog, MenuKeepsTheStandardEntries)
{
    GuiRig rig;
    std::unique_ptr<QMenu> menu(rig.w->createLogMenu(QPoint(2, 2)));
    EXPECT_NE(findAction(menu.get(), QStringLiteral("edit-copy")), nullptr);
    EXPECT_NE(findAction(menu.get(), QStringLiteral("select-all")), nullptr);
    QAction *save = findAction(menu.get(), QStringLiteral("save-log"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Save Log..."));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(menu->actions().last(), save);
}

// The file holds the model's text byte for byte (CR LF, a lone CR split over two writes,
// non-ASCII as UTF-8) and replaces a longer old file whole.
TEST(SaveLog, WritesTheLogByteForByte)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    rig.f->DoText(QStringLiteral("No connection!! Try connect to Zelno ...."), {}, {}, {});
    rig.f->DoText(QStringLiteral(" connection established!\r"), {}, {}, {});
    rig.f->DoText(QString::fromUtf8("\nFile '/tmp/Binär.bin' loaded into Buffer\r\n\r\n"), {}, {}, {});
    const QString path = rig.folder.path() + QStringLiteral("/run.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    rig.dialogs.setNextFileName(path);
    chooseSaveLog(rig);

    ASSERT_EQ(rig.dialogs.fileDialogsAsked.size(), 1u);
    const FileDialogSpec &spec = rig.dialogs.fileDialogsAsked[0];
    EXPECT_EQ(spec.title, QStringLiteral("Save Log"));
    EXPECT_TRUE(spec.save);
    EXPECT_EQ(spec.defaultSuffix, QStringLiteral("log"));
    // Qt's own dialog with the log filter first.
    auto dlg = Dialogs::makeFileDialog(nullptr, spec);
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dlg->defaultSuffix(), QStringLiteral("log"));
    ASSERT_FALSE(dlg->nameFilters().isEmpty());
    EXPECT_TRUE(dlg->nameFilters().first().startsWith(QStringLiteral("Log files (*.log *.txt)")));

    const QByteArray want = rig.log().toUtf8();
    EXPECT_TRUE(want.contains("\r\n"));
    EXPECT_TRUE(want.contains("established!\r\nFile"));
    EXPECT_EQ(readAll(path), want);
    EXPECT_TRUE(rig.dialogs.messagesAsked.empty());
}

// It touches no board: it works in the middle of a run, and the watchdog sees the dialog.
TEST(SaveLog, WorksDuringARunWithTheDialogCountedAsModal)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    auto run = std::make_unique<Flasher::OpScope>(*rig.f);   // an operation is running
    ASSERT_TRUE(run->ok);
    const QString path = rig.folder.path() + QStringLiteral("/during.log");
    bool modalWhileAsked = false;
    rig.dialogs.onFileDialog = [&](const FileDialogSpec &) {
        modalWhileAsked = rig.f->guard.modalOpen();
        return path;
    };
    const qsizetype logBefore = rig.log().size();
    const long calls = rig.board.callCount();
    chooseSaveLog(rig);
    EXPECT_TRUE(modalWhileAsked);
    EXPECT_FALSE(rig.f->guard.modalOpen());
    EXPECT_EQ(readAll(path), rig.log().toUtf8());
    EXPECT_EQ(rig.log().size(), logBefore);   // no busy line: nothing was refused
    EXPECT_EQ(rig.board.callCount(), calls);
    run.reset();
}

// A failed save says so and leaves what was there; no choice writes nothing.
TEST(SaveLog, FailureSaysSoAndKeepsWhatWasThere)
{
    GuiRig rig;
    rig.w->show();
    rig.startUp();
    const QString folderAsTarget = rig.folder.path() + QStringLiteral("/a-folder");
    ASSERT_TRUE(QDir().mkpath(folderAsTarget + QStringLiteral("/inside")));
    struct Case { const char *name; QString path; };
    const Case cases[] = {
        {"folder that does not exist", rig.folder.path() + QStringLiteral("/no/such/dir/x.log")},
        {"a folder", folderAsTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.dialogs.messagesAsked.clear();
        const qsizetype logBefore = rig.log().size();
        rig.dialogs.setNextFileName(c.path);
        rig.dialogs.setNextAnswer(MsgAnswer::Ok);
        chooseSaveLog(rig);
        ASSERT_EQ(rig.dialogs.messagesAsked.size(), 1u);
        const Dialogs::Asked &asked = rig.dialogs.messagesAsked[0];
        EXPECT_EQ(asked.buttons, MsgButtons::Ok);
        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Error saving Log"))) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains(QDir::toNativeSeparators(c.path))) << asked.text.toStdString();
        EXPECT_EQ(rig.log().size(), logBefore);
    }
    EXPECT_FALSE(QFile::exists(rig.folder.path() + QStringLiteral("/no")));
    EXPECT_TRUE(QDir(folderAsTarget + QStringLiteral("/inside")).exists());

    // Cancelled: nothing asked, nothing written.
    rig.dialogs.messagesAsked.clear();
    const QStringList before = QDir(rig.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    rig.dialogs.setNextFileName(QString());
    chooseSaveLog(rig);
    EXPECT_TRUE(rig.dialogs.messagesAsked.empty());
    EXPECT_EQ(QDir(rig.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

} // namespace
} // namespace zelno::test
