// What the Intel HEX and S-record files share: the line reader, the bank being filled
// with its error texts, and the record bytes' helpers. Internal to the image formats.
#pragma once

#include "base/Text.h"
#include "buffer/ImageFormats.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zelno::buffer::records {

inline QString describeChar(char c)
{
    const auto u = uint8_t(c);
    if (u > 0x20 && u < 0x7F)
        return QStringLiteral("'") + QLatin1Char(c) + QStringLiteral("'");
    return QStringLiteral("byte ") + hexByte(u);
}

// Splits the contents into lines (LF or CR LF) without their trailing blanks.
class Lines {
public:
    explicit Lines(QByteArrayView all) : all_(all) {}
    bool next(QByteArrayView &line)
    {
        if (pos_ >= all_.size())
            return false;
        qsizetype end = all_.indexOf('\n', pos_);
        if (end < 0)
            end = all_.size();
        line = all_.sliced(pos_, end - pos_);
        pos_ = end + 1;
        ++number_;
        while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.chop(1);
        return true;
    }
    int number() const { return number_; }

private:
    QByteArrayView all_;
    qsizetype pos_ = 0;
    int number_ = 0;
};

// The bank being filled, and the error that stops the decoding.
struct Decoder {
    uint32_t bankStart;
    uint32_t bankLength;
    DecodedImage image;
    std::vector<bool> given;   // where the file set the byte (a bit each: a 1 MB bank stays light)
    int line = 0;
    int endLine = 0;   // the line of the record that ends the file; 0: none yet

    Decoder(uint32_t start, uint32_t length) : bankStart(start), bankLength(length)
    {
        image.bytes.assign(length, 0xFF);
        given.assign(length, false);
    }

    bool fail(const QString &text)
    {
        image.error = line > 0 ? QStringLiteral("line %1: ").arg(line) + text : text;
        return false;
    }

    QString bankText() const
    {
        return hexRange(bankStart, bankLength);
    }

    bool put(uint64_t address, uint8_t value)
    {
        if (address < bankStart || address - bankStart >= bankLength) {
            image.outside = int64_t(address);
            return fail(QStringLiteral("address %1 lies outside the bank %2").arg(hexAddress(address), bankText()));
        }
        const size_t i = size_t(address - bankStart);
        if (given[i]) {
            if (image.bytes[i] != value)
                return fail(QStringLiteral("address %1 already holds %2, this record gives %3")
                                .arg(hexAddress(address), hexByte(image.bytes[i]), hexByte(value)));
            return true;
        }
        given[i] = true;
        image.bytes[i] = value;
        ++image.dataBytes;
        if (image.lowest < 0 || int64_t(address) < image.lowest)
            image.lowest = int64_t(address);
        image.highest = std::max(image.highest, int64_t(address));
        return true;
    }

    bool putAll(uint64_t address, const uint8_t *data, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!put(address + i, data[i]))
                return false;
        return true;
    }

    // The hex pairs of `digits` into `out`; `column` is where `digits` starts on the line.
    bool parsePairs(QByteArrayView digits, qsizetype column, std::vector<uint8_t> &out)
    {
        out.clear();
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (hexValue(digits[i]) < 0)
                return fail(QStringLiteral("%1 at column %2 is not a hex digit")
                                .arg(describeChar(digits[i]))
                                .arg(column + i));
        }
        if (digits.size() % 2 != 0)
            return fail(QStringLiteral("the record has an odd number of hex digits"));
        out.reserve(size_t(digits.size() / 2));
        for (qsizetype i = 0; i < digits.size(); i += 2)
            out.push_back(uint8_t(hexValue(digits[i]) << 4 | hexValue(digits[i + 1])));
        return true;
    }

    bool checkSum(uint8_t computed, uint8_t stated)
    {
        if (computed == stated)
            return true;
        return fail(QStringLiteral("checksum is %1, the record says %2").arg(hexByte(computed), hexByte(stated)));
    }

    // Hands each line of `contents` that is not blank to `record` until it returns false.
    // Only blank lines may follow the record that set `endLine` (`endRecord` names it).
    template <typename Record>
    bool readLines(QByteArrayView contents, const char *endRecord, Record record)
    {
        Lines lines(contents);
        QByteArrayView text;
        while (lines.next(text)) {
            line = lines.number();
            if (text.isEmpty())
                continue;
            if (endLine)
                return fail(QStringLiteral("text after the %1 record on line %2")
                                .arg(QLatin1String(endRecord))
                                .arg(endLine));
            if (!record(text))
                return false;
        }
        line = 0;
        return true;
    }
};

inline uint8_t sumOf(const uint8_t *data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    return uint8_t(sum);
}

inline void appendHexByte(QByteArray &out, uint8_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.append(kDigits[value >> 4]);
    out.append(kDigits[value & 0xF]);
}

// A record after its start code: `head` and `data` as hex pairs, then the checksum the
// format makes of their sum, then CR LF.
inline void appendRecordBytes(QByteArray &out, std::span<const uint8_t> head, const uint8_t *data, size_t count,
                              uint8_t (*checksum)(uint8_t sum))
{
    for (uint8_t v : head)
        appendHexByte(out, v);
    for (size_t i = 0; i < count; ++i)
        appendHexByte(out, data[i]);
    appendHexByte(out, checksum(uint8_t(sumOf(head.data(), head.size()) + sumOf(data, count))));
    out.append("\r\n");
}

// The file's records into `d`; false with d's error set when the file is refused.
bool decodeHex(QByteArrayView contents, Decoder &d);
bool decodeSrec(QByteArrayView contents, Decoder &d);
// The records for `bytes` at `start`, `perLine` data bytes at most in each.
QByteArray encodeHex(std::span<const uint8_t> bytes, uint32_t start, int perLine);
QByteArray encodeSrec(std::span<const uint8_t> bytes, uint32_t start, int perLine);

// The next record ends at a multiple of `perLine` (and never past `end`).
inline uint64_t recordEnd(uint64_t address, uint64_t end, int perLine)
{
    return std::min(end, (address / uint64_t(perLine) + 1) * uint64_t(perLine));
}

} // namespace zelno::buffer::records
