// Loading and saving image files.
//
// A load reads at most the range's length and only from a regular file; a save goes
// through QSaveFile, so a failed save leaves an existing file as it was.
#include "app/Flasher.h"
#include "app/ImageFiles.h"
#include "app/ImageTexts.h"
#include "buffer/BufferFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>


namespace zelno::inline app {

namespace {

// References to the shared texts rather than copies. kFalse stands for no file chosen and is
// compared by value.
const QString &kFalse = app::texts::noFileChosen;
const QString &kReadError = app::texts::readError;
const QString &kSaveError = app::texts::saveError;

} // namespace

QString ImageFiles::askOpenFileName()
{
    FileDialogSpec spec;
    spec.title = app::texts::openFile;
    spec.filter = app::texts::openFilter;
    spec.defaultSuffix = app::texts::binSuffix;
    spec.existingOnly = true;
    spec.save = false;
    spec.extraFilters = app::texts::imageFilters;
    const QString path = f_.modal.fileName(spec);
    return path.isEmpty() ? kFalse : path;
}

QString ImageFiles::askSaveFileName()
{
    FileDialogSpec spec;
    spec.title = app::texts::saveFile;
    spec.filter = app::texts::saveFilter;
    spec.defaultSuffix = app::texts::binSuffix;
    spec.existingOnly = false;   // new names are accepted, no overwrite question
    spec.save = true;
    spec.extraFilters = app::texts::imageFilters;
    spec.chosenFilter = &saveFilter_;
    saveFilter_.clear();
    const QString path = f_.modal.fileName(spec);
    return path.isEmpty() ? kFalse : path;
}

void ImageFiles::openClicked()
{
    openFrom(std::nullopt);
}

void ImageFiles::openDropped(const QString &path)
{
    openFrom(QDir::toNativeSeparators(path));
}

void ImageFiles::openFrom(const std::optional<QString> &dropped)
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!f_.captionText.isEmpty())
        f_.setCaption(f_.captionText);
    if (!f_.takeRangeOrRefuse())
        return;   // no bank selected: no dialog
    if (dropped)
        f_.openFileName = dropped->isEmpty() ? kFalse : *dropped;
    else
        f_.openFileName = askOpenFileName();
    openChosenFile();
}

void ImageFiles::openChosenFile()
{
    f_.set_controls_enabled(false);
    if (!f_.takeRangeOrRefuse()) {
        f_.set_controls_enabled(true);
        return;
    }
    // Locals from here on: the message boxes below let the window run other handlers.
    OpenRun run{f_.openFileName, f_.selStart, f_.selEnd, f_.selLength, f_.selIndex};
    if (run.path == kFalse) {
        f_.set_controls_enabled(true);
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
        f_.set_controls_enabled(true);
        return;
    }
    QFile file;
    bool ok = buffer::openRegularFile(run.path, file, run.fileLength) &&
              int64_t(run.start) + run.length <= int64_t(f_.flashBuf.size());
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

void ImageFiles::loadFailed(const OpenRun &run)
{
    f_.report.closing(kReadError);
    f_.set_controls_enabled(true);
    f_.bufferView.setBankFilled(run.index, false);
    f_.bankSel.showBankSelection();
}

bool ImageFiles::askAboutSize(OpenRun &run)
{
    if (run.fileLength < run.length) {
        f_.modal.message(app::texts::shorterTitle, app::texts::shorterText, MsgButtons::Ok);
    } else if (run.fileLength > run.length) {
        const QString question = app::texts::longerQuestion(run.path, run.fileLength, run.length);
        if (f_.modal.message(app::texts::longerTitle, question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        run.longer = true;
    }
    return true;
}

void ImageFiles::refuseLongerFile(const OpenRun &run)
{
    refuseLoad(app::texts::longerRefused(run.path, run.length));
}

void ImageFiles::refuseLoad(const QString &text)
{
    // The buffer and its marks stay as they were.
    f_.crcText = app::texts::noCrc;
    f_.report.closing(text, f_.crcText);
    f_.set_controls_enabled(true);
    f_.bankSel.showBankSelection();
}

void ImageFiles::loadIntoBuffer(const OpenRun &run, QByteArray &data)
{
    std::fill_n(f_.flashBuf.begin() + run.start, run.length, uint8_t(0xFF));
    std::copy_n(reinterpret_cast<const uint8_t *>(data.constData()), data.size(), f_.flashBuf.begin() + run.start);
    data = QByteArray();

    loaded(run, app::texts::rawLoaded(run.path, run.longer, run.longer ? run.length : run.fileLength, run.start,
                                      run.end));
}

void ImageFiles::loaded(const OpenRun &run, const QString &text)
{
    f_.bufferView.buildCrcText();
    const QString crc = f_.crcText;
    f_.logText = text;
    f_.report.DoText(text + CRLF + CRLF, text, app::texts::fileInBuffer(run.path), crc);
    f_.set_controls_enabled(true);
    f_.bufferView.setBankFilled(run.index, true);
    f_.bankSel.showBankSelection();
    f_.editor.replaced(run.start, run.length);
}

void ImageFiles::saveClicked()
{
    Flasher::OpScope op(f_);
    if (!op.ok)
        return;
    if (!f_.takeFilledRange(app::texts::saveEmpty))
        return;
    const int32_t start = f_.selStart;
    const int32_t end = f_.selEnd;
    const int32_t length = f_.selLength;
    f_.saveFileName = askSaveFileName();
    const QString path = f_.saveFileName;
    const buffer::ImageFormat format = saveFormat(path, saveFilter_);
    qint64 fileSize = length;
    if (path == kFalse || int64_t(start) + length > int64_t(f_.flashBuf.size())
        || (format == buffer::ImageFormat::Bin
                ? !buffer::writeFileSafely(path, reinterpret_cast<const char *>(f_.flashBuf.data() + start), length)
                : !saveTextImage(path, start, length, format, fileSize))) {
        f_.report.closing(kSaveError);
        return;
    }
    const QString as =
        format == buffer::ImageFormat::Bin ? QString() : app::texts::savedAs(app::texts::formatTitle(format));
    const QString text = app::texts::saved(start, end, path, as, fileSize);
    QString fileLine;
    if (f_.openFileName.isEmpty()) {
        f_.openFileName = path;
        fileLine = app::texts::savedFileLine(f_.openFileName);
    }
    f_.logText = text;
    f_.DoText(text + CRLF + CRLF, text, fileLine, QString());
    f_.editor.settled(start, length);
}

void ImageFiles::saveLog()
{
    FileDialogSpec spec;
    spec.title = app::texts::saveLogTitle;
    spec.filter = app::texts::saveLogFilter;
    spec.defaultSuffix = app::texts::logSuffix;
    spec.existingOnly = false;
    spec.save = true;
    const QString path = f_.modal.fileName(spec);   // counts as a modal dialog for the watchdog
    if (path.isEmpty())
        return;
    // The model's text as it stands once the dialog has closed.
    const QByteArray bytes = f_.ctl.text(Ctl::logview).toUtf8();
    QString why;
    if (!buffer::writeFileSafely(path, bytes.constData(), bytes.size(), &why))
        f_.modal.message(app::texts::saveLogTitle,
                      app::texts::saveLogError + CRLF + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why,
                      MsgButtons::Ok);
}

} // namespace zelno::app
