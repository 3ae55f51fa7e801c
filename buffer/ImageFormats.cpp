// The image formats' entry points: the format by name, decoding into a bank and encoding,
// reading and saving the files. The records themselves are in IntelHex.cpp and SRecord.cpp.
#include "buffer/ImageFormats.h"

#include "banks/Banks.h"
#include "base/Text.h"
#include "buffer/BufferFiles.h"
#include "buffer/ImageRecords.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace zelno::buffer {

// Carries chip images between files and byte arrays. On the way in, readImageContents fetches the
// bytes and decodeImage fills a records::Decoder, directly for raw data or through the record
// decoder of the format; bankPart can then cut a bank out of an earlier whole-chip decode. On the
// way out, encodeImage builds the contents and saveImageFile hands them to writeFileSafely.
// Nothing is kept between calls, so the caller carries the contents and the DecodedImage from step
// to step.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

namespace {

QString quoted(const QString &path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

// Opens `path` for reading when it is a regular file; the open never waits on a FIFO.
bool openRegularFile(const QString &path, QFile &file, QString &error)
{
    qint64 length = 0;
    QString why;
    // The qualified name reaches the enclosing namespace's function; unqualified, the lookup would
    // stop at this wrapper, which hides it.
    if (buffer::openRegularFile(path, file, length, &why))
        return true;
    error = QStringLiteral("cannot open %1: %2").arg(quoted(path), why);
    return false;
}

// Up to `limit` bytes from the start of `file`; fewer only at its end.
bool readUpTo(QFile &file, qint64 limit, QByteArray &out, QString &error, const QString &path)
{
    out.clear();
    while (out.size() < limit) {
        // Growing by 1 MiB at most ties the memory used to what the file delivers, not to `limit`,
        // which is over 64 MiB for text.
        const qint64 chunk = std::min<qint64>(limit - out.size(), qint64(1) << 20);
        const qsizetype at = out.size();
        out.resize(at + chunk);
        const qint64 got = file.read(out.data() + at, chunk);
        if (got < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(quoted(path), file.errorString());
            return false;
        }
        // A read may return less than asked, so the unfilled tail is cut before the size is used
        // again as the next write position.
        out.resize(at + got);
        if (got == 0)
            break;
    }
    return true;
}

constexpr auto kChip = uint32_t(banks::kChipSize);

// Not empty and not past the chip's end.
bool bankOnChip(uint32_t start, uint32_t length)
{
    // The start is tested first so that the subtraction cannot wrap, and start + length, which
    // could overflow, is never formed. With start 0xC0000 on a chip of 0x100000, lengths up to
    // 0x40000 pass.
    return length != 0 && start < kChip && length <= kChip - start;
}

QString tooLargeText()
{
    return QStringLiteral("the file is larger than %1 MiB, too large for a text image")
        .arg(kMaxTextImageSize >> 20);
}

} // namespace

ImageFormat formatFromFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Bin has no extensions and never matches here; it is the fallback below.
    for (const ImageFormat f : kImageFormats)
        if (formatExtensions(f).contains(suffix))
            return f;
    return ImageFormat::Bin;
}

QString formatLongName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Hex: return QStringLiteral("Intel HEX");
    case ImageFormat::Srec: return QStringLiteral("Motorola S-record");
    case ImageFormat::Bin: break;
    }
    return QString();
}

QStringList formatExtensions(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Hex: return {QStringLiteral("hex"), QStringLiteral("ihex")};
    case ImageFormat::Srec:
        return {QStringLiteral("s19"), QStringLiteral("s28"), QStringLiteral("s37"), QStringLiteral("srec"),
                QStringLiteral("mot")};
    case ImageFormat::Bin: break;
    }
    return {};
}

std::optional<ImageFormat> formatFromName(QStringView name)
{
    for (const ImageFormat f : kImageFormats)
        if (name.compare(formatName(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QString formatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Hex: return QStringLiteral("hex");
    case ImageFormat::Srec: return QStringLiteral("srec");
    case ImageFormat::Bin: break;
    }
    return QStringLiteral("bin");
}

DecodedImage decodeImage(QByteArrayView contents, ImageFormat format, uint32_t bankStart, uint32_t bankLength)
{
    // Checked before the Decoder is built, because its constructor allocates `bankLength` bytes.
    if (!bankOnChip(bankStart, bankLength)) {
        DecodedImage bad;
        bad.error = QStringLiteral("the bank %1 + %2 does not lie on the chip (%3)")
                        .arg(hexAddress(bankStart), hexAddress(bankLength), hexRange(0, kChip));
        return bad;
    }
    records::Decoder d(bankStart, bankLength);
    bool ok = false;
    if (contents.isEmpty()) {
        // No line has been read yet, so fail() adds no line number.
        d.fail(QStringLiteral("the file is empty"));
    } else if (format == ImageFormat::Bin) {
        if (uint64_t(contents.size()) > bankLength) {
            d.fail(QStringLiteral("the file is longer than the bank %1").arg(d.bankText()));
        } else {
            // The result needs no check: the length test keeps every address inside the bank and
            // none is given twice, so put() has nothing to refuse.
            d.putAll(bankStart, reinterpret_cast<const uint8_t *>(contents.data()), size_t(contents.size()));
            ok = true;
        }
    } else if (contents.size() > kMaxTextImageSize) {
        d.fail(tooLargeText());
    } else {
        ok = format == ImageFormat::Hex ? records::decodeHex(contents, d) : records::decodeSrec(contents, d);
    }
    DecodedImage out = std::move(d.image);
    out.ok = ok;
    // A refused file leaves no half-filled bytes, but `outside`, `dataBytes`, `lowest` and
    // `highest` keep what was reached before the stop.
    if (!ok)
        out.bytes = {};
    return out;
}

std::optional<DecodedImage> bankPart(const DecodedImage &chip, ImageFormat format, uint32_t bankStart,
                                     uint32_t bankLength)
{
    if (!chip.ok || chip.bytes.size() != kChip || !bankOnChip(bankStart, bankLength))
        return std::nullopt;
    // A raw file is placed at the bank's start (at 0 in `chip`); records carry chip addresses.
    const uint32_t from = format == ImageFormat::Bin ? 0 : bankStart;
    // The two extremes bound all given addresses, so testing them is enough. Without data both are
    // -1 and the test must be skipped.
    if (chip.dataBytes > 0 && (chip.lowest < int64_t(from) || chip.highest >= int64_t(from) + bankLength))
        return std::nullopt;
    DecodedImage part;
    part.ok = true;
    part.bytes.assign(chip.bytes.begin() + from, chip.bytes.begin() + from + bankLength);
    part.dataBytes = chip.dataBytes;
    if (chip.dataBytes > 0) {
        // Moves raw addresses from 0 to the bank: for a bank at 0x40000, 0..0xFF becomes
        // 0x40000..0x400FF. For records `from` equals `bankStart` and nothing changes.
        part.lowest = chip.lowest - from + bankStart;
        part.highest = chip.highest - from + bankStart;
    }
    return part;
}

bool readImageContents(const QString &path, ImageFormat format, QByteArray &contents, QString &error)
{
    QFile file;
    if (!openRegularFile(path, file, error))
        return false;
    const bool text = format != ImageFormat::Bin;
    if (text && file.size() > kMaxTextImageSize) {
        error = tooLargeText();
        return false;
    }
    // The extra byte also catches a text file that grew after the size test: decodeImage repeats
    // that test on the contents.
    const qint64 limit = text ? kMaxTextImageSize + 1 : qint64(banks::kChipSize) + 1;
    return readUpTo(file, limit, contents, error, path);
}

QByteArray encodeImage(std::span<const uint8_t> bytes, uint32_t start, ImageFormat format, int bytesPerLine)
{
    // Summed in 64 bits; a range ending exactly at 4 GiB, such as 0xFFFFFF00 + 0x100, is still
    // accepted.
    if (uint64_t(start) + bytes.size() > (uint64_t(1) << 32))
        return QByteArray();
    // The encoders divide by this, so it must not be 0. At 250 an S3 record counts 250 + 4 + 1 =
    // 255, the most its count byte holds.
    const int perLine = std::clamp(bytesPerLine, 1, 250);
    switch (format) {
    case ImageFormat::Hex: return records::encodeHex(bytes, start, perLine);
    case ImageFormat::Srec: return records::encodeSrec(bytes, start, perLine);
    case ImageFormat::Bin: break;
    }
    // This constructor copies, so the result does not depend on the lifetime of `bytes`.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

bool saveImageFile(const QString &path, QByteArrayView contents, QString *error)
{
    QString why;
    if (writeFileSafely(path, contents.data(), contents.size(), &why))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(quoted(path), why);
    return false;
}

} // namespace zelno::buffer
