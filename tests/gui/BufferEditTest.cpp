// The Buffer View's edits: typed bytes and characters, paste, fill, patch from a file,
// undo and redo, the marks, and that an edit is the bank's content for the runs.
#include "GuiRig.h"

#include "app/EditTexts.h"
#include "ui/BankMapWidgets.h"
#include "ui/BufferWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

// Drives the Buffer View's window through simulated keys, clicks and direct calls, then checks the
// effect in the shared buffer, the model's edit marks, the log and the simulated board. Each test
// builds its own rig and usually loads a computed pattern into block 2, so that the value an
// untouched byte should have is known. Edits go from the window to the form's editor, which
// changes the buffer the runs also read. Refused edits are checked by comparing a snapshot taken
// before the attempt with the buffer after it. The bank must be selected first, because it sets
// the range in which edits are accepted.
struct Rig : GuiRig {
    Rig()
    {
        w->show();
        startUp();
    }
    // Block 2 loaded with a pattern (the chip is left erased).
    void loadBlock2()
    {
        // The bank is selected before the file is opened, so that the image lands in it. Entry 4
        // covers 0x40000 to 0x7FFFF, which is the slice that block2() copies.
        selectBank(4);
        QByteArray image(0x40000, 0);
        // The `i >> 8` term keeps the 256-byte pages from being identical: offset 0 gives 0x00,
        // while offset 0x100 gives 0x700 + 1, cut to 0x01. Tests recompute single values from this
        // formula.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + (i >> 8));
        openFile(QStringLiteral("b2.bin"), image);
    }
    // Shows the window before asking for its pointer, so callers get a view that is already open
    // on the selected bank.
    BufferWindow *view()
    {
        w->showBufferView();
        return w->bufferWindow();
    }
    // Takes an address in the whole buffer, not an offset in the bank, and does no range check.
    uint8_t at(int32_t a) const { return f->flashBuf[size_t(a)]; }
    // Returns a copy, so a result kept from before an edit stays unchanged and can be compared
    // with a later one.
    std::vector<uint8_t> block2() const { return {f->flashBuf.begin() + 0x40000, f->flashBuf.begin() + 0x80000}; }
    QString checksumOfBlock2() const
    {
        // A plain sum of bytes cannot overflow here: 0x40000 bytes of 0xFF add up to 0x3FC0000,
        // far below the limit of int32_t.
        int32_t sum = 0;
        for (int32_t a = 0x40000; a < 0x80000; ++a)
            sum += at(a);
        return hexN(sum, 8);
    }
};

// The address of the table's current cell, which is where the next typed digit, paste or patch
// goes. The text column has its own position, read with textCursor().
int32_t current(BufferWindow *v)
{
    return v->model().addressOf(v->table()->currentIndex());
}

// Asks the model for the edit mark by role, so the tests do not depend on how a marked cell is
// painted.
bool marked(BufferWindow *v, int32_t a)
{
    return v->model().data(v->model().indexOf(a), BufferModel::EditedRole).toBool();
}

// A click on the `n`-th character of the text column in the row of `a`.
void clickText(BufferWindow *v, int32_t a, int n)
{
    QTableView *t = v->table();
    const QModelIndex cell = t->model()->index(v->model().indexOf(a).row(), BufferModel::kAsciiColumn);
    const QRect r = t->visualRect(cell);
    // In the middle of the character as the cell draws the row, centred; the font may be
    // proportional (Qt 5's offscreen fixed font is).
    const QFontMetrics fm(t->font());
    const QString text = cell.data().toString();
    const int left = r.x() + (r.width() - fm.horizontalAdvance(text)) / 2;
    const int x = left + fm.horizontalAdvance(text.left(n)) + fm.horizontalAdvance(text.at(n)) / 2;
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, r.center().y()));
}

TEST(BufferEdit, TypedDigitsAndCharactersOverwriteBytesAndTheCursorMovesOn)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();
    QTableView *t = v->table();

    // Go to puts the keyboard on the cell: typing there edits it at once.
    ASSERT_TRUE(v->goTo(QStringLiteral("4000A")));
    EXPECT_EQ(v->focusWidget(), t);
    const uint8_t was = rig.at(0x4000A);
    QTest::keyClicks(t, QStringLiteral("a"));
    EXPECT_EQ(rig.at(0x4000A), was);   // one digit waits for the second
    EXPECT_EQ(v->pendingDigit(), 10);
    QTest::keyClicks(t, QStringLiteral("b12"));
    EXPECT_EQ(rig.at(0x4000A), 0xAB);
    EXPECT_EQ(rig.at(0x4000B), 0x12);
    EXPECT_EQ(current(v), 0x4000C);
    EXPECT_TRUE(marked(v, 0x4000A));
    EXPECT_TRUE(marked(v, 0x4000B));
    EXPECT_FALSE(marked(v, 0x4000C));
    EXPECT_EQ(rig.f->editor.editedCount(), 2);
    EXPECT_TRUE(v->model().data(v->model().indexOf(0x4000A), Qt::AccessibleTextRole).toString().endsWith(
        QStringLiteral(", edited")));

    // A key that is no hex digit changes nothing; the size never changes.
    const std::vector<uint8_t> before = rig.block2();
    for (const Qt::Key k : {Qt::Key_G, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(t, k);
    EXPECT_EQ(rig.block2(), before);
    EXPECT_EQ(rig.f->flashBuf.size(), size_t(0x100000));
    EXPECT_EQ(current(v), 0x4000C);
    EXPECT_TRUE(v->note().startsWith(QStringLiteral("Type two hex digits")));

    // The text column: a click picks the character, typing overwrites and moves on.
    clickText(v, 0x40010, 3);
    EXPECT_EQ(v->textCursor(), 0x40013);
    QTest::keyClicks(t, QStringLiteral("Hi"));
    EXPECT_EQ(rig.at(0x40013), 'H');
    EXPECT_EQ(rig.at(0x40014), 'i');
    EXPECT_EQ(v->textCursor(), 0x40015);
    QTest::keyClick(t, Qt::Key_Left);
    EXPECT_EQ(v->textCursor(), 0x40014);
    // The row's end goes on in the next row.
    clickText(v, 0x40010, 15);
    QTest::keyClicks(t, QStringLiteral("!?"));
    EXPECT_EQ(rig.at(0x4001F), '!');
    EXPECT_EQ(rig.at(0x40020), '?');
    EXPECT_EQ(v->textCursor(), 0x40021);
    v->type(QString(QChar(0xE9)));
    EXPECT_EQ(v->note(), app::texts::notACharacter);
    EXPECT_EQ(rig.at(0x40021), uint8_t(0x21 * 7 + 0));

    // The checksum and file lines follow.
    EXPECT_EQ(rig.f->ctl.text(Ctl::crc_disp), QStringLiteral("Checksum: 0x") + rig.checksumOfBlock2() +
                                                  QStringLiteral("  (File)\r\nChecksum: 0x") + rig.checksumOfBlock2() +
                                                  QStringLiteral("  (Buffer)"));
    EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp),
              QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(rig.folder.filePath(QStringLiteral("b2.bin"))) + QStringLiteral(" (edited)"));
}

TEST(BufferEdit, PasteFillAndPatchChangeBytesAndBadInputChangesNothing)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();

    ASSERT_TRUE(v->goTo(QStringLiteral("40100")));
    EXPECT_TRUE(v->paste(QStringLiteral("DE AD BE EF")));
    EXPECT_EQ(current(v), 0x40104);
    EXPECT_TRUE(v->paste(QStringLiteral("0102")));
    const uint8_t pasted[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rig.at(0x40100 + i), pasted[i]) << i;

    // Refused, with a note, and nothing changed.
    struct Bad { const char *text; int32_t at; QString note; };
    const Bad pastes[] = {
        {"DE AD B", 0x40200, app::texts::notHexBytes(QStringLiteral("DE AD B"))},
        {"DEAG", 0x40200, app::texts::notHexBytes(QStringLiteral("DEAG"))},
        {"", 0x40200, app::texts::notHexBytes(QString())},
        {"11 22 33 44", 0x7FFFE, app::texts::editOutside(0x7FFFE, 0x80001, 0x40000, 0x7FFFF)},
    };
    for (const Bad &b : pastes) {
        const std::vector<uint8_t> before = rig.block2();
        ASSERT_TRUE(v->goTo(hexN(b.at, 5)));
        EXPECT_FALSE(v->paste(QLatin1String(b.text))) << b.text;
        EXPECT_EQ(v->note(), b.note) << b.text;
        EXPECT_EQ(rig.block2(), before) << b.text;
    }

    // A selection from 0x40300 over a row end to 0x40312 is those bytes, in address order.
    QTableView *t = v->table();
    ASSERT_TRUE(v->goTo(QStringLiteral("40305")));
    QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(t, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(current(v), 0x40322);
    ASSERT_EQ(v->selectedRange(), std::make_pair(0x40305, 0x40322));
    QItemSelectionModel *sel = t->selectionModel();
    EXPECT_TRUE(sel->isSelected(v->model().indexOf(0x4030F)));
    EXPECT_FALSE(sel->isSelected(v->model().indexOf(0x40304)));
    EXPECT_FALSE(sel->isSelected(v->model().indexOf(0x40323)));
    auto *fillBox = v->findChild<QLineEdit *>(QStringLiteral("viewFillByte"));
    for (const char *bad : {"1FF", "G", "", "5 A"}) {
        const std::vector<uint8_t> before = rig.block2();
        fillBox->setText(QLatin1String(bad));
        EXPECT_FALSE(v->fillSelection()) << bad;
        EXPECT_EQ(v->note(), app::texts::notAByte(QLatin1String(bad))) << bad;
        EXPECT_EQ(rig.block2(), before) << bad;
    }
    const uint8_t beside[] = {rig.at(0x40304), rig.at(0x40323)};
    fillBox->setText(QStringLiteral("0x5a"));
    QTest::mouseClick(v->findChild<QPushButton *>(QStringLiteral("viewFill")), Qt::LeftButton);
    for (int32_t a = 0x40305; a <= 0x40322; ++a)
        ASSERT_EQ(rig.at(a), 0x5A) << a;
    EXPECT_EQ(rig.at(0x40304), beside[0]);
    EXPECT_EQ(rig.at(0x40323), beside[1]);
    EXPECT_EQ(v->note(), QStringLiteral("filled 0x040305 to 0x040322 with 0x5A"));

    // Patch from file: at the current cell, through the window's file dialog.
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += char(0xA0 + i);
    const QString patch = rig.writeFile(QStringLiteral("patch.bin"), sixteen);
    ASSERT_TRUE(v->goTo(QStringLiteral("40400")));
    rig.dialogs.setNextFileName(patch);
    EXPECT_TRUE(v->patchFromFile());
    ASSERT_FALSE(rig.dialogs.fileDialogsAsked.empty());
    EXPECT_EQ(rig.dialogs.fileDialogsAsked.back().title, QStringLiteral("Patch from file"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rig.at(0x40400 + i), 0xA0 + i) << i;
    EXPECT_EQ(current(v), 0x40400);

    const QString empty = rig.writeFile(QStringLiteral("empty.bin"), QByteArray());
    const struct { QString path; const char *at; QString note; } patches[] = {
        {patch, "7FFF8", app::texts::patchTooLong(QDir::toNativeSeparators(patch), 16, 0x7FFF8, 0x40000, 0x7FFFF)},
        {empty, "40000", app::texts::patchEmpty(QDir::toNativeSeparators(empty))},
        {rig.folder.filePath(QStringLiteral("missing.bin")), "40000",
         app::texts::patchUnreadable(QDir::toNativeSeparators(rig.folder.filePath(QStringLiteral("missing.bin"))))},
    };
    for (const auto &p : patches) {
        const std::vector<uint8_t> before = rig.block2();
        ASSERT_TRUE(v->goTo(QLatin1String(p.at)));
        rig.dialogs.setNextFileName(p.path);
        EXPECT_FALSE(v->patchFromFile()) << p.at;
        EXPECT_EQ(v->note(), p.note);
        EXPECT_EQ(rig.block2(), before);
    }
    // A cancelled dialog: nothing, and nothing said.
    const std::vector<uint8_t> before = rig.block2();
    rig.dialogs.setNextFileName(QString());
    EXPECT_FALSE(v->patchFromFile());
    EXPECT_EQ(rig.block2(), before);
}

TEST(BufferEdit, UndoAndRedoWalkBackAndForthOverEveryKindOfEdit)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();
    const std::vector<uint8_t> loaded = rig.block2();

    ASSERT_TRUE(v->goTo(QStringLiteral("40000")));
    v->type(QStringLiteral("AB"));
    ASSERT_TRUE(v->goTo(QStringLiteral("40010")));
    ASSERT_TRUE(v->paste(QStringLiteral("01 02")));
    ASSERT_TRUE(v->goTo(QStringLiteral("40020")));
    QTest::keyClick(v->table(), Qt::Key_Right, Qt::ShiftModifier);
    v->findChild<QLineEdit *>(QStringLiteral("viewFillByte"))->setText(QStringLiteral("77"));
    ASSERT_TRUE(v->fillSelection());
    ASSERT_TRUE(v->goTo(QStringLiteral("40030")));
    rig.dialogs.setNextFileName(rig.writeFile(QStringLiteral("p.bin"), QByteArray("\x10\x20", 2)));
    ASSERT_TRUE(v->patchFromFile());
    const std::vector<uint8_t> edited = rig.block2();
    EXPECT_EQ(rig.f->editor.editedCount(), 7);

    // The keys: Ctrl+Z and Ctrl+Y, in the window.
    auto *undoKey = v->findChild<QShortcut *>(QStringLiteral("undo-shortcut"));
    auto *redoKey = v->findChild<QShortcut *>(QStringLiteral("redo-shortcut"));
    ASSERT_NE(undoKey, nullptr);
    ASSERT_NE(redoKey, nullptr);
    EXPECT_EQ(undoKey->key(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redoKey->key(), QKeySequence(QStringLiteral("Ctrl+Y")));
    auto *undoButton = v->findChild<QPushButton *>(QStringLiteral("viewUndo"));
    auto *redoButton = v->findChild<QPushButton *>(QStringLiteral("viewRedo"));
    EXPECT_TRUE(undoButton->isEnabled());
    EXPECT_FALSE(redoButton->isEnabled());

    // Each step back restores its bytes; the cursor goes to it.
    const int32_t steps[] = {0x40030, 0x40020, 0x40010, 0x40000};
    for (const int32_t at : steps) {
        emit undoKey->activated();
        EXPECT_EQ(current(v), at);
    }
    EXPECT_EQ(rig.block2(), loaded);
    EXPECT_EQ(rig.f->editor.editedCount(), 0);
    EXPECT_FALSE(marked(v, 0x40000));
    EXPECT_FALSE(rig.f->ctl.text(Ctl::file_disp).endsWith(app::texts::editedTag));
    EXPECT_FALSE(v->undo());
    EXPECT_EQ(v->note(), app::texts::nothingToUndo);
    EXPECT_FALSE(undoButton->isEnabled());

    for (int i = 0; i < 4; ++i)
        emit redoKey->activated();
    EXPECT_EQ(rig.block2(), edited);
    EXPECT_TRUE(rig.f->ctl.text(Ctl::file_disp).endsWith(app::texts::editedTag));
    EXPECT_FALSE(v->redo());

    // A new edit after an undo ends the way forward.
    ASSERT_TRUE(v->undo());
    ASSERT_TRUE(v->goTo(QStringLiteral("40040")));
    v->type(QStringLiteral("CD"));
    EXPECT_FALSE(redoButton->isEnabled());
    EXPECT_FALSE(v->redo());

    // An edit of another bank is undone only there.
    rig.selectBank(5);
    QTest::qWait(10);
    const std::vector<uint8_t> now = rig.block2();
    EXPECT_FALSE(v->undo());
    EXPECT_EQ(v->note(), app::texts::stepOutside(true, 0x40040, 0x40040, 0x80000, 0xBFFFF));
    EXPECT_EQ(rig.block2(), now);

    // A load over the bank ends the history.
    rig.loadBlock2();
    EXPECT_EQ(rig.block2(), loaded);
    EXPECT_EQ(rig.f->editor.editedCount(), 0);
    EXPECT_FALSE(rig.f->editor.canUndo());
    EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp),
              QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(rig.folder.filePath(QStringLiteral("b2.bin"))));
}

TEST(BufferEdit, NothingIsEditedOutsideTheRangeOrWhileARunGoesOn)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();
    // A copy of the whole buffer, not only block 2, because the writes tried below aim just
    // outside the block.
    const std::vector<uint8_t> whole = rig.f->flashBuf;

    const uint8_t b = 0x00;
    // The last address before the range and the first one after it. The call goes to the editor
    // itself, so the limit is shown to hold without the view's own checks.
    for (const int32_t a : {0x3FFFF, 0x80000}) {
        const app::EditOutcome o = rig.f->editor.write(a, std::span<const uint8_t>(&b, 1));
        EXPECT_FALSE(o.changed);
        EXPECT_EQ(o.note, app::texts::editOutside(a, a, 0x40000, 0x7FFFF));
    }
    EXPECT_EQ(rig.f->flashBuf, whole);

    // Every kind of edit, tried at each yield of a Verify: each gets the busy line.
    ASSERT_TRUE(v->goTo(QStringLiteral("40000")));
    v->findChild<QLineEdit *>(QStringLiteral("viewFillByte"))->setText(QStringLiteral("00"));
    int tries = 0;
    QTimer storm;
    // With an interval of zero the timer fires each time the event loop is processed. The run has
    // to process events for that to happen, so the attempts fall in the middle of it.
    storm.setInterval(0);
    QObject::connect(&storm, &QTimer::timeout, [&] {
        ++tries;
        v->type(QStringLiteral("00"));
        v->paste(QStringLiteral("00"));
        v->fillSelection();
        v->undo();
        // Names a file that exists, so that a refusal here cannot be put down to an unreadable
        // path.
        rig.dialogs.setNextFileName(rig.folder.filePath(QStringLiteral("b2.bin")));
        v->patchFromFile();
    });
    const qsizetype mark = rig.log().size();
    storm.start();
    // The run is a Program. It returns only when it has finished, so stopping the timer afterwards
    // limits the attempts to the time of the run.
    rig.f->program_Click();
    storm.stop();
    // Without at least one attempt the checks below would hold trivially.
    ASSERT_GT(tries, 0);
    EXPECT_EQ(rig.f->flashBuf, whole);
    // Five kinds of edit are tried on each tick and each logs one busy line, so 3 ticks would give
    // 15. Counting from `mark` leaves out whatever was logged before the run.
    EXPECT_EQ(rig.log().mid(mark).count(app::texts::busy), 5 * tries);
    EXPECT_EQ(v->note(), app::texts::busy);
    EXPECT_TRUE(rig.log().contains(app::texts::programDone));
}

TEST(BufferEdit, AnEditIsTheBanksContentForProgramVerifyAndSave)
{
    Rig rig;
    // A bank never loaded: an edit fills it, as a loaded file does.
    rig.selectBank(5);
    BufferWindow *v = rig.view();
    ASSERT_FALSE(rig.f->bufferView.isBankFilled(5));
    ASSERT_TRUE(v->goTo(QStringLiteral("80010")));
    v->type(QStringLiteral("5A"));
    EXPECT_TRUE(rig.f->bufferView.isBankFilled(5));
    EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp), QStringLiteral("no File loaded (edited)"));

    // Program writes the edited byte; it reads back from the board, and is no longer marked.
    rig.f->program_Click();
    EXPECT_TRUE(rig.log().contains(app::texts::programDone));
    EXPECT_EQ(rig.board.memory()[0x80010], 0x5A);
    // The neighbour was never edited, so filling the bank by one edit leaves its other bytes at
    // the erased value.
    EXPECT_EQ(rig.board.memory()[0x80011], 0xFF);
    QTest::qWait(10);
    // A mark means that the byte is not yet programmed or saved. It is kept apart from the undo
    // history, which outlasts the run.
    EXPECT_FALSE(marked(v, 0x80010));
    EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp), QStringLiteral("no File loaded"));
    EXPECT_TRUE(rig.f->editor.canUndo());   // the bytes stay as they are, undo still reaches them

    // Verify compares the edited bytes.
    ASSERT_TRUE(v->goTo(QStringLiteral("80011")));
    // This edit is deliberately not programmed. The buffer then holds 0x00 where the board still
    // has 0xFF, so Verify must report exactly that address, and a mere comparison does not remove
    // the mark.
    v->type(QStringLiteral("00"));
    const qsizetype mark = rig.log().size();
    rig.f->verify_Click();
    EXPECT_TRUE(rig.log().mid(mark).contains(
        QStringLiteral("Verify Error on Adresse 0x080011 Buffer data is 0x00, Zelno board data is 0xFF")));
    EXPECT_TRUE(marked(v, 0x80011));

    // Save writes them and ends the marks.
    const QString saved = rig.folder.filePath(QStringLiteral("saved.bin"));
    rig.dialogs.setNextFileName(saved);
    rig.f->save_Click();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Only the selected bank is saved. File offset 0 is therefore address 0x80000, and the edits
    // at 0x80010 and 0x80011 are found at 0x10 and 0x11.
    ASSERT_EQ(bytes.size(), 0x40000);
    EXPECT_EQ(uint8_t(bytes[0x10]), 0x5A);
    EXPECT_EQ(uint8_t(bytes[0x11]), 0x00);
    EXPECT_EQ(rig.f->editor.editedCount(), 0);
    EXPECT_FALSE(rig.f->ctl.text(Ctl::file_disp).contains(app::texts::editedTag));
    // The undo of an edit already saved makes the byte an edit again.
    ASSERT_TRUE(v->undo());
    EXPECT_TRUE(marked(v, 0x80011));
}

TEST(BufferEdit, WriteToChipFromTheButtonAndTheMainWindowsKey)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();
    auto *button = v->findChild<QPushButton *>(QStringLiteral("viewWriteChip"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Write to chip"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("viewWriteChip"));
    EXPECT_EQ(button->shortcut(), writeToChipKey());
    EXPECT_TRUE(button->isEnabled());
    // The button follows the enabled state of the main window's Program control. It has to be
    // enabled again afterwards, because the click further down would do nothing on a disabled
    // button.
    rig.f->ctl.setEnabled(Ctl::program, false);   // as during a run
    EXPECT_FALSE(button->isEnabled());
    rig.f->ctl.setEnabled(Ctl::program, true);

    // The main window's key is none of the platform's standard keys.
    auto *key = rig.w->findChild<QShortcut *>(QStringLiteral("write-to-chip-shortcut"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), writeToChipKey());
    // A window shortcut fires only while its own window is active, which is why the view's button
    // carries the same key itself.
    EXPECT_EQ(key->context(), Qt::WindowShortcut);
    // Checked by name, so that Ctrl+W is ruled out even on a platform whose standard keys do not
    // include it.
    EXPECT_NE(key->key(), QKeySequence(QStringLiteral("Ctrl+W")));
    // Starts at 1 because 0 is QKeySequence::UnknownKey. Numbers without a binding give an empty
    // list and check nothing.
    for (int k = 1; k < 256; ++k)
        for (const QKeySequence &taken : QKeySequence::keyBindings(QKeySequence::StandardKey(k)))
            EXPECT_NE(taken, key->key()) << "standard key " << k;

    // Typed, then written: only the byte that changed is programmed, on an erased chip.
    ASSERT_TRUE(v->goTo(QStringLiteral("40005")));
    QTest::keyClicks(v->table(), QStringLiteral("00"));
    ASSERT_TRUE(marked(v, 0x40005));
    QTest::mouseClick(button, Qt::LeftButton);
    // Writing compares the buffer with the chip, not just the marks. The loaded pattern was never
    // programmed here, so 0x40006 must reach the board too, as 0x2A, although it was not typed. An
    // erased chip needs no sector erase for this. The number of bytes stands between the two texts
    // checked and is left open.
    const QString loaded = QStringLiteral("Writing changes to 256kb Bank (Block 2)...\r\nWrite: no sector erased, ");
    EXPECT_TRUE(rig.log().contains(loaded)) << rig.log().right(300).toStdString();
    EXPECT_TRUE(rig.log().endsWith(QStringLiteral(" bytes programmed, verify ok\r\n\r\n")));
    EXPECT_EQ(rig.board.memory()[0x40005], 0x00);
    EXPECT_EQ(rig.board.memory()[0x40006], rig.at(0x40006));
    QTest::qWait(10);
    EXPECT_FALSE(marked(v, 0x40005));

    const qsizetype mark = rig.log().size();
    // Buffer and chip now agree, so the second write logs its heading and the unchanged line and
    // nothing else. It also shows that the main window's key starts the same action as the button.
    emit key->activated();
    EXPECT_EQ(rig.log().mid(mark), QStringLiteral("Writing changes to 256kb Bank (Block 2)...\r\n") +
                                       app::texts::writeUnchanged + QStringLiteral("\r\n\r\n"));
}

// The edges of a range: the first and last byte are edited, patched and undone in every
// bank, also where the range ends at the end of the buffer (the top block, the 1 MB bank),
// and a one-byte patch file is that one byte.
TEST(BufferEdit, TheRangesFirstAndLastBytesAreEditedPatchedAndUndone)
{
    Rig rig;
    rig.view();
    const QString one = rig.writeFile(QStringLiteral("one.bin"), QByteArray("\xC3", 1));
    const QString two = rig.writeFile(QStringLiteral("two.bin"), QByteArray("\x11\x22", 2));
    struct Case {
        const char *name;
        int bank;
        int32_t first, last;
    };
    const Case cases[] = {
        {"block 2", 4, 0x40000, 0x7FFFF},
        {"the top block", 6, 0xC0000, 0xFFFFF},
        {"the 1 MB bank", 0, 0x00000, 0xFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.selectBank(c.bank);
        app::BufferEditor &e = rig.f->editor;
        const uint8_t was[] = {rig.at(c.first), rig.at(c.last)};
        const uint8_t b = 0x3C;
        for (const int32_t a : {c.first, c.last}) {
            const app::EditOutcome o = e.write(a, std::span<const uint8_t>(&b, 1));
            EXPECT_TRUE(o.changed) << o.note.toStdString();
            EXPECT_EQ(rig.at(a), b);
        }
        // The edit that ends on the last byte is the one undone first.
        EXPECT_TRUE(e.undo().changed);
        EXPECT_EQ(rig.at(c.last), was[1]);
        EXPECT_TRUE(e.undo().changed);
        EXPECT_EQ(rig.at(c.first), was[0]);
        EXPECT_TRUE(e.redo().changed);
        EXPECT_TRUE(e.redo().changed);
        EXPECT_EQ(rig.at(c.last), b);
        EXPECT_TRUE(e.undo().changed);
        EXPECT_EQ(rig.at(c.last), was[1]);

        // Patches at the first byte, and one that ends on the last.
        const app::EditOutcome atFirst = e.patchFromFile(c.first, two);
        EXPECT_TRUE(atFirst.changed) << atFirst.note.toStdString();
        EXPECT_EQ(rig.at(c.first), 0x11);
        EXPECT_EQ(rig.at(c.first + 1), 0x22);
        const uint8_t before = rig.at(c.last - 1);
        const app::EditOutcome atLast = e.patchFromFile(c.last, one);
        EXPECT_TRUE(atLast.changed) << atLast.note.toStdString();
        EXPECT_EQ(atLast.length, 1);
        EXPECT_EQ(rig.at(c.last), 0xC3);
        EXPECT_EQ(rig.at(c.last - 1), before);
        EXPECT_FALSE(e.patchFromFile(c.last, two).changed) << "one byte too long";
        EXPECT_EQ(rig.at(c.last), 0xC3);
    }
}

// The byte at address 0 is shown as the buffer holds it, not as a byte outside it.
TEST(BufferEdit, TheByteAtAddressZeroIsShown)
{
    Rig rig;
    rig.selectBank(0);
    BufferWindow *v = rig.view();
    const uint8_t b = 0x42;
    ASSERT_TRUE(rig.f->editor.write(0, std::span<const uint8_t>(&b, 1)).changed);
    EXPECT_EQ(rig.f->editor.byte(0), 0x42);
    QTest::qWait(10);
    EXPECT_EQ(v->model().data(v->model().indexOf(0), Qt::DisplayRole).toString(), QStringLiteral("42"));
}

// A fill needs a selection of at least one byte; one byte is enough.
TEST(BufferEdit, AFillWithoutSelectedBytesIsRefused)
{
    Rig rig;
    rig.loadBlock2();
    rig.view();
    const std::vector<uint8_t> before = rig.block2();
    for (const auto &[first, last] : {std::pair{-1, -1}, std::pair{0x40010, 0x4000F}}) {
        const app::EditOutcome o = rig.f->editor.fill(first, last, QStringLiteral("00"));
        EXPECT_FALSE(o.changed);
        EXPECT_TRUE(o.note.startsWith(QStringLiteral("Select the bytes to fill first"))) << o.note.toStdString();
        EXPECT_EQ(rig.block2(), before);
    }
    EXPECT_TRUE(rig.f->editor.fill(0x40010, 0x40010, QStringLiteral("A5")).changed);
    EXPECT_EQ(rig.at(0x40010), 0xA5);
    EXPECT_EQ(rig.at(0x40011), before[0x11]);
}

// The Buffer View's blocks have the bank map's colours in every state: empty, selected,
// filled, and filled and selected.
TEST(BufferEdit, TheViewsBlocksHaveTheBankMapsColours)
{
    Rig rig;
    rig.loadBlock2();
    BufferWindow *v = rig.view();
    for (const int bank : {4, 5}) {   // block 2 selected, then block 3 beside the filled block 2
        SCOPED_TRACE(bank);
        rig.selectBank(bank);
        QTest::qWait(10);
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(b + 1);
            const uint32_t onMap = rig.f->ctl.value(nth(Ctl::tb_b1, b)).color;
            EXPECT_EQ(rig.f->editor.blockColor(b), onMap);
            auto *box = v->findChild<QLabel *>(QStringLiteral("viewBlock%1").arg(b + 1));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->palette().color(QPalette::Window), colorFromBgr(onMap));
        }
    }
    EXPECT_EQ(rig.f->ctl.value(Ctl::tb_b2).color, 0x808080u) << "filled";
    EXPECT_EQ(rig.f->ctl.value(Ctl::tb_b3).color, 0x0000FFu) << "selected";
    rig.selectBank(4);
    EXPECT_EQ(rig.f->editor.blockColor(1), 0x000080u) << "filled and selected";
}

} // namespace
} // namespace zelno::test
