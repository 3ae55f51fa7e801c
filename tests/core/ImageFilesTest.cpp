// Loading image files into the selected range and saving the range, against real files.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <functional>
#include <numeric>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace zelno;
using namespace zelno::test;

namespace {

// Report texts are compared character by character with the log and the status line, so spacing
// and punctuation here are part of what is tested.
const QString kReadError = QStringLiteral("Error reading selected File");
const QString kSaveError = QStringLiteral("Error saving File");
// Expected when the chosen range is not marked filled, which includes a range that is filled only
// in part: entry 0 is refused while just Block 2 has been loaded.
const QString kNotFilled = QStringLiteral(
    "Buffer is empty or full filled, first open a file to program, or read back data from Zelno Board");
// Unlike the two error texts this one carries its own line end. It is counted as a substring of
// the log, one hit for each refused click.
const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");
// Differs from the 0xFF padding and from the zeros of a sparse file, so bytes that were left alone
// can be told from both.
constexpr uint8_t kOld = 0x5A;   // what the buffer held before the load

// The values repeat every 251 bytes, which does not divide the block sizes, so data that lands one
// block off shows up: offset 0x40000 holds 100, not 0. Different seeds below 251 give different
// bytes at the same offset; with seed 9 the data starts at 9, and offset 250 holds 259 & 0xFF = 3.
// A length of 0 gives an empty array.
QByteArray pattern(qint64 n, int seed = 0)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        b.data()[i] = char((i % 251 + seed) & 0xFF);
    return b;
}

// Adds the bytes as unsigned values. Where char is signed, 0xC3 would otherwise count as -61 and
// the sum would come out too small.
int64_t sumOf(const QByteArray &b)
{
    // The type of the start value is the type accumulate adds in, so it has to be the 64-bit zero.
    return std::accumulate(b.begin(), b.end(), int64_t(0),
                           [](int64_t s, char c) { return s + uint8_t(c); });
}

// Both lines are expected to show the same sum. For a file shorter than the range the caller must
// therefore add the padding, since it counts in the File line too.
QString crcLines(int64_t sum)
{
    const QString h = hexN(sum, 8);
    return QStringLiteral("Checksum: 0x") + h + QStringLiteral("  (File)\r\nChecksum: 0x") + h +
           QStringLiteral("  (Buffer)");
}

// A file that cannot be opened gives the same empty result as an empty one, so a comparison proves
// something only against contents that are not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A started flasher (board found, controls enabled) whose buffer holds kOld everywhere.
struct FileRig : Rig {
    // The fill comes after the start-up, so nothing the start-up does to the buffer can show in a
    // test. It writes the bytes directly and marks no bank as filled; a test that needs the mark
    // sets it itself.
    FileRig()
    {
        startUp();
        std::fill(f->flashBuf.begin(), f->flashBuf.end(), kOld);
    }
    QString path(const QString &name) const { return folder.path() + QLatin1Char('/') + name; }
    // Returns a copy of the bytes, so it stays as it was when the buffer changes later. The bounds
    // are not checked: from + length must stay inside the buffer.
    QByteArray buf(int32_t from, int32_t length) const
    {
        return QByteArray(reinterpret_cast<const char *>(f->flashBuf.data()) + from, length);
    }
    // The end address is included, as in the reports: 0x40000 to 0x7FFFF covers 0x40000 bytes.
    // Hence the + 1, because all_of wants the position after the last byte.
    bool bufIs(int32_t from, int32_t to, uint8_t value) const
    {
        return std::all_of(f->flashBuf.begin() + from, f->flashBuf.begin() + to + 1,
                           [value](uint8_t b) { return b == value; });
    }
    // Chooses the entry and clicks Open or Save; the dialog answers `file` (empty = cancelled).
    qsizetype load(int bank, const QString &file) { return withFile(bank, file, &Flasher::open_Click); }
    qsizetype save(int bank, const QString &file) { return withFile(bank, file, &Flasher::save_Click); }
    // Runs one click from bank choice to end and returns where the log stood before it, for use
    // with logSince. An empty name queues nothing, which is how a cancelled dialog is played. If
    // the click is refused before its dialog, the queued name stays behind and the caller has to
    // clear fileNames before the next dialog.
    qsizetype withFile(int bank, const QString &file, void (Flasher::*click)())
    {
        selectBank(bank);
        if (!file.isEmpty())
            ui.fileNames.push_back(file);
        // Taken after the bank is chosen, so that whatever the selection may log does not count as
        // output of the click.
        const qsizetype mark = log().size();
        (f.get()->*click)();
        return mark;
    }
    // Samples three of the controls an operation switches off. TimerSwitch is among them, so a
    // test using this also sees that it came back.
    bool controlsOn() const
    {
        return f->ctl.enabled(Ctl::program) && f->ctl.enabled(Ctl::clBuffer) &&
               f->ctl.enabled(Ctl::TimerSwitch);
    }
};

// The leading line break is expected when the file is as long as the range or shorter, and is
// missing when the user agreed to load part of a longer one. The size is the number of bytes taken
// from the file, without padding: 030000 for a short file in the range 000000 to 03FFFF.
QString loadReport(bool leadingLine, const QString &path, const char *size, const char *from, const char *to)
{
    return (leadingLine ? QStringLiteral("\r\n") : QString()) + QStringLiteral("File '") + QDir::toNativeSeparators(path) +
           QStringLiteral("' loaded into Buffer\r\nFilesize : 0x") + QLatin1String(size) +
           QStringLiteral("     Buffer: 0x") + QLatin1String(from) + QStringLiteral(" to 0x") +
           QLatin1String(to);
}

// Here the size comes last, while loadReport takes it before the addresses; all are plain strings,
// so the compiler does not notice a swap. The report ends in two line breaks of its own, and the
// log adds two more, which the tests append.
QString saveReport(const QString &path, const char *from, const char *to, const char *size)
{
    return QStringLiteral("Buffer (0x") + QLatin1String(from) + QStringLiteral(" to 0x") + QLatin1String(to) +
           QStringLiteral(") written to '") + QDir::toNativeSeparators(path) + QStringLiteral("'\r\nFilesize : 0x") + QLatin1String(size) +
           QStringLiteral(" Bytes\r\n\r\n");
}

// Hidden and system entries are listed as well, so a forgotten temporary file with a dot name
// shows up, and so does a FIFO, which Qt counts as a system entry on Unix.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

#ifndef _WIN32
// Files of this process may not grow past `bytes` while it lives: a write beyond fails
// part way, as on a full disk, also for root.
struct FileSizeLimit {
    // Changes the limit and the signal handling of the whole process, so an object of this type
    // should live just around the one save it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
            return;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write returns an error instead, and the code under test can report
        // it.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        small.rlim_cur = bytes;
        set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Put back after the limit is lifted, so no write in between can meet the small limit with
        // the signal active.
        std::signal(SIGXFSZ, oldHandler);
    }
    // A copy would lift the limit when it is destroyed, while the first object is still meant to
    // hold it.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    struct rlimit saved {};
    void (*oldHandler)(int) = SIG_DFL;
    // True only once the small limit is in force. Tests assert it first, because without the limit
    // the save would simply succeed.
    bool set = false;
};
#endif

} // namespace

// ---- open ----

TEST(OpenFile, DialogSettings)
{
    FileRig r;
    // Cancelling is enough here, as the rig records the dialog's settings whatever the answer is.
    r.load(0, QString());
    ASSERT_EQ(r.ui.dialogs.size(), 1u);
    const FileDialogSpec &d = r.ui.dialogs[0];
    EXPECT_EQ(d.title, QStringLiteral("Open File"));
    // The two escapes are the UTF-8 bytes of the a-umlaut. The letter r after them is no hex
    // digit, so the second escape ends where it should.
    EXPECT_EQ(d.filter, QString::fromUtf8("Bin\xC3\xA4r Datei (*.bin)|*.bin|all Files (*.*)|*.*|"));
    EXPECT_EQ(d.defaultSuffix, QStringLiteral("bin"));
    EXPECT_TRUE(d.existingOnly);
    EXPECT_FALSE(d.save);
}

// The plain case without a box. The neighbours on both sides are checked for kOld, so a write that
// starts too low or runs past 0x7FFFF is noticed.
TEST(OpenFile, ExactSizeIntoBlock2)
{
    FileRig r;
    const QByteArray data = pattern(0x40000);
    const QString p = r.writeFile(QStringLiteral("b2.bin"), data);
    const qsizetype mark = r.load(4, p);
    EXPECT_TRUE(r.ui.messages.empty());
    const QString report = loadReport(true, p, "040000", "040000", "07FFFF");
    EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), report);
    EXPECT_EQ(r.fileLine(), QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(p));
    EXPECT_EQ(r.crcLine(), crcLines(sumOf(data)));
    EXPECT_EQ(r.f->openFileName, QDir::toNativeSeparators(p));
    EXPECT_EQ(r.buf(0x40000, 0x40000), data);
    EXPECT_TRUE(r.bufIs(0, 0x3FFFF, kOld));
    EXPECT_TRUE(r.bufIs(0x80000, 0xFFFFF, kOld));
    // The array counts the four blocks from 0, while the bank list has them at entries 3 to 6:
    // entry 4 is index 1.
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, true, false, false}));
    // The colour that goes with a filled block. After a failed load the same control is expected
    // to show 0x0000FF.
    EXPECT_EQ(r.f->ctl.value(Ctl::tb_b2).color, 0x000080u);
    EXPECT_EQ(r.f->ctl.text(Ctl::tb_b2), QStringLiteral("2"));
    EXPECT_TRUE(r.controlsOn());
}

// The 0x30000 bytes of the file go to the start of Block 1 and the remaining 0x10000 bytes become
// 0xFF. The box has just an Ok button, so the load goes on after it.
TEST(OpenFile, ShorterFileIsPaddedAfterTheWarning)
{
    FileRig r;
    const QByteArray data = pattern(0x30000, 3);
    const QString p = r.writeFile(QStringLiteral("short.bin"), data);
    const qsizetype mark = r.load(3, p);
    ASSERT_EQ(r.ui.messages.size(), 1u);
    EXPECT_EQ(r.ui.messages[0].title, QStringLiteral("Filesize will be fixed on Banksize!!!"));
    EXPECT_EQ(r.ui.messages[0].text, QStringLiteral("Warning: Filesize is different than Banksize!\r\n"));
    EXPECT_EQ(r.ui.messages[0].buttons, MsgButtons::Ok);
    const QString report = loadReport(true, p, "030000", "000000", "03FFFF");
    EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), report);
    EXPECT_EQ(r.buf(0, 0x30000), data);
    EXPECT_TRUE(r.bufIs(0x30000, 0x3FFFF, 0xFF));
    EXPECT_TRUE(r.bufIs(0x40000, 0xFFFFF, kOld));
    // The padding adds 0x10000 * 0xFF = 0xFF0000 to the sum of the file's own bytes.
    EXPECT_EQ(r.crcLine(), crcLines(sumOf(data) + 0x10000 * 0xFF));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(3));
}

// The shortest file there is: its one byte, and the rest of the range padded.
TEST(OpenFile, AOneByteFileIsLoaded)
{
    FileRig r;
    const QString p = r.writeFile(QStringLiteral("one.bin"), QByteArray("\xC3", 1));
    const qsizetype mark = r.load(4, p);
    ASSERT_EQ(r.ui.messages.size(), 1u) << "the size warning";
    const QString report = loadReport(true, p, "000001", "040000", "07FFFF");
    EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.f->flashBuf[0x40000], 0xC3);
    EXPECT_TRUE(r.bufIs(0x40001, 0x7FFFF, 0xFF));
    EXPECT_TRUE(r.bufIs(0x80000, 0xFFFFF, kOld));
    // One byte from the file and 0x40000 - 1 bytes of padding: 0xC3 + 0x3FBFF01 = 0x3FBFFC4.
    EXPECT_EQ(r.crcLine(), crcLines(0xC3 + 0x3FFFF * 0xFF));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(4));
}

// What is loaded is the start of the file, not the part at the bank's own address: file bytes 0 to
// 0x3FFFF end up at 0x80000 to 0xBFFFF, although the file is long enough to have bytes there.
TEST(OpenFile, LongerFileAnsweredYesLoadsTheLowerPart)
{
    FileRig r;
    const QByteArray data = pattern(0x100000, 9);
    const QString p = r.writeFile(QStringLiteral("whole.bin"), data);
    // Queued before the load, because the box is answered inside the click.
    r.ui.answers.push_back(MsgAnswer::Yes);
    const qsizetype mark = r.load(5, p);
    ASSERT_EQ(r.ui.messages.size(), 1u);
    EXPECT_EQ(r.ui.messages[0].title, QStringLiteral("Filesize Problem !!!"));
    EXPECT_EQ(r.ui.messages[0].text,
              QStringLiteral("'") + QDir::toNativeSeparators(p) +
                  QStringLiteral("' with Filesize 0x100000 don't fit into Buffer (Buffer max. = 0x40000)\r\n"
                                 "Do you wish to load the lower 0x40000 bytes from file into the Buffer ?"));
    EXPECT_EQ(r.ui.messages[0].buttons, MsgButtons::YesNo);
    const QString report = loadReport(false, p, "040000", "080000", "0BFFFF");
    EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), report);
    EXPECT_EQ(r.fileLine(), QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(p));
    EXPECT_EQ(r.buf(0x80000, 0x40000), data.left(0x40000));
    EXPECT_TRUE(r.bufIs(0, 0x7FFFF, kOld));
    EXPECT_TRUE(r.bufIs(0xC0000, 0xFFFFF, kOld));
    EXPECT_EQ(r.crcLine(), crcLines(sumOf(data.left(0x40000))));
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, false, true, false}));
}

// Saying No is not a read error: the buffer and the filled mark stay, while the file line and the
// checksum line are replaced by texts saying that nothing was loaded.
TEST(OpenFile, LongerFileAnsweredNoLoadsNothing)
{
    FileRig r;
    // Marked beforehand so that the check at the end can tell a mark that was kept from one that
    // was never there.
    r.f->bufferView.setBankFilled(5, true);
    const QString p = r.writeFile(QStringLiteral("whole.bin"), pattern(0x100000));
    r.ui.answers.push_back(MsgAnswer::No);
    const qsizetype mark = r.load(5, p);
    ASSERT_EQ(r.ui.messages.size(), 1u);
    const QString text = QStringLiteral("File '") + QDir::toNativeSeparators(p) + QStringLiteral("' doesn't fit into Buffer (Buffer max. = 0x40000)");
    EXPECT_EQ(r.logSince(mark), text + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), text);
    EXPECT_EQ(r.fileLine(), QStringLiteral("no File loaded"));
    EXPECT_EQ(r.crcLine(), QStringLiteral("Checksum calculation not possible"));
    EXPECT_TRUE(r.bufIs(0, 0xFFFFF, kOld));
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(r.f->ctl.value(Ctl::tb_b3).color, 0x000080u);
    EXPECT_TRUE(r.controlsOn());
}

// Lengths past 32 bits compare as they are; the texts show the low six digits. The file
// is sparse and only the range's length is read from it.
TEST(OpenFile, HugeSparseFiles)
{
    // The sizes are picked for what a 32-bit variable would make of them: 0x80000000 turns
    // negative when signed, and 0x100000100 shrinks to 0x100, which would look like a short file
    // and bring the padding warning instead of the question.
    struct Case { qint64 size; const char *shown; };
    const Case cases[] = {{0x80000000LL, "000000"}, {0x100000100LL, "000100"}, {0x140000000LL, "000000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        FileRig r;
        const QString p = r.path(QStringLiteral("huge.bin"));
        {
            // The inner block closes the file before it is loaded. Setting the size without
            // writing leaves a hole that reads as zeros, so on file systems with sparse files it
            // takes hardly any disk space.
            QFile file(p);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(c.size));
        }
        const qsizetype mark = r.load(0, p);
        // No answer is queued, yet the lower part is expected to load, so this relies on the rig's
        // own default answer to a YesNo box.
        ASSERT_EQ(r.ui.messages.size(), 1u);
        EXPECT_EQ(r.ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_TRUE(r.ui.messages[0].text.startsWith(QStringLiteral("'") + QDir::toNativeSeparators(p) + QStringLiteral("' with Filesize 0x") +
                                                     QLatin1String(c.shown) + QStringLiteral(" don't fit")))
            << r.ui.messages[0].text.toStdString();
        const QString report = loadReport(false, p, "100000", "000000", "0FFFFF");
        EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
        // Zeros from the file differ from both kOld and the padding value, which proves that the
        // whole range was really read.
        EXPECT_TRUE(r.bufIs(0, 0xFFFFF, 0x00));
        EXPECT_EQ(r.crcLine(), crcLines(0));
    }
}

// Whatever cannot be read as a file of bytes: the error report, the buffer as it was,
// the selection marked empty, and nothing waits (a FIFO is never opened).
TEST(OpenFile, UnreadableChoices)
{
    // The path is made by a function because it needs the folder of the rig that is created for
    // that case. Boxes is the number of message boxes expected before the error report; the empty
    // file is the one case that gets one.
    struct Case { const char *name; std::function<QString(FileRig &)> make; size_t boxes; };
    const Case cases[] = {
        {"empty file", [](FileRig &r) { return r.writeFile(QStringLiteral("empty.bin"), QByteArray()); }, 1},
        {"missing", [](FileRig &r) { return r.path(QStringLiteral("missing.bin")); }, 0},
        {"folder",
         [](FileRig &r) {
             QDir(r.folder.path()).mkdir(QStringLiteral("sub.bin"));
             return r.path(QStringLiteral("sub.bin"));
         },
         0},
#ifndef _WIN32
        {"fifo",
         [](FileRig &r) {
             // Opening a FIFO for reading normally blocks until somebody opens it for writing.
             // Nobody does here, so code that opens it would hang the test instead of failing it.
             const QString p = r.path(QStringLiteral("pipe.bin"));
             ::mkfifo(QFile::encodeName(p).constData(), 0600);
             return p;
         },
         0},
        {"link to a fifo",
         [](FileRig &r) {
             const QString p = r.path(QStringLiteral("pipe2"));
             ::mkfifo(QFile::encodeName(p).constData(), 0600);
             // The name itself belongs to a link, so what it points to has to be looked at before
             // opening.
             QFile::link(p, r.path(QStringLiteral("link.bin")));
             return r.path(QStringLiteral("link.bin"));
         },
         0},
        {"device", [](FileRig &) { return QStringLiteral("/dev/zero"); }, 0},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig r;
        // Marked as filled first, since a failed read is expected to clear the mark even though
        // the bytes stay as they were.
        r.f->bufferView.setBankFilled(4, true);
        const QString p = c.make(r);
        const QString file = r.fileLine(), crc = r.crcLine();
        const qsizetype mark = r.load(4, p);
        EXPECT_EQ(r.ui.messages.size(), c.boxes);
        EXPECT_EQ(r.logSince(mark), kReadError + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), kReadError);
        EXPECT_EQ(r.fileLine(), file);
        EXPECT_EQ(r.crcLine(), crc);
        // The chosen name is already stored when the read fails, although the file line still
        // shows the old text.
        EXPECT_EQ(r.f->openFileName, QDir::toNativeSeparators(p));
        EXPECT_TRUE(r.bufIs(0, 0xFFFFF, kOld));
        EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, false, false, false}));
        EXPECT_EQ(r.f->ctl.value(Ctl::tb_b2).color, 0x0000FFu);
        EXPECT_TRUE(r.controlsOn());
    }
}

TEST(OpenFile, CancelledDialogChangesNoText)
{
    FileRig r;
    // Fills all four blocks, so a cancelled load into entry 4 that cleared its mark would make
    // entry 0 count as not filled.
    r.f->bufferView.setBankFilled(0, true);
    const QString log = r.log(), status = r.status(), file = r.fileLine(), crc = r.crcLine();
    r.load(4, QString());
    // A cancelled dialog leaves the word "false" as the name, not an empty string. A later save
    // depends on that difference, see AfterACancelledOpenTheFileLineStays.
    EXPECT_EQ(r.f->openFileName, QStringLiteral("false"));
    EXPECT_EQ(r.log(), log);
    EXPECT_EQ(r.status(), status);
    EXPECT_EQ(r.fileLine(), file);
    EXPECT_EQ(r.crcLine(), crc);
    EXPECT_TRUE(r.ui.messages.empty());
    EXPECT_TRUE(r.bufIs(0, 0xFFFFF, kOld));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(0));
    EXPECT_TRUE(r.controlsOn());
}

// The caption is set again first; the controls go off once the dialog has closed and stay
// off while a box is up, whatever the outcome.
TEST(OpenFile, CaptionAndControlsAroundTheBoxes)
{
    // A snapshot taken whenever the program control changes: how many dialogs and boxes had been
    // shown by then, and whether the control was on.
    struct Step { size_t dialogs, boxes; bool on; };
    struct Case { const char *what; qint64 size; bool cancel; MsgAnswer answer; };
    const Case cases[] = {{"shorter", 0x100, false, MsgAnswer::Ok},
                          {"longer, yes", 0x50000, false, MsgAnswer::Yes},
                          {"longer, no", 0x50000, false, MsgAnswer::No},
                          {"empty", 0, false, MsgAnswer::Ok},
                          {"cancelled", 0x100, true, MsgAnswer::Ok}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileRig r;
        r.f->captionText = QStringLiteral("Zelno caption");
        // A different caption is put in place first; without it the check after the load would
        // pass even if nobody set the caption again.
        r.f->ctl.setText(Ctl::Form1, QStringLiteral("something else"));
        const QString p = r.writeFile(QStringLiteral("f.bin"), pattern(c.size));
        r.ui.answers.push_back(c.answer);
        std::vector<Step> steps;
        // Installed after the rig has started up, so the changes made by the start-up are not
        // recorded.
        r.f->ctl.onChange = [&](Ctl name) {
            if (name == Ctl::program)
                steps.push_back({r.ui.dialogs.size(), r.ui.messages.size(), r.f->ctl.enabled(name)});
        };
        r.load(4, c.cancel ? QString() : p);
        // The hook writes to steps, which is declared after the rig and so is destroyed before it.
        // Taking the hook out keeps a late change from reaching a dead vector.
        r.f->ctl.onChange = nullptr;
        EXPECT_EQ(r.f->ctl.text(Ctl::Form1), QStringLiteral("Zelno caption"));
        const size_t boxes = c.cancel ? 0 : 1;
        ASSERT_EQ(r.ui.messages.size(), boxes);
        // Exactly one change to off and one to on. A control that flickers on between the dialog
        // and a box would add further entries.
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].dialogs, 1u);   // off after the dialog, before any box
        EXPECT_EQ(steps[0].boxes, 0u);
        EXPECT_FALSE(steps[0].on);
        EXPECT_EQ(steps[1].boxes, boxes);  // on again only at the end
        EXPECT_TRUE(steps[1].on);
    }
}

// Entries 4 and 6 are loaded one after the other; bytes and marks of the first must survive the
// second. Entry 0 still counts as not filled, because it spans all four blocks and two of them are
// empty.
TEST(OpenFile, SecondFileKeepsTheFirstBlock)
{
    FileRig r;
    const QByteArray a = pattern(0x40000, 1), b = pattern(0x40000, 2);
    r.load(4, r.writeFile(QStringLiteral("a.bin"), a));
    r.load(6, r.writeFile(QStringLiteral("b.bin"), b));
    EXPECT_EQ(r.buf(0x40000, 0x40000), a);
    EXPECT_EQ(r.buf(0xC0000, 0x40000), b);
    EXPECT_EQ(r.f->bankFilled, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(4));
    EXPECT_TRUE(r.f->bufferView.isBankFilled(6));
    EXPECT_FALSE(r.f->bufferView.isBankFilled(0));
}

// No valid list entry: refused with a line saying so, before any dialog.
TEST(OpenFile, OpenAndSaveWithoutAnEntry)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);
    const QString noBank = QStringLiteral("No bank selected: choose a bank in the list first");
    // The list has entries 0 to 6, so 7 is the first index past its end, and -1 means that nothing
    // is selected.
    for (int32_t bad : {7, -1}) {
        r.f->ctl.setIndex(Ctl::ComboBank, bad);
        // A valid file of the right size is waiting, so if a dialog did open, the load would go
        // through and change the buffer.
        r.ui.fileNames.push_back(r.writeFile(QStringLiteral("a.bin"), pattern(0x40000)));
        qsizetype mark = r.log().size();
        r.f->open_Click();
        EXPECT_EQ(r.logSince(mark), noBank + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), noBank);
        mark = r.log().size();
        r.f->save_Click();
        EXPECT_EQ(r.logSince(mark), noBank + QStringLiteral("\r\n\r\n"));
        EXPECT_TRUE(r.ui.dialogs.empty());
        EXPECT_TRUE(r.bufIs(0, 0xFFFFF, kOld));
        EXPECT_TRUE(r.controlsOn());
        r.ui.fileNames.clear();
    }
}

// ---- save ----

TEST(SaveFile, RefusedRightAfterStartUp)
{
    // The buffer holds bytes, but no bank is marked as filled, and it is the mark that decides.
    // The refusal comes before the dialog.
    FileRig r;
    const qsizetype mark = r.log().size();
    r.f->save_Click();
    EXPECT_EQ(r.logSince(mark), kNotFilled + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), kNotFilled);
    EXPECT_TRUE(r.ui.dialogs.empty());
}

TEST(SaveFile, Block2AfterLoadingIt)
{
    FileRig r;
    const QByteArray data = pattern(0x40000, 5);
    const QString in = r.writeFile(QStringLiteral("in.bin"), data);
    r.load(4, in);
    const size_t dialogs = r.ui.dialogs.size();
    const QString crc = r.crcLine();

    // Entry 0 covers the whole buffer while only Block 2 is filled, so the save is refused and its
    // file name is not used up.
    qsizetype mark = r.save(0, r.path(QStringLiteral("never.bin")));
    EXPECT_EQ(r.logSince(mark), kNotFilled + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.ui.dialogs.size(), dialogs);
    // Drops the name the refused save left in the queue; otherwise it would still be waiting when
    // the next dialog opens.
    r.ui.fileNames.clear();

    const QString out = r.path(QStringLiteral("out.bin"));
    mark = r.save(4, out);
    ASSERT_EQ(r.ui.dialogs.size(), dialogs + 1);
    const FileDialogSpec &d = r.ui.dialogs.back();
    EXPECT_EQ(d.title, QStringLiteral("Save File"));
    EXPECT_EQ(d.filter, QStringLiteral("Binary File (*.bin)|*.bin|all Files (*.*)|*.*|"));
    EXPECT_EQ(d.defaultSuffix, QStringLiteral("bin"));
    EXPECT_TRUE(d.save);
    EXPECT_FALSE(d.existingOnly);

    const QString report = saveReport(out, "040000", "07FFFF", "040000");
    EXPECT_EQ(r.logSince(mark), report + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), report);
    EXPECT_EQ(readAll(out), data);
    EXPECT_EQ(r.f->saveFileName, QDir::toNativeSeparators(out));
    // Saving under another name does not rename what is in the buffer: the line keeps naming the
    // file that was opened.
    EXPECT_EQ(r.fileLine(), QStringLiteral("File in Buffer: ") + QDir::toNativeSeparators(in));   // a file was opened
    EXPECT_EQ(r.crcLine(), crc);
    EXPECT_FALSE(QFileInfo::exists(r.path(QStringLiteral("never.bin"))));
}

TEST(SaveFile, ReportedRanges)
{
    struct Case { int bank; const char *from, *to, *size; int32_t start, length; };
    const Case cases[] = {{5, "080000", "0BFFFF", "040000", 0x80000, 0x40000},
                          {0, "000000", "0FFFFF", "100000", 0, 0x100000},
                          {2, "080000", "0FFFFF", "080000", 0x80000, 0x80000}};
    FileRig r;
    for (int32_t a = 0; a < 0x100000; ++a)
        r.f->flashBuf[a] = uint8_t(a * 13 >> 8);
    // Marking entry 0 marks all four blocks, so the smaller ranges of entries 5 and 2 can be saved
    // without a mark of their own.
    r.f->bufferView.setBankFilled(0, true);
    for (const Case &c : cases) {
        const QString out = r.path(QStringLiteral("bank%1.bin").arg(c.bank));
        const qsizetype mark = r.save(c.bank, out);
        EXPECT_EQ(r.logSince(mark), saveReport(out, c.from, c.to, c.size) + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(readAll(out), r.buf(c.start, c.length));
    }
}

TEST(SaveFile, OverwritingALargerFile)
{
    FileRig r;
    r.f->bufferView.setBankFilled(4, true);
    // The old file has 0x200000 bytes and the new contents 0x40000. Writing over the start without
    // cutting the file would leave the old tail and the old size.
    const QString out = r.writeFile(QStringLiteral("big.bin"), QByteArray(0x200000, '\x11'));
    r.save(4, out);
    EXPECT_EQ(QFileInfo(out).size(), 0x40000);
    EXPECT_EQ(readAll(out), r.buf(0x40000, 0x40000));
}

// Unlike a cancelled open, which leaves the log alone, a cancelled save is reported with the same
// text as a failed one.
TEST(SaveFile, CancelledDialog)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);
    const QStringList before = folderEntries(r.folder.path());
    const QString file = r.fileLine();
    const qsizetype mark = r.save(0, QString());
    EXPECT_EQ(r.logSince(mark), kSaveError + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), kSaveError);
    EXPECT_EQ(r.f->saveFileName, QStringLiteral("false"));
    EXPECT_EQ(r.fileLine(), file);
    EXPECT_EQ(folderEntries(r.folder.path()), before);
}

// A save that cannot be completed leaves what was there and no partial file. Runs as
// root too: the failures come from the path or from a file size limit, not from rights.
TEST(SaveFile, FailedWritesLeaveTheOldFile)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);
    const QByteArray old("old contents");
    // Serves twice: as a file that must stay as it is, and as the impossible parent folder of the
    // first path tried.
    const QString plain = r.writeFile(QStringLiteral("plain"), old);
    const QString target = r.writeFile(QStringLiteral("target.bin"), old);
#ifndef _WIN32
    const QString fifo = r.path(QStringLiteral("pipe.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    QDir(r.folder.path()).mkdir(QStringLiteral("sub.bin"));
    // Listed after all the fixtures exist, so any difference later comes from a save: a partial
    // file, a temporary file or a replaced entry.
    const QStringList before = folderEntries(r.folder.path());

    auto expectError = [&](const QString &path) {
        SCOPED_TRACE(path.toStdString());
        const qsizetype mark = r.save(4, path);
        EXPECT_EQ(r.logSince(mark), kSaveError + QStringLiteral("\r\n\r\n"));
        EXPECT_EQ(r.status(), kSaveError);
        EXPECT_EQ(folderEntries(r.folder.path()), before);
        EXPECT_EQ(readAll(plain), old);
        EXPECT_EQ(readAll(target), old);
    };
    expectError(plain + QStringLiteral("/out.bin"));   // parent is a file
    expectError(r.path(QStringLiteral("sub.bin")));   // a folder
#ifndef _WIN32
    // Opening a FIFO for writing can block as well, and renaming a finished temporary file over it
    // would turn it into a regular file. The check after this call looks for the second case.
    expectError(fifo);                                // never replaced, never waited on
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    // The write itself fails part way: the old file stays as it was.
    {
        // The save needs 0x40000 bytes and may write 0x1000, so it starts normally and fails on
        // the way. The limit ends with this block.
        const FileSizeLimit limit(0x1000);
        ASSERT_TRUE(limit.set);
        expectError(target);
    }
#endif
}

#ifndef _WIN32
// An existing, writable file in a folder the user may not write to: no temporary file can
// be made beside it, so the save writes the file in place. Root may write anywhere, so
// as root the save runs in a child process that has become "nobody".
TEST(SaveFile, WritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);
    const QString dir = r.path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(dir));
    const QString target = dir + QStringLiteral("/image.bin");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    // The permission bits do not stop root, so with root rights the read-only folder would prove
    // nothing in this process.
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        // The child no longer owns this folder, and needs the execute bit for others to get
        // through it to the file.
        ASSERT_EQ(::chmod(QFile::encodeName(r.folder.path()).constData(), 0711), 0);
        // With mode 0644 only the owner may write, so the file has to belong to the user the child
        // becomes.
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    // Without write permission on the folder no entry can be added, renamed or removed, while the
    // file inside it can still be opened for writing.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);

    // Gives a plain result instead of using an expectation, because a failure recorded in the
    // child process would not reach the parent. Only the exit code does.
    auto saveIt = [&] {
        const qsizetype mark = r.save(4, target);
        return r.logSince(mark) == saveReport(target, "040000", "07FFFF", "040000") + QStringLiteral("\r\n\r\n");
    };
    if (root) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after setuid the process no longer has the right to change it.
            // Exit code 2 means the rights could not be dropped, 1 that the save or its report was
            // wrong. _exit skips the destructors and exit handlers, so the child does not clean up
            // what the parent still uses.
            const bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            ::_exit(!dropped ? 2 : saveIt() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(saveIt());
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // Also valid after a save in the child: the child worked on a copy of this process's memory,
    // so the buffer here is unchanged and equal to what was written.
    EXPECT_EQ(readAll(target), r.buf(0x40000, 0x40000));
    EXPECT_EQ(folderEntries(dir), QStringList{QStringLiteral("image.bin")});
}
#endif

// Save Log: the log's text as the model holds it; a write that fails on the way (the path,
// or a file that cannot grow) leaves the old file whole and says so in a message box with
// the path and the reason. The log itself gets no line.
TEST(SaveLog, WritesTheLogOrKeepsTheOldFileAndSaysWhy)
{
    FileRig r;
    // Makes the log longer than the 0x1000 bytes allowed in the short-write case, and adds a
    // character that takes two bytes in UTF-8.
    r.f->DoText(QString(0x2000, QLatin1Char('x')) + QString::fromUtf8(" Bin\u00e4r\r\n"), {}, {}, {});
    const QByteArray log = r.log().toUtf8();
    ASSERT_GT(log.size(), 0x1000);
    const QByteArray old("old log");
    const QString plain = r.writeFile(QStringLiteral("plain"), old);
    const QString target = r.writeFile(QStringLiteral("run.log"), old);
    QDir(r.folder.path()).mkdir(QStringLiteral("sub.log"));
    const QStringList before = folderEntries(r.folder.path());

    // Checks after each save, good or bad, that the log text is unchanged, so an error line
    // written to the log would be caught here.
    auto saveLog = [&](const QString &path) {
        r.ui.messages.clear();
        r.ui.fileNames.push_back(path);
        r.f->saveLog();
        EXPECT_EQ(r.log().toUtf8(), log);
    };
    auto expectError = [&](const QString &path, const QString &reasonHas) {
        SCOPED_TRACE(path.toStdString());
        saveLog(path);
        // ASSERT leaves just this lambda, not the whole test. It is needed because the lines below
        // read the first message.
        ASSERT_EQ(r.ui.messages.size(), 1u);
        EXPECT_EQ(r.ui.messages[0].title, QStringLiteral("Save Log"));
        EXPECT_EQ(r.ui.messages[0].buttons, MsgButtons::Ok);
        const QString head = QStringLiteral("Error saving Log\r\n") + QDir::toNativeSeparators(path) + QStringLiteral(": ");
        EXPECT_TRUE(r.ui.messages[0].text.startsWith(head)) << r.ui.messages[0].text.toStdString();
        // Makes sure some reason follows the path even where the caller does not expect a certain
        // wording.
        EXPECT_GT(r.ui.messages[0].text.size(), head.size());   // a reason follows
        EXPECT_TRUE(r.ui.messages[0].text.contains(reasonHas)) << r.ui.messages[0].text.toStdString();
        EXPECT_EQ(folderEntries(r.folder.path()), before);
        EXPECT_EQ(readAll(plain), old);
        EXPECT_EQ(readAll(target), old);
    };
    expectError(plain + QStringLiteral("/out.log"), QString());   // parent is a file
    expectError(r.path(QStringLiteral("sub.log")), QStringLiteral("not a regular file"));
#ifndef _WIN32
    {
        // Short write: the file may not grow past 4 KB.
        const FileSizeLimit limit(0x1000);
        ASSERT_TRUE(limit.set);
        // The message gives the total in UTF-8 bytes, which is more than the number of characters
        // in the log because of the umlaut.
        expectError(target, QStringLiteral("of %1 bytes").arg(log.size()));
    }
#endif

    // Cancelled: nothing asked, nothing written.
    r.ui.messages.clear();
    // No file name is queued, so the dialog counts as cancelled. In contrast to a cancelled save
    // of the buffer, this brings no error.
    r.f->saveLog();
    EXPECT_TRUE(r.ui.messages.empty());
    EXPECT_EQ(readAll(target), old);

    saveLog(target);
    EXPECT_TRUE(r.ui.messages.empty());
    EXPECT_EQ(readAll(target), log);
    // The target existed before, so the same list means that no temporary file was left beside it.
    EXPECT_EQ(folderEntries(r.folder.path()), before);
}

TEST(SaveFile, FileLineAfterTheFirstSave)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);   // as a board read leaves it
    // The precondition of the whole case: a save takes over the file name only while no file has
    // been named yet.
    ASSERT_TRUE(r.f->openFileName.isEmpty());
    const QString first = r.path(QStringLiteral("first.bin"));
    r.save(0, first);
    EXPECT_EQ(r.f->openFileName, QDir::toNativeSeparators(first));
    // The wording after a save differs from the one after a load, which reads "File in Buffer: "
    // and has no line end.
    EXPECT_EQ(r.fileLine(), QStringLiteral("File '") + QDir::toNativeSeparators(first) + QStringLiteral("' in Buffer\r\n"));
    r.save(0, r.path(QStringLiteral("second.bin")));
    // The second save finds a name already stored, so both the name and the line stay with the
    // first file.
    EXPECT_EQ(r.f->openFileName, QDir::toNativeSeparators(first));
    EXPECT_EQ(r.fileLine(), QStringLiteral("File '") + QDir::toNativeSeparators(first) + QStringLiteral("' in Buffer\r\n"));
    EXPECT_TRUE(QFileInfo::exists(r.path(QStringLiteral("second.bin"))));
}

// The word "false" left by the cancelled open is not empty, so the save treats the name as taken
// and leaves the line alone.
TEST(SaveFile, AfterACancelledOpenTheFileLineStays)
{
    FileRig r;
    r.f->bufferView.setBankFilled(0, true);
    r.load(0, QString());
    ASSERT_EQ(r.f->openFileName, QStringLiteral("false"));
    const QString file = r.fileLine();
    r.save(0, r.path(QStringLiteral("x.bin")));
    EXPECT_EQ(r.f->openFileName, QStringLiteral("false"));
    EXPECT_EQ(r.fileLine(), file);
}

// ---- while an operation runs ----

// Open, Save and clear clicked in the middle of a program or verify run are refused:
// no dialog, the buffer and the run's outcome stay as they were.
TEST(FilesDuringOperation, RefusedWhileProgramAndVerifyRun)
{
    FileRig r;
    const QByteArray data = pattern(0x40000, 7);
    r.load(4, r.writeFile(QStringLiteral("image.bin"), data));
    const QString other = r.writeFile(QStringLiteral("other.bin"), pattern(0x40000, 8));
    // Counted after the load, whose own dialog is thereby included; a refused click must not raise
    // it.
    const size_t dialogs = r.ui.dialogs.size();
    const QString file = r.fileLine();

    int clicks = 0;
    r.ui.onYield = [&] {
        // The counter is compared before it goes up, so the clicks come at the fourth yield, well
        // inside the run, and just once per run.
        if (clicks++ == 3) {
            // A usable file is waiting, so an open that was not refused would replace the buffer
            // contents and be noticed. As refused clicks do not take the name, it is cleared
            // afterwards.
            r.ui.fileNames.push_back(other);
            r.f->open_Click();
            r.f->save_Click();
            r.f->clBuffer_Click();
            r.ui.fileNames.clear();
        }
    };
    // Runs one operation with the clicks in the middle, checks that they changed nothing, and
    // returns the final status text for comparison.
    auto run = [&](const std::function<void()> &op) {
        clicks = 0;
        const qsizetype mark = r.log().size();
        op();
        // Shows that the run yielded often enough for the clicks to happen at all. An ASSERT would
        // not compile here, as the lambda returns a value.
        EXPECT_GT(clicks, 3);
        // One line each for open, save and clear.
        EXPECT_EQ(r.logSince(mark).count(kBusy), 3);
        EXPECT_EQ(r.ui.dialogs.size(), dialogs);
        EXPECT_EQ(r.buf(0x40000, 0x40000), data);
        EXPECT_TRUE(r.f->bufferView.isBankFilled(4));
        EXPECT_EQ(r.fileLine(), file);
        return r.status();
    };

    run([&] { r.f->program_Click(); });
    // Buffer and chip use the same addresses, so the block is expected at 0x40000 in the board's
    // memory too.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(r.board.memory().data()) + 0x40000, 0x40000), data);

    // The same verify once without and once with the clicks ends the same way.
    r.ui.onYield = nullptr;
    // Relies on the program run above: the chip already holds the image when this verify sets the
    // text to compare with.
    r.f->verify_Click();
    const QString clean = r.status();
    r.ui.onYield = [&] {
        if (clicks++ == 3) {
            r.ui.fileNames.push_back(other);
            r.f->open_Click();
            r.f->save_Click();
            r.f->clBuffer_Click();
            r.ui.fileNames.clear();
        }
    };
    // run resets the counter before it starts, so the clicks fall at the fourth yield of this
    // verify again.
    EXPECT_EQ(run([&] { r.f->verify_Click(); }), clean);
}
