/*
 * Recognises text image formats by testing one line of a file's head. The file variant reads the
 * head and hands it to the contents variant, which first rules out non-text bytes and then tries
 * the first non-blank line as each kind of record. Both record tests decode the hex digits into
 * bytes before checking count and checksum.
 */
#include "buffer/ImageSniff.h"

#include "buffer/BufferFiles.h"
#include "buffer/ImageFormats.h"

#include <QFile>

#include <vector>

namespace zelno::buffer {

namespace {

// On false, `out` may be stale or half filled, so callers must test the result before using it.
bool pairs(const QByteArray &digits, std::vector<unsigned> &out)
{
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return false;
    out.clear();
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int hi = hexValue(digits.at(i));
        const int lo = hexValue(digits.at(i + 1));
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(unsigned(hi << 4 | lo));
    }
    return true;
}

unsigned sum(const std::vector<unsigned> &b, size_t from, size_t to)
{
    unsigned s = 0;
    for (size_t i = from; i < to; ++i)
        s += b[i];
    return s & 0xFF;
}

// ':' count offset(2) type data checksum; the bytes sum to 0.
bool hexRecord(const QByteArray &line)
{
    std::vector<unsigned> b;
    // The size test comes last but must precede the indexing of b[0] and b[3] below.
    if (!line.startsWith(':') || !pairs(line.mid(1), b) || b.size() < 5)
        return false;
    // ":00000001FF" decodes to 00 00 00 01 FF: five bytes for count 0, type 1, sum 0x100, which
    // masks to 0.
    return b.size() == b[0] + 5u && b[3] <= 5 && sum(b, 0, b.size()) == 0;
}

// 'S' type count address data checksum; the checksum is the complement of the rest.
bool srecRecord(const QByteArray &line)
{
    std::vector<unsigned> b;
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line[1] == '4' ||
        !pairs(line.mid(2), b))
        return false;
    // "S9030000FC" gives 03 00 00 FC: count 3 plus itself is four bytes, and the complement of 03
    // is FC.
    return b.size() >= 3 && b.size() == b[0] + 1u && ((~sum(b, 0, b.size() - 1)) & 0xFF) == b.back();
}

} // namespace

std::optional<ImageFormat> sniffImageFormat(const QByteArray &head)
{
    for (const char c : head) {
        const auto u = uint8_t(c);
        if (!(u >= 0x20 && u < 0x7F) && c != '\t' && c != '\r' && c != '\n')
            return std::nullopt;
    }
    for (const QByteArray &raw : head.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (hexRecord(line))
            return ImageFormat::Hex;
        if (srecRecord(line))
            return ImageFormat::Srec;
        // Only the first non-blank line decides; later lines are never tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ImageFormat> sniffImageFile(const QString &path)
{
    QFile file;
    qint64 length = 0;
    if (!openRegularFile(path, file, length) || length <= 0)
        return std::nullopt;
    const QByteArray head = file.read(kSniffLength);
    return sniffImageFormat(head);
}

} // namespace zelno::buffer
