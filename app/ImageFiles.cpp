// Loading and saving image files.
//
// A load reads at most the range's length and only from a regular file; a save goes
// through QSaveFile, so a failed save leaves an existing file as it was.
#include "app/Flasher.h"
#include "app/ImageTexts.h"
#include "buffer/BufferFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>


namespace zelno::inline app {

namespace {

const QString &kFalse = app::texts::noFileChosen;
const QString &kReadError = app::texts::readError;
const QString &kSaveError = app::texts::saveError;

} // namespace

QString Flasher::askOpenFileName()
{
    FileDialogSpec spec;
    spec.title = app::texts::openTitle;
    spec.filter = app::texts::openFilter;
    spec.defaultSuffix = app::texts::binSuffix;
    spec.existingOnly = true;
    spec.save = false;
    spec.extraFilters = app::texts::imageFilters;
    const QString path = modal.fileName(spec);
    return path.isEmpty() ? kFalse : path;
}

QString Flasher::askSaveFileName()
{
    FileDialogSpec spec;
    spec.title = app::texts::saveTitle;
    spec.filter = app::texts::saveFilter;
    spec.defaultSuffix = app::texts::binSuffix;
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
    openFrom(QDir::toNativeSeparators(path));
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
        modal.message(app::texts::shorterTitle, app::texts::shorterText, MsgButtons::Ok);
    } else if (run.fileLength > run.length) {
        const QString question = app::texts::longerQuestion(run.path, run.fileLength, run.length);
        if (modal.message(app::texts::longerTitle, question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        run.longer = true;
    }
    return true;
}

void Flasher::refuseLongerFile(const OpenRun &run)
{
    refuseLoad(app::texts::longerRefused(run.path, run.length));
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

    loaded(run, app::texts::rawLoaded(run.path, run.longer, run.longer ? run.length : run.fileLength, run.start,
                                      run.end));
}

void Flasher::loaded(const OpenRun &run, const QString &text)
{
    bufferView.buildCrcText();
    const QString crc = crcText;
    logText = text;
    report.DoText(text + CRLF + CRLF, text, app::texts::fileInBuffer(run.path), crc);
    set_controls_enabled(true);
    bufferView.setBankFilled(run.index, true);
    bankSel.showBankSelection();
    editor.replaced(run.start, run.length);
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
    const QString as =
        format == buffer::ImageFormat::Bin ? QString() : app::texts::savedAs(app::texts::formatTitle(format));
    const QString report = app::texts::saved(start, end, path, as, fileSize);
    QString fileLine;
    if (openFileName.isEmpty()) {
        openFileName = path;
        fileLine = app::texts::savedFileLine(openFileName);
    }
    logText = report;
    DoText(report + CRLF + CRLF, report, fileLine, QString());
    editor.settled(start, length);
}

void Flasher::saveLog()
{
    FileDialogSpec spec;
    spec.title = app::texts::saveLogTitle;
    spec.filter = app::texts::saveLogFilter;
    spec.defaultSuffix = app::texts::logSuffix;
    spec.existingOnly = false;
    spec.save = true;
    const QString path = modal.fileName(spec);   // counts as a modal dialog for the watchdog
    if (path.isEmpty())
        return;
    // The model's text as it stands once the dialog has closed.
    const QByteArray bytes = ctl.text(Ctl::logview).toUtf8();
    QString why;
    if (!buffer::writeFileSafely(path, bytes.constData(), bytes.size(), &why))
        modal.message(app::texts::saveLogTitle,
                      app::texts::saveLogError + CRLF + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why,
                      MsgButtons::Ok);
}

} // namespace zelno::app
