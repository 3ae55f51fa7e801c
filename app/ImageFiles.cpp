// Loading and saving image files.
//
// A load reads at most the range's length and only from a regular file; a save goes
// through QSaveFile, so a failed save leaves an existing file as it was.
#include "app/Flasher.h"
#include "app/ImageTexts.h"
#include "buffer/BufferFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>


namespace zelno::inline app {

namespace {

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
    spec.extraFilters = app::texts::imageFilters;
    const QString path = modal.fileName(spec);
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
    spec.extraFilters = app::texts::imageFilters;
    spec.chosenFilter = &saveFilter_;
    saveFilter_.clear();
    const QString path = modal.fileName(spec);
    return path.isEmpty() ? kFalse : path;
}

void Flasher::open_Click()
{
    openFrom(std::nullopt);
}

void Flasher::openDropped(const QString &path)
{
    openFrom(path);
}

void Flasher::openFrom(const std::optional<QString> &dropped)
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!captionText.isEmpty())
        setCaption(captionText);
    if (!takeRangeOrRefuse())
        return;   // no bank selected: no dialog
    if (dropped)
        openFileName = dropped->isEmpty() ? kFalse : *dropped;
    else
        openFileName = askOpenFileName();
    openChosenFile();
}

void Flasher::openChosenFile()
{
    set_controls_enabled(false);
    if (!takeRangeOrRefuse()) {
        set_controls_enabled(true);
        return;
    }
    // Locals from here on: the message boxes below let the window run other handlers.
    OpenRun run{openFileName, selStart, selEnd, selLength, selIndex};
    if (run.path == kFalse) {
        set_controls_enabled(true);
        return;
    }
    buffer::ImageFormat format = buffer::ImageFormat::Bin;
    switch (askLoadAs(run, format)) {
    case LoadAs::Raw:
        break;
    case LoadAs::Text:
        loadTextImage(run, format);
        return;
    case LoadAs::Cancel:
        set_controls_enabled(true);
        return;
    }
    QFile file;
    bool ok = buffer::openRegularFile(run.path, file, run.fileLength) &&
              int64_t(run.start) + run.length <= int64_t(flashBuf.size());
    if (ok && !askAboutSize(run)) {
        file.close();
        refuseLongerFile(run);
        return;
    }
    // Never more than the range holds; an empty file or a short read is an error.
    QByteArray data;
    if (ok) {
        const qint64 n = std::min<qint64>(run.fileLength, run.length);
        ok = n > 0 && buffer::readExactly(file, n, data);
    }
    file.close();
    if (!ok) {
        loadFailed(run);
        return;
    }
    loadIntoBuffer(run, data);
}

void Flasher::loadFailed(const OpenRun &run)
{
    report.closing(kReadError);
    set_controls_enabled(true);
    bufferView.setBankFilled(run.index, false);
    bankSel.showBankSelection();
}

bool Flasher::askAboutSize(OpenRun &run)
{
    if (run.fileLength < run.length) {
        modal.message(QStringLiteral("Filesize will be fixed on Banksize!!!"),
                     QStringLiteral("Warning: Filesize is different than Banksize!") + CRLF, MsgButtons::Ok);
    } else if (run.fileLength > run.length) {
        const QString question =
            QStringLiteral("'") + run.path + QStringLiteral("' with Filesize 0x") + hexN(run.fileLength, 6) +
            QStringLiteral(" don't fit into Buffer (Buffer max. = 0x") + hexAll(run.length) + QStringLiteral(")") +
            CRLF + QStringLiteral("Do you wish to load the lower 0x") + hexAll(run.length) +
            QStringLiteral(" bytes from file into the Buffer ?");
        if (modal.message(QStringLiteral("Filesize Problem !!!"), question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        run.longer = true;
    }
    return true;
}

void Flasher::refuseLongerFile(const OpenRun &run)
{
    const QString text = QStringLiteral("File '") + run.path +
                         QStringLiteral("' doesn't fit into Buffer (Buffer max. = 0x") + hexAll(run.length) +
                         QStringLiteral(")");
    refuseLoad(text);
}

void Flasher::refuseLoad(const QString &text)
{
    // The buffer and its marks stay as they were.
    crcText = app::texts::noCrc;
    report.closing(text, crcText);
    set_controls_enabled(true);
    bankSel.showBankSelection();
}

void Flasher::loadIntoBuffer(const OpenRun &run, QByteArray &data)
{
    std::fill_n(flashBuf.begin() + run.start, run.length, uint8_t(0xFF));
    std::copy_n(reinterpret_cast<const uint8_t *>(data.constData()), data.size(), flashBuf.begin() + run.start);
    data = QByteArray();

    const QString range =
        QStringLiteral("     Buffer: 0x") + hexN(run.start, 6) + QStringLiteral(" to 0x") + hexN(run.end, 6);
    const QString done = QStringLiteral("File '") + run.path + QStringLiteral("' loaded into Buffer") + CRLF;
    const QString text = run.longer ? done + QStringLiteral("Filesize : 0x") + hexN(run.length, 6) + range
                                    : CRLF + done + QStringLiteral("Filesize : 0x") + hexN(run.fileLength, 6) + range;
    loaded(run, text);
}

void Flasher::loaded(const OpenRun &run, const QString &text)
{
    bufferView.buildCrcText();
    const QString crc = crcText;
    logText = text;
    report.DoText(text + CRLF + CRLF, text, QStringLiteral("File in Buffer: ") + run.path, crc);
    set_controls_enabled(true);
    bufferView.setBankFilled(run.index, true);
    bankSel.showBankSelection();
}

void Flasher::save_Click()
{
    OpScope op(*this);
    if (!op.ok)
        return;
    if (!takeFilledRange(app::texts::saveEmpty))
        return;
    const int32_t start = selStart;
    const int32_t end = selEnd;
    const int32_t length = selLength;
    saveFileName = askSaveFileName();
    const QString path = saveFileName;
    const buffer::ImageFormat format = saveFormat(path, saveFilter_);
    qint64 fileSize = length;
    if (path == kFalse || int64_t(start) + length > int64_t(flashBuf.size())
        || (format == buffer::ImageFormat::Bin
                ? !buffer::writeFileSafely(path, reinterpret_cast<const char *>(flashBuf.data() + start), length)
                : !saveTextImage(path, start, length, format, fileSize))) {
        report.closing(kSaveError);
        return;
    }
    const QString as = format == buffer::ImageFormat::Bin ? QString()
                                                          : QStringLiteral(" as ") + app::texts::formatTitle(format);
    const QString report = QStringLiteral("Buffer (0x") + hexN(start, 6) + QStringLiteral(" to 0x")
                           + hexN(end, 6) + QStringLiteral(") written to '") + path + QStringLiteral("'") + as
                           + CRLF + QStringLiteral("Filesize : 0x") + hexN(fileSize, 6)
                           + QStringLiteral(" Bytes") + CRLF + CRLF;
    QString fileLine;
    if (openFileName.isEmpty()) {
        openFileName = path;
        fileLine = QStringLiteral("File '") + openFileName + QStringLiteral("' in Buffer") + CRLF;
    }
    logText = report;
    DoText(report + CRLF + CRLF, report, fileLine, QString());
}

} // namespace zelno::app
