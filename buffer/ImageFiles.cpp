// Loading and saving image files.
//
// A load reads at most the range's length and only from a regular file; a save goes
// through QSaveFile, so a failed save leaves an existing file as it was.
#include "app/Flasher.h"
#include "buffer/BufferFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>


namespace zelno {

namespace {

// Stands in for a path when the dialog gives back an empty name; open_Click and save_Click compare
// against it to see that no file was chosen.
const QString kFalse = QStringLiteral("false");
const QString &kReadError = app::texts::readError;
const QString &kSaveError = app::texts::saveError;

} // namespace

QString Flasher::askOpenFileName()
{
    FileDialogSpec spec;
    spec.title = QStringLiteral("Open File");
    spec.filter = QString::fromUtf8("Bin\u00e4r Datei (*.bin)|*.bin|all Files (*.*)|*.*|");
    spec.defaultSuffix = QStringLiteral("bin");
    spec.existingOnly = true;
    spec.save = false;
    const QString path = modalFileName(spec);
    return path.isEmpty() ? kFalse : path;
}

QString Flasher::askSaveFileName()
{
    FileDialogSpec spec;
    spec.title = QStringLiteral("Save File");
    spec.filter = QStringLiteral("Binary File (*.bin)|*.bin|all Files (*.*)|*.*|");
    spec.defaultSuffix = QStringLiteral("bin");
    spec.existingOnly = false;   // new names are accepted, no overwrite question
    spec.save = true;
    const QString path = modalFileName(spec);
    return path.isEmpty() ? kFalse : path;
}

void Flasher::open_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!captionText.isEmpty())
        setCaption(captionText);
    if (!takeRangeOrRefuse())
        return;   // no bank selected: no dialog
    openFileName = askOpenFileName();
    // The controls stay disabled from here on, so each way out below has to enable them again.
    set_controls_enabled(false);
    // Taken a second time so that the load goes to the bank selected when the dialog closes, which
    // need not be the one from before it.
    if (!takeRangeOrRefuse()) {
        set_controls_enabled(true);
        return;
    }
    // Locals from here on: the message boxes below let the window run other handlers.
    const QString path = openFileName;
    const int32_t start = selStart;
    const int32_t end = selEnd;
    const int32_t length = selLength;
    const int32_t index = selIndex;
    if (path == kFalse) {
        set_controls_enabled(true);
        return;
    }

    QFile file;
    qint64 fileLength = 0;   // 64-bit: files of 2 GiB and more compare correctly
    // Besides the open, this checks that the whole range lies inside flashBuf; the fill and the
    // copy further down rely on it.
    bool ok = buffer::openRegularFile(path, file, fileLength)
              && int64_t(start) + length <= int64_t(flashBuf.size());
    bool longer = false;
    if (ok) {
        // A shorter file only brings a warning. With 0x30000 bytes for a range of 0x40000, the
        // last 0x10000 bytes end up as 0xFF.
        if (fileLength < length) {
            modalMessage(QStringLiteral("Filesize will be fixed on Banksize!!!"),
                         QStringLiteral("Warning: Filesize is different than Banksize!") + CRLF,
                         MsgButtons::Ok);
        } else if (fileLength > length) {
            const QString question =
                QStringLiteral("'") + path + QStringLiteral("' with Filesize 0x") + hexN(fileLength, 6)
                + QStringLiteral(" don't fit into Buffer (Buffer max. = 0x") + hexAll(length)
                + QStringLiteral(")") + CRLF + QStringLiteral("Do you wish to load the lower 0x")
                + hexAll(length) + QStringLiteral(" bytes from file into the Buffer ?");
            // Any answer but Yes ends the load before the buffer or the filled marks have been
            // touched.
            if (modalMessage(QStringLiteral("Filesize Problem !!!"), question, MsgButtons::YesNo)
                != MsgAnswer::Yes) {
                file.close();
                const QString text = QStringLiteral("File '") + path
                                     + QStringLiteral("' doesn't fit into Buffer (Buffer max. = 0x")
                                     + hexAll(length) + QStringLiteral(")");
                crcText = app::texts::noCrc;
                report.closing(text, crcText);
                set_controls_enabled(true);
                showBankSelection();
                return;
            }
            // Makes the final report give the range's length as the size, since only that much of
            // the file was taken.
            longer = true;
        }
    }

    // Never more than the range holds; an empty file or a short read is an error.
    QByteArray data;
    // The read goes into a separate array and must deliver all n bytes, so a file that shrank
    // after the open fails here with the buffer still intact.
    if (ok) {
        const qint64 n = std::min<qint64>(fileLength, length);
        ok = n > 0 && buffer::readExactly(file, n, data);
    }
    file.close();
    if (!ok) {
        report.closing(kReadError);
        set_controls_enabled(true);
        // Without its marks the entry is refused by save_Click after a failed load.
        setBankFilled(index, false);
        showBankSelection();
        return;
    }

    // The whole range is filled first so that a file shorter than the range leaves no bytes of the
    // previous image behind it.
    std::fill_n(flashBuf.begin() + start, length, uint8_t(0xFF));
    std::copy_n(reinterpret_cast<const uint8_t *>(data.constData()), data.size(),
                flashBuf.begin() + start);
    data = QByteArray();

    buildCrcText();
    const QString crc = crcText;
    const QString range = QStringLiteral("     Buffer: 0x") + hexN(start, 6) + QStringLiteral(" to 0x")
                          + hexN(end, 6);
    // From here on the name report means this text and hides the member whose closing() is called
    // above.
    const QString report =
        longer ? QStringLiteral("File '") + path + QStringLiteral("' loaded into Buffer") + CRLF
                     + QStringLiteral("Filesize : 0x") + hexN(length, 6) + range
               : CRLF + QStringLiteral("File '") + path + QStringLiteral("' loaded into Buffer") + CRLF
                     + QStringLiteral("Filesize : 0x") + hexN(fileLength, 6) + range;
    logText = report;
    DoText(report + CRLF + CRLF, report, QStringLiteral("File in Buffer: ") + path, crc);
    set_controls_enabled(true);
    // The marks are set only once the new bytes are in flashBuf, because they are what allows a
    // later save.
    setBankFilled(index, true);
    showBankSelection();
}

void Flasher::save_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!takeRangeOrRefuse())
        return;
    if (!isBankFilled(selIndex)) {
        report.closing(app::texts::saveEmpty);
        return;
    }
    // Copied before the dialog opens: the range written is the one that passed the filled check,
    // whatever happens to the sel fields meanwhile.
    const int32_t start = selStart;
    const int32_t end = selEnd;
    const int32_t length = selLength;
    saveFileName = askSaveFileName();
    const QString path = saveFileName;
    // The order matters: a cancelled dialog or a range beyond flashBuf stops the chain before the
    // data pointer is formed and the file is written. All three cases end in the same message.
    if (path == kFalse || int64_t(start) + length > int64_t(flashBuf.size())
        || !buffer::writeFileSafely(path, reinterpret_cast<const char *>(flashBuf.data() + start), length)) {
        report.closing(kSaveError);
        return;
    }
    const QString report = QStringLiteral("Buffer (0x") + hexN(start, 6) + QStringLiteral(" to 0x")
                           + hexN(end, 6) + QStringLiteral(") written to '") + path + QStringLiteral("'")
                           + CRLF + QStringLiteral("Filesize : 0x") + hexN(length, 6)
                           + QStringLiteral(" Bytes") + CRLF + CRLF;
    QString fileLine;
    // The saved path becomes the name of the buffer's file only when none is recorded; otherwise
    // openFileName stays and fileLine remains empty.
    if (openFileName.isEmpty()) {
        openFileName = path;
        fileLine = QStringLiteral("File '") + openFileName + QStringLiteral("' in Buffer") + CRLF;
    }
    logText = report;
    DoText(report + CRLF + CRLF, report, fileLine, QString());
}

} // namespace zelno
