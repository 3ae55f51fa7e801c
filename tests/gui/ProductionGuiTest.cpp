// The Production window: a job run board after board on the simulated board's replugging,
// the same serials, log lines and chips as zelno write --job --repeat; a changed image
// refused; a failed board whose number goes to the next; its names and its key.
#include "GuiRig.h"
#include "line/Job.h"
#include "ui/ProductionWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>


namespace zelno::test {
namespace {

// A missing or unreadable file gives an empty array, just as an empty file does. The checks below
// compare with non-empty text, a size or a line count, so a file that was never written still
// fails them.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper, not the test that called it: a failed open is recorded as a
// failure while the caller runs on. The destructor of f closes the file, so the bytes are written
// out before the caller's next step reads them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The size is passed along, so a zero byte does not end the array early, and the constructor
// copies, so the result does not depend on v.
QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// The log's lines without what differs from run to run (time, seconds) and the folder.
QStringList logLines(const QString &folder)
{
    QStringList out;
    // Splitting at the newlines leaves an empty piece after the last one, which is skipped. A
    // missing log therefore gives an empty list, not a list with one broken entry.
    for (const QByteArray &line : readAll(folder + QStringLiteral("/boards.jsonl")).split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonObject o = QJsonDocument::fromJson(line).object();
        o.remove(QStringLiteral("time"));
        o.remove(QStringLiteral("seconds"));
        // Two runs work in two temporary folders, so a path below either one is brought to the
        // same form, FOLDER/fw.bin for instance, before the lines are compared.
        o[QStringLiteral("image")] = o[QStringLiteral("image")].toString().replace(folder, QStringLiteral("FOLDER"));
        // QJsonObject keeps its keys sorted and the compact form has no blanks, so equal entries
        // give equal strings and a test can search for "ok":false literally.
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    return out;
}

ProductionWindow *openProduction(GuiRig &rig)
{
    rig.startUp();
    rig.w->showProduction();
    return rig.w->productionWindow();
}

// Serials 1000 to 1002 and a first board plus two replugs both come to three, so numbers and
// boards run out together. The window and the command line each get their own folder and their own
// chip; the logs, serial files and chip contents are compared at the end.
TEST(ProductionGui, ThreeBoardsAsTheCommandLineWritesThem)
{
    const std::vector<uint8_t> image = productionImage();
    GuiRig rig(productionBoards(2));
    const QString folder = rig.folder.path();
    const QString job = writeProductionJob(folder, image, 1002);
    ProductionWindow *p = openProduction(rig);
    ASSERT_TRUE(p->openJob(job));
    // Switched on before the start, so that the trace holds the port set-up of the first board
    // too.
    rig.board.setTracing(true);
    // The range ends after the third board: the line stops by itself.
    p->start();
    // The port set up after each search as the main window and zelno do it: one byte.
    int portSetUps = 0;
    for (const zelnosim::Call &c : rig.board.trace())
        if (c.fn == zelnosim::Call::SetPortVal) {
            ++portSetUps;
            EXPECT_EQ(c.b, 1) << "SetPortVal's size";
        }
    // One set-up for each of the three boards is the least; further searches may add more.
    EXPECT_GE(portSetUps, 3);
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->tally().ok, 3);
    EXPECT_EQ(p->findChild<QLabel *>(QStringLiteral("prodCounts"))->text(), QStringLiteral("3 ok, 0 failed, 100 % good"));
    auto *boards = p->findChild<QTreeWidget *>(QStringLiteral("prodBoards"));
    ASSERT_EQ(boards->topLevelItemCount(), 3);
    EXPECT_EQ(boards->topLevelItem(0)->text(1), QStringLiteral("1002")) << "newest first";
    EXPECT_EQ(boards->topLevelItem(0)->text(2), QStringLiteral("PASS"));
    EXPECT_TRUE(p->findChild<QLabel *>(QStringLiteral("prodState"))->text().contains(QStringLiteral("end at 1002")));
    // Checked after the line has ended: the last board must not be left with flash access on or in
    // bypass mode.
    EXPECT_FALSE(rig.board.flashAccess());
    EXPECT_FALSE(rig.board.inBypass());

    // The same job through zelno, on a board of its own.
    QTemporaryDir other;
    writeProductionJob(other.path(), image, 1002);
    QProcess zelno;
    // setProcessEnvironment replaces the child's whole environment, so the inherited one is copied
    // first and the simulator's settings are added to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELNO_SIM_REPLUG"), QStringLiteral("30:2"));
    env.insert(QStringLiteral("ZELNO_SIM_IMAGE"), other.filePath(QStringLiteral("chip.bin")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.path());
    zelno.setProcessEnvironment(env);
    // The job is passed below as the bare name line.zjob, which resolves only from this folder.
    zelno.setWorkingDirectory(other.path());
    // The zelno program must lie in the same folder as this test program.
    zelno.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelno"),
                {QStringLiteral("write"), QStringLiteral("--job"), QStringLiteral("line.zjob"), QStringLiteral("--repeat")});
    // False also when the program could not be started, so a zelno that is not there ends the test
    // here instead of giving confusing differences below.
    ASSERT_TRUE(zelno.waitForFinished(60000));
    // The repeated run is expected to end with 2, not 0, although its three boards are written and
    // logged; on a mismatch its error output is shown.
    EXPECT_EQ(zelno.exitCode(), 2) << zelno.readAllStandardError().toStdString();

    // The count comes first because two empty logs would also compare equal.
    EXPECT_EQ(logLines(folder).size(), 3);
    EXPECT_EQ(logLines(folder), logLines(other.path()));
    // The file holds the next number to give out: after 1002 it is 1003, already past the end of
    // the range.
    EXPECT_EQ(readAll(folder + QStringLiteral("/serial.txt")), QByteArray("1003\n"));
    EXPECT_EQ(readAll(other.filePath(QStringLiteral("serial.txt"))), QByteArray("1003\n"));
    const QByteArray cliChip = readAll(other.filePath(QStringLiteral("chip.bin")));
    // std::equal below takes its length from the board's memory and never looks at the end of
    // cliChip, so a shorter file has to stop the test here.
    ASSERT_EQ(cliChip.size(), 0x100000);
    EXPECT_TRUE(std::equal(rig.board.memory().begin(), rig.board.memory().end(),
                           reinterpret_cast<const uint8_t *>(cliChip.constData())))
        << "the last boards hold the same bytes";
}

// Board 2 has a bit that stays 0: it fails, and its number goes to board 3. Stop after
// board 3 ends the line there.
TEST(ProductionGui, FailedBoardKeepsItsSerialAndStopEndsAfterTheBoard)
{
    const std::vector<uint8_t> image = productionImage();
    // A bit that stays 0 shows up only where the image needs a 1; with a 0 there, board 2 would
    // pass and the test would prove nothing.
    ASSERT_TRUE(image[0x100] & 1);
    // Five replugs and numbers up to 2000 are more than three boards use, so it is the stop that
    // ends the line, not a lack of boards or serials.
    GuiRig rig(productionBoards(5));
    const QString job = writeProductionJob(rig.folder.path(), image, 2000);
    ProductionWindow *p = openProduction(rig);
    ASSERT_TRUE(p->openJob(job));
    runThreeBoardsOneFailed(rig, *p);
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->tally().boards, 3);
    auto *boards = p->findChild<QTreeWidget *>(QStringLiteral("prodBoards"));
    ASSERT_EQ(boards->topLevelItemCount(), 3);
    // Rows are newest first: row 0 is board 3 and row 1 is board 2. Board 1 took 1000, board 2
    // failed with 1001, and board 3 took 1001 again.
    EXPECT_EQ(boards->topLevelItem(0)->text(1), QStringLiteral("1001")) << "board 3 got the failed board's number";
    EXPECT_EQ(boards->topLevelItem(1)->text(1), QStringLiteral("1001"));
    EXPECT_TRUE(boards->topLevelItem(1)->text(2).startsWith(QStringLiteral("FAIL: "))) << boards->topLevelItem(1)->text(2).toStdString();
    EXPECT_EQ(p->findChild<QLabel *>(QStringLiteral("prodState"))->text(), QStringLiteral("PASS, serial 1001"));
    // Two of three is 66.67 percent, and the label cuts it to 66 instead of rounding up.
    EXPECT_EQ(p->findChild<QLabel *>(QStringLiteral("prodCounts"))->text(), QStringLiteral("2 ok, 1 failed, 66 % good"));
    // Only the two good boards use up a number, 1000 and 1001, so 1002 is next.
    EXPECT_EQ(readAll(rig.folder.filePath(QStringLiteral("serial.txt"))), QByteArray("1002\n"));
    const QStringList lines = logLines(rig.folder.path());
    ASSERT_EQ(lines.size(), 3);
    // The log is oldest first, the reverse of the list in the window, so index 1 is board 2 in
    // both.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"ok\":false"))) << lines[1].toStdString();
    EXPECT_FALSE(rig.board.flashAccess());
}

// Closing the window asks nothing: the board in the middle ends clean, keeps its
// number, and is recorded; the main window was guarded off while the line ran.
TEST(ProductionGui, ClosingDuringABoardLeavesItCleanAndItsNumberUnused)
{
    GuiRig rig(productionBoards(5));
    const QString job = writeProductionJob(rig.folder.path(), productionImage(), 2000);
    ProductionWindow *p = openProduction(rig);
    ASSERT_TRUE(p->openJob(job));
    bool guarded = false;
    // The handler runs inside p->start(), so close() arrives while board 2 is in work. The guard
    // is read before closing, as it is released once the line has ended.
    QObject::connect(p, &ProductionWindow::boardBegun, p, [&](int board) {
        guarded = rig.f->guard.operationRunning();
        if (board == 2)
            p->close();
    });
    p->start();
    EXPECT_TRUE(guarded);
    EXPECT_FALSE(p->running());
    EXPECT_FALSE(rig.f->guard.operationRunning());
    EXPECT_FALSE(rig.board.flashAccess());
    EXPECT_FALSE(rig.board.inBypass());
    // Board 1 used 1000. Board 2 had been given 1001 but did not finish, so 1001 is still the next
    // number.
    EXPECT_EQ(readAll(rig.folder.filePath(QStringLiteral("serial.txt"))), QByteArray("1001\n"));
    const QStringList lines = logLines(rig.folder.path());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"error\":\"interrupted\""))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"serial\":1001")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"bank_state\":\"unchanged\"")));
}

// An image that no longer matches its job is stopped at both places, at Start for a job already
// open and at opening. The second half checks that a job file's own mistakes are reported
// together.
TEST(ProductionGui, ChangedImageIsRefusedWithoutABoardCall)
{
    GuiRig rig;
    const std::vector<uint8_t> image = productionImage();
    const QString job = writeProductionJob(rig.folder.path(), image, 2000);
    ProductionWindow *p = openProduction(rig);
    auto *start = p->findChild<QPushButton *>(QStringLiteral("prodStart"));
    auto *jobView = p->findChild<QWidget *>(QStringLiteral("prodJob"));
    ASSERT_TRUE(p->openJob(job));
    EXPECT_TRUE(start->isEnabled());

    std::vector<uint8_t> changed = image;
    // One flipped bit keeps the file's size, so only its content can give the change away.
    changed[5] ^= 0x10;
    writeAll(rig.folder.filePath(QStringLiteral("fw.bin")), bytesOf(changed));
    // Counted after start-up and the first opening, so a board call from the refused start or the
    // refused opening would show.
    const long calls = rig.board.callCount();
    // Changed after the job was opened: Start refuses it.
    p->start();
    EXPECT_TRUE(p->findChild<QLabel *>(QStringLiteral("prodState"))->text().contains(QStringLiteral("has changed")));
    // Opened again: refused, each problem named, and nothing to start.
    EXPECT_FALSE(p->openJob(job));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(jobView->property("plainText").toString().contains(QStringLiteral("has changed (SHA-256")));
    EXPECT_EQ(rig.board.callCount(), calls);
    // No serial file appears, so a refused start uses up no number.
    EXPECT_FALSE(QFile::exists(rig.folder.filePath(QStringLiteral("serial.txt"))));

    writeAll(job, "image = fw.bin\nspeed = 3\nbank = 1M\nbank = 1M\n");
    EXPECT_FALSE(p->openJob(job));
    const QString shown = jobView->property("plainText").toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("line.zjob:2: unknown key 'speed'"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("line.zjob:4: bank is given twice")));
}

// Checks the ways into the window, by menu entry and by key, then the widget names and the Open
// job button.
TEST(ProductionGui, NamedWidgetsAndAKeyOfItsOwn)
{
    GuiRig rig;
    std::unique_ptr<QMenu> menu(rig.w->createLogMenu(QPoint(5, 5)));
    QAction *entry = menu->findChild<QAction *>(QStringLiteral("production"));
    ASSERT_TRUE(entry);
    // Qt shows what follows the tab in the menu's shortcut column, so the entry displays its key.
    EXPECT_TRUE(entry->text().startsWith(QStringLiteral("Production...\t")));
    const QList<QAction *> actions = menu->actions();
    // The board's own entries stand together: Buffer View..., Check board..., Production...
    EXPECT_EQ(actions.indexOf(entry), actions.indexOf(menu->findChild<QAction *>(QStringLiteral("check-board"))) + 1);
    EXPECT_EQ(actions.indexOf(menu->findChild<QAction *>(QStringLiteral("check-board"))),
              actions.indexOf(menu->findChild<QAction *>(QStringLiteral("buffer-view"))) + 1);
    // Starts at 1 because 0 is QKeySequence::UnknownKey; values beyond the last standard key
    // simply have no bindings.
    for (int k = 1; k < 100; ++k)
        EXPECT_FALSE(QKeySequence::keyBindings(QKeySequence::StandardKey(k)).contains(productionKey())) << k;
    auto *shortcut = rig.w->findChild<QShortcut *>(QStringLiteral("production-shortcut"));
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->key(), productionKey());
    // Emitting the signal runs the connected code without a real key press, which would depend on
    // the window having the focus.
    emit shortcut->activated();
    ProductionWindow *p = rig.w->productionWindow();
    ASSERT_TRUE(p);
    for (const char *name : {"prodJob", "prodOpen", "prodStart", "prodStop", "prodState", "prodCounts", "prodBoards"}) {
        auto *w = p->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(w) << name;
        EXPECT_EQ(w->accessibleDescription(), QLatin1String(name));
    }

    // Open job... through the project's dialogs: a job file, and Start comes on.
    const QString job = writeProductionJob(rig.folder.path(), productionImage(), 2000);
    QString filter;
    // Captures job and filter by reference, so both must outlive the click below, which runs the
    // handler before it returns.
    rig.dialogs.onFileDialog = [&](const FileDialogSpec &d) {
        filter = d.filter;
        return job;
    };
    auto *start = p->findChild<QPushButton *>(QStringLiteral("prodStart"));
    EXPECT_FALSE(start->isEnabled());
    p->findChild<QPushButton *>(QStringLiteral("prodOpen"))->click();
    EXPECT_TRUE(filter.contains(QStringLiteral("*.zjob")));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(p->findChild<QWidget *>(QStringLiteral("prodJob"))->property("plainText").toString().contains(QDir::toNativeSeparators(job)));
}

} // namespace
} // namespace zelno::test
