// Intel HEX and S-record files in the window: Open File asks how to load them, loads
// them at their own addresses, refuses what does not fit; Save File writes them; a file
// dropped on the window opens as Open File opens it.
#include "GuiRig.h"

#include "app/Reporter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace zelno::test {
namespace {

// Test-side writers of the two formats, independent of the program's own.
QByteArray withSum(QByteArray bytes, bool srec)
{
    // The sum runs over the count, address, type and data bytes of a record. Intel HEX stores its
    // two's complement, S-record its one's complement, each cut to one byte. For the HEX bytes 02
    // 00 00 04 00 04 the sum is 0x0A and the check byte 0xF6; for the S-record bytes 04 00 00 00
    // it is 0x04 and 0xFB.
    unsigned sum = 0;
    for (const char c : bytes)
        sum += uint8_t(c);
    // A HEX sum whose low byte is 0 gives 0x100 here, which the cast to char turns into the right
    // check byte 00.
    bytes += char(srec ? ~sum : (0x100 - (sum & 0xFF)));
    return bytes.toHex().toUpper();
}

// Builds one line from count, 16-bit offset with the high byte first, type and data. The count is
// a single byte, so data must stay at 255 bytes or less. Type 4 at offset 0 with data 00 04 gives
// ":020000040004F6".
QByteArray hexRecord(int type, unsigned offset, const QByteArray &data)
{
    QByteArray b;
    b += char(data.size());
    b += char(offset >> 8);
    b += char(offset);
    b += char(type);
    b += data;
    return ":" + withSum(b, false) + "\r\n";
}

// The type digit is put in front after the sum is taken, so it does not count towards the check
// byte.
QByteArray srecRecord(char type, int addressBytes, unsigned address, const QByteArray &data)
{
    QByteArray b;
    // An S-record's count covers address, data and the check byte itself: 16 data bytes at a
    // 3-byte address give 16 + 3 + 1 = 20, written as 14.
    b += char(data.size() + addressBytes + 1);
    // Address bytes go out high byte first: 0x4FFF8 in three bytes becomes 04 FF F8.
    for (int i = addressBytes - 1; i >= 0; --i)
        b += char(address >> (8 * i));
    b += data;
    return QByteArray("S") + type + withSum(b, true) + "\r\n";
}

// Pieces of data at chip addresses; none crosses a 64 KB boundary.
using Pieces = std::map<unsigned, QByteArray>;

// A data record holds just the low 16 bits of its address; a type 4 record before it sets the
// upper 16. The map yields addresses in rising order, so one such record per 64 KB stretch is
// enough. A piece crossing a boundary would need splitting, which is not done here.
QByteArray hexFile(const Pieces &pieces)
{
    QByteArray out;
    // No address has the upper half -1, so the first piece gets a type 4 record even below
    // 0x10000.
    int upper = -1;
    for (const auto &[address, data] : pieces) {
        if (int(address >> 16) != upper) {
            upper = int(address >> 16);
            out += hexRecord(4, 0, QByteArray(1, char(upper >> 8)) + char(upper));
        }
        out += hexRecord(0, address & 0xFFFF, data);
    }
    return out + ":00000001FF\r\n";
}

// S2 records carry full 24-bit addresses, so no upper-address records are needed. With withEnd
// false the closing S8 record is left out, which gives the refusal test a file that stops too
// early.
QByteArray srecFile(const Pieces &pieces, bool withEnd = true)
{
    QByteArray out = srecRecord('0', 2, 0, "fw");
    for (const auto &[address, data] : pieces)
        out += srecRecord('2', 3, address, data);
    return withEnd ? out + srecRecord('8', 3, 0, QByteArray()) : out;
}

// The seed sets the first byte, so pieces with different seeds differ and a swapped or shifted
// piece shows up. Values wrap at 256 through the cast.
QByteArray pattern(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 13 + seed);
    return b;
}

// Block 2 with data at both ends, across a 64 KB boundary and in between.
const Pieces kPieces = {{0x40000, pattern(16, 1)},
                        {0x4FFF8, pattern(8, 2)},
                        {0x50000, pattern(8, 3)},
                        {0x61234, pattern(5, 4)},
                        {0x7FFFF, QByteArray(1, char(0x5A))}};

struct Rig : GuiRig {
    Rig()
    {
        w->show();
        startUp();
    }
    QString write(const QString &name, const QByteArray &contents)
    {
        // The QFile is closed and flushed when it goes out of scope on return, so the program
        // finds the full contents at the returned path.
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }
    // Open File on `path` with the question answered `answer` (Ok boxes answered Ok).
    qsizetype open(const QString &path, std::initializer_list<MsgAnswer> answers)
    {
        // Length of the log before the click. Callers pass it to log().mid() to see just what this
        // opening added.
        const qsizetype mark = log().size();
        dialogs.setNextFileName(path);
        // Answers are queued in the order the boxes will come, and before the click, because the
        // handler runs inside the click.
        for (MsgAnswer a : answers)
            dialogs.setNextAnswer(a);
        QTest::mouseClick(get<QPushButton>(Ctl::open), Qt::LeftButton);
        return mark;
    }
    std::vector<uint8_t> expected(const Pieces &pieces) const
    {
        // Bytes that no piece covers stay 0xFF, the erased state of flash. Pieces must end within
        // kFlashSize, as the copy has no bounds check.
        std::vector<uint8_t> chip(kFlashSize, 0xFF);
        for (const auto &[address, data] : pieces)
            std::copy(data.begin(), data.end(), chip.begin() + address);
        return chip;
    }
};

// Presses Enter on the next modal box: its default button answers.
void answerWithEnter()
{
    // The click that opens the box does not return until the box is answered, so the key press
    // must be armed beforehand. The timer fires in the box's own event loop, when the box is
    // already the active modal widget.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

TEST(TextImagesGui, OpenedWithTheDefaultAnswerAndProgrammedTheChipHoldsTheFile)
{
    struct Case { const char *name; QByteArray contents; const char *format; };
    const Case cases[] = {
        {"fw.hex", hexFile(kPieces), "Intel HEX"},
        {"fw.s28", srecFile(kPieces), "S-record"},
        // Known by its contents alone.
        {"fw.img", hexFile(kPieces), "Intel HEX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case keeps the count of asked messages at one and the chip free of
        // the previous case's data.
        Rig rig;
        rig.selectBank(4);
        const QString path = rig.write(QLatin1String(c.name), c.contents);
        // The real message box is shown here with no canned answer queued, so Enter picks whatever
        // button the program made the default.
        rig.dialogs.showRealMessages = true;
        answerWithEnter();
        const qsizetype mark = rig.open(path, {});
        rig.dialogs.showRealMessages = false;

        ASSERT_EQ(rig.dialogs.messagesAsked.size(), 1u);
        const Dialogs::Asked &q = rig.dialogs.messagesAsked[0];
        EXPECT_EQ(q.title, QStringLiteral("Open File"));
        EXPECT_EQ(q.text, QStringLiteral("'") + QDir::toNativeSeparators(path) + QStringLiteral("' is an ") + QLatin1String(c.format) +
                              QStringLiteral(" file.\r\nLoad its data at the chip addresses it gives, or load the "
                                             "file as raw bytes into the selected bank?"));
        EXPECT_EQ(q.buttons, MsgButtons::YesNoCancel);
        // The labels rename Yes and No: Yes loads by chip address, No loads raw bytes. The other
        // tests queue their answers on that basis.
        EXPECT_EQ(q.labels, (QStringList{QStringLiteral("as ") + QLatin1String(c.format), QStringLiteral("as raw bytes")}));

        // The count is of data bytes, not of file length: 16 + 8 + 8 + 5 + 1 = 38 = 0x26. The
        // range is that of the selected bank, not of the first and last piece.
        const QString report = QStringLiteral("\r\nFile '") + QDir::toNativeSeparators(path) + QStringLiteral("' loaded into Buffer as ") +
                               QLatin1String(c.format) +
                               QStringLiteral("\r\nData bytes : 0x000026     Buffer: 0x040000 to 0x07FFFF");
        EXPECT_EQ(rig.log().mid(mark), report + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(rig.f->ctl.text(Ctl::status_disp), report);
        EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp), QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(path));
        // Bank choice 4 is block 2, which has index 1 in bankFilled.
        EXPECT_TRUE(rig.f->bankFilled[1]);
        EXPECT_FALSE(rig.f->bankFilled[0] || rig.f->bankFilled[2] || rig.f->bankFilled[3]);

        QTest::mouseClick(rig.get<QPushButton>(Ctl::program), Qt::LeftButton);
        EXPECT_TRUE(rig.f->ctl.text(Ctl::status_disp).startsWith(QStringLiteral("programing finished without error")));
        // The whole chip is compared, so a stray byte in the gaps between pieces or in another
        // block fails the test too.
        EXPECT_TRUE(rig.board.memory() == rig.expected(kPieces));
    }
}

// "as raw bytes" loads the file's own bytes at the bank's start, as a .bin file loads.
TEST(TextImagesGui, RawAnswerLoadsAsToday)
{
    const QByteArray contents = hexFile(kPieces);
    Rig rig;
    rig.selectBank(5);
    const QString path = rig.write(QStringLiteral("same.hex"), contents);
    // No chooses raw bytes; Ok answers the second box, which comes because the file is shorter
    // than the 0x40000 byte bank.
    const qsizetype mark = rig.open(path, {MsgAnswer::No, MsgAnswer::Ok});

    ASSERT_EQ(rig.dialogs.messagesAsked.size(), 2u);
    EXPECT_EQ(rig.dialogs.messagesAsked[1].title, QStringLiteral("Filesize will be fixed on Banksize!!!"));
    // Here the size is that of the text itself: four address records of 17 characters, five data
    // records of 141 together and the end record of 13 make 222 = 0xDE.
    const QString report = QStringLiteral("\r\nFile '") + QDir::toNativeSeparators(path) + QStringLiteral("' loaded into Buffer\r\nFilesize : 0x") +
                           hexN(contents.size(), 6) + QStringLiteral("     Buffer: 0x080000 to 0x0BFFFF");
    EXPECT_EQ(rig.log().mid(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(rig.f->ctl.text(Ctl::status_disp), report);
    EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp), QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(path));
    std::vector<uint8_t> want(0x40000, 0xFF);
    std::copy(contents.begin(), contents.end(), want.begin());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), rig.f->flashBuf.begin() + 0x80000));
    // The checksum covers the padded bank, not just the file's bytes. It cannot overflow: 0x40000
    // bytes of 0xFF add up to 66,846,720.
    int32_t sum = 0;
    for (uint8_t b : want)
        sum += b;
    // One arg() call fills both %1 places, so the File and Buffer lines must show the same sum.
    EXPECT_EQ(rig.f->ctl.text(Ctl::crc_disp), QStringLiteral("Checksum: 0x%1  (File)\r\nChecksum: 0x%1  (Buffer)")
                                                   .arg(hexN(sum, 8)));
    EXPECT_EQ(rig.f->bankFilled, (std::array<bool, 4>{false, false, true, false}));
}

// Refusals leave the buffer, its marks and the file line as they were.
TEST(TextImagesGui, RefusedFilesChangeNothing)
{
    Pieces outside = kPieces;
    // 0x80000 is the first address past the bank. The other pieces fit, so a loader that copied
    // them before noticing this one would change the buffer and fail.
    outside[0x80000] = pattern(4, 9);
    QByteArray badSum = hexFile(kPieces);
    // The first record takes 15 characters plus CR LF, so a search from 20 finds the end of the
    // second. Its check byte is C8, and flipping the lowest bit of '8' gives '9'. C9 is still
    // valid hex, so the complaint is about the sum and not about a bad digit.
    badSum.data()[badSum.indexOf("\r\n", 20) - 1] ^= 1;   // the last digit of the second record
    // The log field is the expected start of the message, with %1 for the path; an empty one means
    // that nothing may be logged.
    struct Case { const char *name; QByteArray contents; MsgAnswer answer; QString log; };
    const Case cases[] = {
        {"out.hex", hexFile(outside), MsgAnswer::Yes,
         QStringLiteral("File '%1' doesn't fit into Buffer: address 0x080000 lies outside the selected bank "
                        "0x040000 to 0x07FFFF")},
        {"out.srec", srecFile(outside), MsgAnswer::Yes,
         QStringLiteral("File '%1' doesn't fit into Buffer: address 0x080000 lies outside the selected bank "
                        "0x040000 to 0x07FFFF")},
        {"sum.hex", badSum, MsgAnswer::Yes, QStringLiteral("Error in Intel HEX file '%1': line 2: checksum is ")},
        {"cut.s28", srecFile(kPieces, false), MsgAnswer::Yes, QStringLiteral("Error in S-record file '%1': ")},
        {"none.hex", QByteArray(":00000001FF\r\n"), MsgAnswer::Yes,
         QStringLiteral("Error in Intel HEX file '%1': it holds no data records")},
        {"cancel.hex", hexFile(kPieces), MsgAnswer::Cancel, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.selectBank(4);
        // A file of exactly one bank opens without any question. It gives the buffer, the marks
        // and the file line a known content that a wrongly accepted file would replace.
        const QString first = rig.write(QStringLiteral("first.bin"), pattern(0x40000, 7));
        rig.open(first, {});
        const std::vector<uint8_t> before = rig.f->flashBuf;
        const auto marks = rig.f->bankFilled;
        const QString fileLine = rig.f->ctl.text(Ctl::file_disp);

        const QString path = rig.write(QLatin1String(c.name), c.contents);
        const qsizetype mark = rig.open(path, {c.answer});
        const QString log = rig.log().mid(mark);
        if (c.log.isEmpty()) {
            EXPECT_EQ(log, QString());
        } else {
            const QString want = c.log.arg(QDir::toNativeSeparators(path));
            EXPECT_TRUE(log.startsWith(want)) << log.toStdString();
            EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n\r\n")));
            // Both line ends are the closing ones, so the message itself is a single line.
            EXPECT_EQ(log.count(QStringLiteral("\r\n")), 2);
            // A failed load resets the checksum line, unlike the file line; the cancelled case
            // does not check it.
            EXPECT_EQ(rig.f->ctl.text(Ctl::crc_disp), app::texts::noCrc);
        }
        EXPECT_TRUE(rig.f->flashBuf == before);
        EXPECT_EQ(rig.f->bankFilled, marks);
        EXPECT_EQ(rig.f->ctl.text(Ctl::file_disp), fileLine);
        EXPECT_TRUE(rig.get<QPushButton>(Ctl::program)->isEnabled());
    }
}

// The dialog lists the binary entry first, the text formats, then all files.
TEST(TextImagesGui, DialogsOfferTheFormats)
{
    Rig rig;
    rig.selectBank(4);
    // An empty name stands for a dialog closed without a choice. The call serves to record what
    // the dialog was asked to show.
    rig.open(QString(), {});
    ASSERT_EQ(rig.dialogs.fileDialogsAsked.size(), 1u);
    auto dlg = Dialogs::makeFileDialog(nullptr, rig.dialogs.fileDialogsAsked[0]);
    const QStringList names = dlg->nameFilters();
    ASSERT_EQ(names.size(), 4);
    EXPECT_TRUE(names[0].startsWith(QString::fromUtf8("Binär Datei (*.bin)")));
    EXPECT_EQ(names[1], QStringLiteral("Intel HEX (*.hex *.ihex) (*.hex *.ihex)"));
    EXPECT_EQ(names[2], QStringLiteral("S-record (*.s19 *.s28 *.s37 *.srec *.mot) (*.s19 *.s28 *.s37 *.srec *.mot)"));
    EXPECT_TRUE(names[3].startsWith(QStringLiteral("all Files")));
    EXPECT_TRUE(names[0].startsWith(dlg->selectedNameFilter()));

    // Choosing an entry makes a name typed without extension take the entry's.
    dlg->selectNameFilter(names[2]);
    // filterSelected is the signal that a user's pick sends; selecting the filter in code does not
    // send it, so the test emits it by hand. The entry's first pattern, s19, becomes the suffix.
    emit dlg->filterSelected(names[2]);
    EXPECT_EQ(dlg->defaultSuffix(), QStringLiteral("s19"));
    emit dlg->filterSelected(names[3]);
    EXPECT_EQ(dlg->defaultSuffix(), QStringLiteral("bin"));
}

QString binFolder()
{
    return QCoreApplication::applicationDirPath();
}

// What the window saves, the command line finds equal to a chip holding the buffer.
TEST(TextImagesGui, SavedHexAndSrecVerifyEqualOnTheCommandLine)
{
    Rig rig;
    rig.selectBank(5);   // block 3: 0x80000 to 0xBFFFF
    const QString in = rig.write(QStringLiteral("in.bin"), pattern(0x40000, 3));
    rig.open(in, {});
    ASSERT_TRUE(rig.f->bankFilled[2]);

    // The chip as the command line's board library will see it: the buffer's block 3.
    std::vector<uint8_t> chip(kFlashSize, 0xFF);
    // The end of the range is exclusive, so 0xBFFFF is the last byte copied. The other blocks of
    // the image stay erased.
    std::copy(rig.f->flashBuf.begin() + 0x80000, rig.f->flashBuf.begin() + 0xC0000, chip.begin() + 0x80000);
    const QString image = rig.write(QStringLiteral("chip.img"),
                                    QByteArray(reinterpret_cast<const char *>(chip.data()), kFlashSize));

    struct Case { const char *name; const char *filter; const char *format; const char *cliFormat; };
    const Case cases[] = {
        {"out.hex", nullptr, "Intel HEX", "hex"},
        {"out.s37", nullptr, "S-record", "srec"},
        // No extension: the chosen filter decides.
        {"out-hex", "Intel HEX (*.hex *.ihex)", "Intel HEX", "hex"},
        {"out-srec", "S-record (*.s19 *.s28 *.s37 *.srec *.mot)", "S-record", "srec"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = rig.folder.filePath(QLatin1String(c.name));
        // A callback is used instead of a queued name because the chosen filter must be handed
        // back through the spec as well.
        rig.dialogs.onFileDialog = [&](const FileDialogSpec &spec) {
            if (c.filter && spec.chosenFilter)
                *spec.chosenFilter = QLatin1String(c.filter);
            return out;
        };
        const qsizetype mark = rig.log().size();
        QTest::mouseClick(rig.get<QPushButton>(Ctl::save), Qt::LeftButton);
        // The callback refers to variables of this loop turn, so it is removed before they go out
        // of scope.
        rig.dialogs.onFileDialog = nullptr;

        QFile saved(out);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        // Comparing with a QByteArray compares the characters, not the pointers. A HEX file for
        // this bank starts with the address record for upper half 8, ":020000040008F2", of which
        // all but the last three characters are checked.
        EXPECT_TRUE(text.startsWith(c.cliFormat == QByteArray("hex") ? ":02000004000" : "S0"));
        const QString report = QStringLiteral("Buffer (0x080000 to 0x0BFFFF) written to '") + QDir::toNativeSeparators(out) +
                               QStringLiteral("' as ") + QLatin1String(c.format) + QStringLiteral("\r\nFilesize : 0x") +
                               hexN(text.size(), 6) + QStringLiteral(" Bytes\r\n\r\n");
        // The save report already ends in a blank line and the log adds two more line ends, so
        // four close the entry.
        EXPECT_EQ(rig.log().mid(mark), report + QStringLiteral("\r\n\r\n"));

        QProcess zelno;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELNO_SIM_IMAGE"), image);
        // Port locks of its own: no other test's zelno, nor a user's flasher, holds them.
        const QString locks = rig.folder.filePath(QStringLiteral("run"));
        QDir().mkpath(locks);
        // XDG_RUNTIME_DIR is meant to be accessible to its owner alone, so the folder gets exactly
        // those rights. TEMP and TMP below do the same job on Windows.
        QFile::setPermissions(locks, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), locks);
        env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(locks));
        env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(locks));
        zelno.setProcessEnvironment(env);
        zelno.start(binFolder() + QStringLiteral("/zelno"),
                    {QStringLiteral("verify"), QStringLiteral("--bank"), QStringLiteral("256K-3"),
                     QStringLiteral("--format"), QLatin1String(c.cliFormat), out});
        // False here means that the program did not start or ran longer than a minute; the exit
        // code would then say nothing about the comparison.
        ASSERT_TRUE(zelno.waitForFinished(60000));
        EXPECT_EQ(zelno.exitCode(), 0) << zelno.readAllStandardOutput().toStdString()
                                       << zelno.readAllStandardError().toStdString();
    }
}

QMimeData *fileDrag(const QString &path)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

void drop(QWidget *w, const QString &path)
{
    // The events hold a bare pointer to the mime data, so it must outlive both. It is freed on
    // return, so a handler that opens the file later has to keep the path, not the data.
    std::unique_ptr<QMimeData> mime(fileDrag(path));
    QDragEnterEvent enter(QPoint(10, 300), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // Qt sends a drop to a widget that has accepted the drag, but sendEvent skips that rule, hence
    // the check. A failure leaves this helper alone; the calling test goes on without the drop.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 300), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dropped);
}

TEST(TextImagesGui, DroppedFileOpensAsOpenFileDoes)
{
    Rig rig;
    rig.selectBank(4);
    const QString path = rig.write(QStringLiteral("drop.hex"), hexFile(kPieces));
    rig.dialogs.setNextAnswer(MsgAnswer::Yes);
    const qsizetype mark = rig.log().size();
    drop(rig.w.get(), path);
    // Lets the event loop run, so that an opening put off until after the drop event is done
    // before the checks.
    QTest::qWait(20);
    EXPECT_TRUE(rig.dialogs.fileDialogsAsked.empty());
    EXPECT_TRUE(rig.log().mid(mark).contains(QStringLiteral("' loaded into Buffer as Intel HEX")));
    // Nothing is programmed here, so the selected bank is compared in the buffer and not on the
    // chip.
    EXPECT_TRUE(std::equal(rig.f->flashBuf.begin() + 0x40000, rig.f->flashBuf.begin() + 0x80000,
                           rig.expected(kPieces).begin() + 0x40000));

    // Two files, or something that is no file, are not taken.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    EXPECT_TRUE(Form1::droppedFile(mime).isEmpty());
    mime->setUrls({QUrl(QStringLiteral("https://example.org/fw.hex"))});
    EXPECT_TRUE(Form1::droppedFile(mime).isEmpty());
    // No event or window took this object over, so the test frees it.
    delete mime;
}

TEST(TextImagesGui, DropDuringARunIsRefusedWithTheBusyLine)
{
    Rig rig;
    rig.selectBank(4);
    const QString path = rig.write(QStringLiteral("drop.hex"), hexFile(kPieces));
    const std::vector<uint8_t> before = rig.f->flashBuf;
    bool dropped = false;
    QTimer once;
    // With interval 0 the timer fires whenever the event loop turns, which lets it act in the
    // middle of the read as soon as the read handles events.
    once.setInterval(0);
    QObject::connect(&once, &QTimer::timeout, [&] {
        if (!dropped && rig.f->guard.operationRunning()) {
            // Set before the drop, so that a nested turn of the event loop cannot drop a second
            // time.
            dropped = true;
            drop(rig.w.get(), path);
        }
    });
    once.start();
    QTest::mouseClick(rig.get<QPushButton>(Ctl::read), Qt::LeftButton);
    // Stopped right after the click, so the drop can have happened only while the read was
    // running.
    once.stop();
    QTest::qWait(20);
    // Without this check the two "nothing happened" checks below would also pass when no drop took
    // place.
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(rig.log().contains(app::texts::busy));
    EXPECT_FALSE(rig.log().contains(QStringLiteral("loaded into Buffer")));
    EXPECT_TRUE(rig.dialogs.messagesAsked.empty());
}

} // namespace
} // namespace zelno::test
