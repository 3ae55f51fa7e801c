// Open File and Save File with Intel HEX and S-record files. Raw images keep their own
// path (ImageFiles.cpp); this is only what a text file adds.
#include "app/Flasher.h"
#include "app/ImageFiles.h"
#include "app/ImageTexts.h"
#include "buffer/BufferFiles.h"
#include "buffer/ImageSniff.h"

#include <algorithm>

namespace zelno::inline app {

using buffer::ImageFormat;

ImageFiles::LoadAs ImageFiles::askLoadAs(const OpenRun &run, ImageFormat &format)
{
    format = buffer::formatFromFileName(run.path);
    if (format == ImageFormat::Bin) {
        const std::optional<ImageFormat> sniffed = buffer::sniffImageFile(run.path);
        if (!sniffed)
            return LoadAs::Raw;
        format = *sniffed;
    }
    switch (f_.modal.choice(app::texts::openFile, app::texts::loadAsQuestion(run.path, format),
                         app::texts::loadAsYes(format), app::texts::loadAsNo)) {
    case MsgAnswer::Yes:
        return LoadAs::Text;
    case MsgAnswer::No:
        return LoadAs::Raw;
    default:
        return LoadAs::Cancel;
    }
}

void ImageFiles::loadTextImage(const OpenRun &run, ImageFormat format)
{
    QByteArray contents;
    QString why;
    if (int64_t(run.start) + run.length > int64_t(f_.flashBuf.size()) || run.length <= 0 ||
        !buffer::readImageContents(run.path, format, contents, why)) {
        // As a raw file that cannot be read.
        loadFailed(run);
        return;
    }
    buffer::DecodedImage image = buffer::decodeImage(contents, format, uint32_t(run.start), uint32_t(run.length));
    contents = QByteArray();
    if (!image.ok) {
        if (image.outside >= 0)
            refuseLoad(app::texts::textOutsideBank(run.path, image.outside, run.start, run.end));
        else
            refuseLoad(app::texts::textFileError(run.path, format, image.error));
        return;
    }
    if (image.dataBytes == 0) {
        refuseLoad(app::texts::textFileError(run.path, format, app::texts::noDataRecords));
        return;
    }
    std::copy(image.bytes.begin(), image.bytes.end(), f_.flashBuf.begin() + run.start);
    const int64_t dataBytes = image.dataBytes;
    image = buffer::DecodedImage();

    loaded(run, app::texts::textLoaded(run.path, format, dataBytes, run.start, run.end));
}

ImageFormat ImageFiles::saveFormat(const QString &path, const QString &chosenFilter)
{
    const ImageFormat byName = buffer::formatFromFileName(path);
    if (byName != ImageFormat::Bin)
        return byName;
    for (const ImageFormat f : {ImageFormat::Hex, ImageFormat::Srec})
        if (chosenFilter.startsWith(app::texts::formatTitle(f)))
            return f;
    return ImageFormat::Bin;
}

bool ImageFiles::saveTextImage(const QString &path, int32_t start, int32_t length, ImageFormat format, qint64 &fileSize)
{
    const QByteArray contents = buffer::encodeImage(
        std::span<const uint8_t>(f_.flashBuf.data() + start, size_t(length)), uint32_t(start), format, 16);
    fileSize = contents.size();
    return !contents.isEmpty() && buffer::writeFileSafely(path, contents.constData(), contents.size());
}

} // namespace zelno::app
