/*
 * Converts between flash bank contents and three file forms, raw binary, HEX records and
 * S-records, and computes CRC-32 and SHA-256 digests. Text is decoded line by line: a record's
 * frame and checksum are verified first, then its data goes byte by byte through Decoder::put,
 * which enforces the bank range. The first error is stored in the image and a chain of false
 * returns carries it up to decodeImage, which then drops the bytes. readImageContents reads one
 * byte more than is allowed, so that decodeImage can still notice an oversized file. Encoding
 * builds the complete contents in memory, ready for saveImageFile.
 */
#include "buffer/ImageFormats.h"

#include "banks/Banks.h"
#include "base/Text.h"
#include "buffer/BufferFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>


namespace zelno::buffer {

// Gives 0 to 15 for a digit of either case, so 'a' and 'A' are both 10, and -1 for anything else.
// Callers must rule out -1 before they shift the result.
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

QString describeChar(char c)
{
    // Made unsigned first: where char is signed, a byte from 0x80 up would be negative and compare
    // wrongly. Blanks and control bytes are shown by number, as quotes would not make them
    // visible.
    const auto u = uint8_t(c);
    if (u > 0x20 && u < 0x7F)
        return QStringLiteral("'") + QLatin1Char(c) + QStringLiteral("'");
    return QStringLiteral("byte ") + hexByte(u);
}

// Splits the contents into lines (LF or CR LF) without their trailing blanks.
class Lines {
public:
    // Holds a view, not a copy, so the contents must outlive this object and the lines it hands
    // out.
    explicit Lines(QByteArrayView all) : all_(all) {}
    bool next(QByteArrayView &line)
    {
        // A final line feed does not produce an extra empty line. Without one, the last line ends
        // at the size and pos_ goes one past it, hence the >= here.
        if (pos_ >= all_.size())
            return false;
        qsizetype end = all_.indexOf('\n', pos_);
        if (end < 0)
            end = all_.size();
        line = all_.sliced(pos_, end - pos_);
        pos_ = end + 1;
        ++number_;
        // A line of blanks becomes empty and is skipped by the decoders. Leading blanks stay and
        // make the record's first character wrong.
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

    Decoder(uint32_t start, uint32_t length) : bankStart(start), bankLength(length)
    {
        // Addresses the file never mentions keep 0xFF; `given` is what tells them from bytes the
        // file set to 0xFF itself.
        image.bytes.assign(length, 0xFF);
        given.assign(length, false);
    }

    // Always returns false, so a caller can store the message and give up in one statement. With
    // line at 0 the message concerns the file as a whole and gets no line prefix.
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
        // The first test keeps the subtraction from wrapping, and comparing the offset avoids a
        // 32-bit sum of start and length. For a bank at 0x40000 of length 0x40000, address 0x7FFFF
        // passes and 0x80000 is refused.
        if (address < bankStart || address - bankStart >= bankLength) {
            image.outside = int64_t(address);
            return fail(QStringLiteral("address %1 lies outside the bank %2").arg(hexAddress(address), bankText()));
        }
        const size_t i = size_t(address - bankStart);
        // A repeated byte with the same value is accepted but not counted again, so dataBytes is
        // the number of distinct addresses. A different value is an error rather than a silent
        // overwrite.
        if (given[i]) {
            if (image.bytes[i] != value)
                return fail(QStringLiteral("address %1 already holds %2, this record gives %3")
                                .arg(hexAddress(address), hexByte(image.bytes[i]), hexByte(value)));
            return true;
        }
        given[i] = true;
        image.bytes[i] = value;
        ++image.dataBytes;
        return true;
    }

    // Bytes stored before a failing one are not taken back; decodeImage discards the whole image
    // in that case.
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
        // All characters are checked before the conversion, so the message can name the exact
        // column and the loop below never combines a -1.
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

    // Only blank lines may follow the last record.
    bool trailingText(int endLine, const char *what)
    {
        return fail(QStringLiteral("text after the %1 record on line %2").arg(QLatin1String(what)).arg(endLine));
    }
};

// Only the low eight bits of the sum are returned, which is what both record formats build their
// checksums from.
uint8_t sumOf(const uint8_t *data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    return uint8_t(sum);
}

// ':' then hex pairs: byte count, offset (2), type, data, checksum. `b` gets the pairs.
bool parseHexFrame(QByteArrayView text, Decoder &d, std::vector<uint8_t> &b)
{
    // Reading the first character is allowed because decodeHex skips empty lines before calling
    // this.
    if (text[0] != ':')
        return d.fail(QStringLiteral("a record starts with ':', not %1").arg(describeChar(text[0])));
    if (!d.parsePairs(text.sliced(1), 2, b))
        return false;
    // Five bytes are the minimum: count, two for the offset, type and checksum. Passing this also
    // makes b[0] and the subtraction in the message below valid.
    if (b.size() < 5)
        return d.fail(QStringLiteral("the record is too short"));
    const size_t count = b[0];
    if (b.size() != count + 5)
        return d.fail(QStringLiteral("the byte count says %1 data bytes, the line has %2")
                          .arg(count)
                          .arg(b.size() - 5));
    // The checksum is the negated sum of the bytes before it. For :00000001FF the sum is 1, and -1
    // cut to eight bits is 0xFF.
    return d.checkSum(uint8_t(-sumOf(b.data(), b.size() - 1)), b.back());
}

// What the HEX records so far have set up for the ones that follow.
struct HexState {
    uint64_t base = 0;
    bool segmented = false;   // 02 bases wrap the offset within 64 KB, 04 bases do not
    // 0 means that no end record has been seen, which works because line numbers start at 1.
    int endLine = 0;
};

// Returns true on a match and otherwise the false from fail(). applyHexRecord calls it before
// reading data[0] and data[1], which might not be data bytes in a shorter record.
bool hexCountIs(Decoder &d, uint8_t type, size_t count, size_t want)
{
    return count == want
           || d.fail(QStringLiteral("a type %1 record needs %2 data bytes, this one has %3")
                         .arg(hexByte2(type))
                         .arg(want)
                         .arg(count));
}

bool putHexData(Decoder &d, const HexState &s, unsigned offset, const uint8_t *data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // With base 0x10000 and offset 0xFFFF, the second byte goes to 0x10000 after an 02 record,
        // but to 0x20000 after an 04 record.
        const uint64_t address = s.segmented ? s.base + ((offset + i) & 0xFFFF) : s.base + offset + i;
        if (!d.put(address, data[i]))
            return false;
    }
    return true;
}

// `b` is a record whose frame checked out.
bool applyHexRecord(const std::vector<uint8_t> &b, Decoder &d, HexState &s)
{
    const size_t count = b[0];
    const unsigned offset = unsigned(b[1]) << 8 | b[2];
    const uint8_t type = b[3];
    const uint8_t *data = b.data() + 4;
    switch (type) {
    case 0x00:
        return putHexData(d, s, offset, data, count);
    case 0x01:
        if (!hexCountIs(d, type, count, 0))
            return false;
        // Decoding does not stop here: decodeHex reads on so that it can refuse text after this
        // record.
        s.endLine = d.line;
        return true;
    case 0x02:
        if (!hexCountIs(d, type, count, 2))
            return false;
        // The two bytes count units of 16: 10 00 gives 0x1000 and a base of 0x10000.
        s.base = (uint64_t(data[0]) << 8 | data[1]) << 4;
        s.segmented = true;
        return true;
    case 0x04:
        if (!hexCountIs(d, type, count, 2))
            return false;
        // The two bytes are the upper half of a 32-bit address: 00 04 gives a base of 0x40000.
        // This replaces an earlier base instead of adding to it.
        s.base = (uint64_t(data[0]) << 8 | data[1]) << 16;
        s.segmented = false;
        return true;
    case 0x03:
    case 0x05:
        // Start addresses: nothing to do with the flash contents.
        return hexCountIs(d, type, count, 4);
    default:
        return d.fail(QStringLiteral("unknown record type %1").arg(hexByte2(type)));
    }
}

bool decodeHex(QByteArrayView contents, Decoder &d)
{
    Lines lines(contents);
    QByteArrayView text;
    std::vector<uint8_t> b;
    HexState state;
    while (lines.next(text)) {
        d.line = lines.number();
        if (text.isEmpty())
            continue;
        if (state.endLine)
            return d.trailingText(state.endLine, "end-of-file");
        if (!parseHexFrame(text, d, b) || !applyHexRecord(b, d, state))
            return false;
    }
    d.line = 0;
    // A file cut off between two lines has only intact records, so the absence of the end record
    // is the one sign that data is lacking.
    if (!state.endLine)
        return d.fail(QStringLiteral("the file has no end-of-file record (:00000001FF); is it cut short?"));
    return true;
}

// The address width of S-record `type` (the character after 'S') into `addressBytes`.
bool srecAddressBytes(char type, Decoder &d, int &addressBytes)
{
    // Count records (5, 6) keep their number in the address field, so they need a width too. Type
    // 4 has no entry and is refused as unknown.
    switch (type) {
    case '0': case '1': case '5': case '9': addressBytes = 2; return true;
    case '2': case '6': case '8': addressBytes = 3; return true;
    case '3': case '7': addressBytes = 4; return true;
    default:
        // The cast is required because isalnum is undefined for negative values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(type)))
            return d.fail(QStringLiteral("unknown record type S") + QLatin1Char(type));
        return d.fail(QStringLiteral("%1 at column 2 is no record type").arg(describeChar(type)));
    }
}

// 'S', the type, then hex pairs: byte count, address, data, checksum. `b` gets the pairs.
bool parseSrecFrame(QByteArrayView text, Decoder &d, std::vector<uint8_t> &b, int &addressBytes)
{
    // The letter must be a capital, although the hex digits after it may have either case.
    if (text[0] != 'S')
        return d.fail(QStringLiteral("a record starts with 'S', not %1").arg(describeChar(text[0])));
    if (text.size() < 2)
        return d.fail(QStringLiteral("the record is too short"));
    const char type = text[1];
    // The type is looked at before the digits, so that an unknown type is reported as such and not
    // as a bad digit further along.
    if (!srecAddressBytes(type, d, addressBytes) || !d.parsePairs(text.sliced(2), 3, b))
        return false;
    if (b.empty())
        return d.fail(QStringLiteral("the record is too short"));
    const size_t count = b[0];
    // Here the count covers everything after itself, address and checksum included, whereas a HEX
    // record counts its data bytes alone.
    if (b.size() != count + 1)
        return d.fail(QStringLiteral("the byte count says %1 bytes follow it, the line has %2")
                          .arg(count)
                          .arg(b.size() - 1));
    // Keeps the unsigned subtraction for dataCount in applySrecRecord from wrapping. An S1 record
    // needs at least 3: two address bytes and the checksum.
    if (count < size_t(addressBytes) + 1)
        return d.fail(QStringLiteral("the byte count %1 leaves no room for the address and checksum of an S%2 record")
                          .arg(count)
                          .arg(QLatin1Char(type)));
    // The checksum is the inverted sum, not the negated one of HEX. For S9030000FC the sum is 3,
    // and its inverse is 0xFC.
    return d.checkSum(uint8_t(~sumOf(b.data(), b.size() - 1)), b.back());
}

// What the S-records so far have set up for the ones that follow.
struct SrecState {
    // Counts records, not bytes, because that is what S5 and S6 records state.
    uint64_t dataRecords = 0;
    int endLine = 0;
    // The last count record: tools that give no start address end the file with it.
    std::optional<uint64_t> lastCount;
};

// `b` is a record of `type` whose frame checked out.
bool applySrecRecord(const std::vector<uint8_t> &b, char type, int addressBytes, Decoder &d, SrecState &s)
{
    // Address bytes come high byte first, so 04 00 10 gives 0x040010.
    uint64_t address = 0;
    for (int i = 0; i < addressBytes; ++i)
        address = address << 8 | b[size_t(1 + i)];
    const uint8_t *data = b.data() + 1 + addressBytes;
    // The count less address and checksum: an S1 record with count 0x13 carries 19 - 2 - 1 = 16
    // data bytes.
    const size_t dataCount = size_t(b[0]) - size_t(addressBytes) - 1;
    switch (type) {
    case '0':
        return true;
    case '1': case '2': case '3':
        if (!d.putAll(address, data, dataCount))
            return false;
        ++s.dataRecords;
        return true;
    case '5': case '6':
        if (dataCount != 0)
            return d.fail(QStringLiteral("a count record carries no data"));
        // Compared with the data records seen so far, so a count record may also stand in the
        // middle of a file, and more than once.
        if (address != s.dataRecords)
            return d.fail(QStringLiteral("the count record says %1 data records, the file has %2 before it")
                              .arg(address)
                              .arg(s.dataRecords));
        s.lastCount = address;
        return true;
    default:   // '7', '8', '9'
        if (dataCount != 0)
            return d.fail(QStringLiteral("a termination record carries no data"));
        s.endLine = d.line;
        return true;
    }
}

bool decodeSrec(QByteArrayView contents, Decoder &d)
{
    Lines lines(contents);
    QByteArrayView text;
    std::vector<uint8_t> b;
    SrecState state;
    int addressBytes = 0;
    while (lines.next(text)) {
        d.line = lines.number();
        if (text.isEmpty())
            continue;
        if (state.endLine)
            return d.trailingText(state.endLine, "termination");
        // text[1] exists once parseSrecFrame has succeeded, since that refuses lines shorter than
        // two characters.
        if (!parseSrecFrame(text, d, b, addressBytes) || !applySrecRecord(b, text[1], addressBytes, d, state))
            return false;
    }
    d.line = 0;
    if (state.endLine)
        return true;
    // Without a termination record only a count of every data record shows the file is whole.
    if (!state.lastCount)
        return d.fail(QStringLiteral("the file has no termination record (S7, S8 or S9); is it cut short?"));
    // The count matched when it was read, so a difference now can only come from data records that
    // followed it.
    if (*state.lastCount != state.dataRecords)
        return d.fail(QStringLiteral("the file has no termination record (S7, S8 or S9) and data records after its "
                                     "last count record; is it cut short?"));
    return true;
}

void appendHexByte(QByteArray &out, uint8_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.append(kDigits[value >> 4]);
    out.append(kDigits[value & 0xF]);
}

// ":" count, offset, type, data, checksum.
void appendHexRecord(QByteArray &out, uint8_t type, unsigned offset, const uint8_t *data, size_t count)
{
    std::array<uint8_t, 4> head = {uint8_t(count), uint8_t(offset >> 8), uint8_t(offset), type};
    out.append(':');
    for (uint8_t v : head)
        appendHexByte(out, v);
    for (size_t i = 0; i < count; ++i)
        appendHexByte(out, data[i]);
    // Negating the sum of head and data makes all bytes of the record add up to 0 in eight bits,
    // which is the condition parseHexFrame checks.
    appendHexByte(out, uint8_t(-(sumOf(head.data(), head.size()) + sumOf(data, count))));
    out.append("\r\n");
}

// "S" type, count, address of `addressBytes` bytes, data, checksum.
void appendSrecRecord(QByteArray &out, char type, int addressBytes, uint64_t address, const uint8_t *data,
                      size_t count)
{
    // For 16 data bytes and a two-byte address this is 19, written as 13. Callers keep the total
    // within 255.
    std::array<uint8_t, 5> head{};
    head[0] = uint8_t(count + size_t(addressBytes) + 1);
    // Writes the high byte first: three address bytes are taken with shifts of 16, 8 and 0.
    for (int i = 0; i < addressBytes; ++i)
        head[size_t(1 + i)] = uint8_t(address >> (8 * (addressBytes - 1 - i)));
    out.append('S');
    out.append(type);
    // The <= is intended: head holds the count byte in front of the address bytes.
    for (int i = 0; i <= addressBytes; ++i)
        appendHexByte(out, head[size_t(i)]);
    for (size_t i = 0; i < count; ++i)
        appendHexByte(out, data[i]);
    appendHexByte(out, uint8_t(~(sumOf(head.data(), size_t(addressBytes) + 1) + sumOf(data, count))));
    out.append("\r\n");
}

// The next record ends at a multiple of `perLine` (and never past `end`).
uint64_t recordEnd(uint64_t address, uint64_t end, int perLine)
{
    // With 16 per line, a record starting at 0x1005 ends at 0x1010, so later ones are aligned. The
    // result lies past `address` while that is below `end`, which is what makes the encoding loops
    // finish.
    return std::min(end, (address / uint64_t(perLine) + 1) * uint64_t(perLine));
}

QByteArray encodeHex(std::span<const uint8_t> bytes, uint32_t start, int perLine)
{
    QByteArray out;
    // 13 is the text around the data: the colon, eight digits of head, two of checksum and the
    // line end. It only sizes the reservation.
    out.reserve(qsizetype(bytes.size() / size_t(perLine) + 2) * (perLine * 2 + 13));
    const uint64_t end = uint64_t(start) + bytes.size();
    // No 32-bit address has this upper part, so the first pass writes an 04 record even when the
    // upper half is 0.
    uint64_t upper = ~uint64_t(0);
    for (uint64_t a = start; a < end;) {
        if (a >> 16 != upper) {
            upper = a >> 16;
            const uint8_t value[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            appendHexRecord(out, 0x04, 0, value, 2);
        }
        // The offset field has 16 bits, so a record must not cross a 64 KB boundary. With 100 per
        // line, the one starting at 65500 would run to 65600 and is cut at 65536.
        const uint64_t next = std::min(recordEnd(a, end, perLine), (upper + 1) << 16);
        appendHexRecord(out, 0x00, unsigned(a & 0xFFFF), bytes.data() + (a - start), size_t(next - a));
        a = next;
    }
    out.append(":00000001FF\r\n");
    return out;
}

QByteArray encodeSrec(std::span<const uint8_t> bytes, uint32_t start, int perLine)
{
    const uint64_t end = uint64_t(start) + bytes.size();
    // Empty input is treated separately because end - 1 would wrap when start is 0.
    const uint64_t highest = bytes.empty() ? start : end - 1;
    // The highest address sets one width for the whole file: a range ending at 0x7FFFF needs 3
    // bytes, which gives S2 data records and an S8 at the end.
    const int width = highest <= 0xFFFF ? 2 : highest <= 0xFFFFFF ? 3 : 4;
    const char dataType = char('0' + width - 1);     // S1, S2, S3
    const char endType = char('0' + 11 - width);     // S9, S8, S7

    QByteArray out;
    out.reserve(qsizetype(bytes.size() / size_t(perLine) + 4) * (perLine * 2 + 16));
    static constexpr uint8_t kHeader[] = {'z', 'e', 'l', 'n', 'o'};
    appendSrecRecord(out, '0', 2, 0, kHeader, sizeof kHeader);
    uint64_t records = 0;
    for (uint64_t a = start; a < end;) {
        const uint64_t next = recordEnd(a, end, perLine);
        appendSrecRecord(out, dataType, width, a, bytes.data() + (a - start), size_t(next - a));
        ++records;
        a = next;
    }
    // S5 holds a 16-bit count and S6 a 24-bit one. Beyond that no count is written, which
    // decodeSrec accepts because a termination record follows.
    if (records <= 0xFFFF)
        appendSrecRecord(out, '5', 2, records, nullptr, 0);
    else if (records <= 0xFFFFFF)
        appendSrecRecord(out, '6', 3, records, nullptr, 0);
    appendSrecRecord(out, endType, width, 0, nullptr, 0);
    return out;
}

QString quoted(const QString &path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

// Opens `path` for reading when it is a regular file; the open never waits on a FIFO.
bool openRegularFile(const QString &path, QFile &file, QString &error)
{
    qint64 length = 0;
    QString why;
    // The qualified name picks the shared function, which supplies the bare reason; this overload
    // adds the path to it.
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
        // Growing by at most 1 MiB at a time ties the memory used to what the file really
        // delivers, not to the limit.
        const qint64 chunk = std::min<qint64>(limit - out.size(), qint64(1) << 20);
        const qsizetype at = out.size();
        out.resize(at + chunk);
        const qint64 got = file.read(out.data() + at, chunk);
        if (got < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(quoted(path), file.errorString());
            return false;
        }
        // Cuts off the part of the chunk that a short read left unfilled; at the end of the file
        // that is all of it.
        out.resize(at + got);
        if (got == 0)
            break;
    }
    return true;
}

QString tooLargeText()
{
    return QStringLiteral("the file is larger than %1 MiB, too large for a text image")
        .arg(kMaxTextImageSize >> 20);
}

// Runs at compile time. Entry i is what byte i becomes after eight bitwise CRC steps: 0x80 shifts
// down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

} // namespace

// Judges by the part after the last dot, in either case. A name with another suffix, or none,
// counts as raw binary, so this never fails.
ImageFormat formatFromFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("hex") || suffix == QLatin1String("ihex"))
        return ImageFormat::Hex;
    static const QLatin1String kSrec[] = {QLatin1String("s19"), QLatin1String("s28"), QLatin1String("s37"),
                                          QLatin1String("srec"), QLatin1String("mot")};
    for (const QLatin1String &s : kSrec)
        if (suffix == s)
            return ImageFormat::Srec;
    return ImageFormat::Bin;
}

// Compares against formatName, so the names accepted are the ones printed. File suffixes such as
// s19 are not names here and give nullopt.
std::optional<ImageFormat> formatFromName(QStringView name)
{
    for (ImageFormat f : {ImageFormat::Bin, ImageFormat::Hex, ImageFormat::Srec})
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
    constexpr auto kChip = uint32_t(banks::kChipSize);
    // The start is tested first so that the subtraction cannot wrap; adding start and length
    // instead could overflow 32 bits.
    if (bankLength == 0 || bankStart >= kChip || bankLength > kChip - bankStart) {
        DecodedImage bad;
        bad.error = QStringLiteral("the bank %1 + %2 does not lie on the chip (%3)")
                        .arg(hexAddress(bankStart), hexAddress(bankLength), hexRange(0, kChip));
        return bad;
    }
    Decoder d(bankStart, bankLength);
    bool ok = false;
    if (contents.isEmpty()) {
        d.fail(QStringLiteral("the file is empty"));
    } else if (format == ImageFormat::Bin) {
        if (uint64_t(contents.size()) > bankLength) {
            d.fail(QStringLiteral("the file is longer than the bank %1").arg(d.bankText()));
        } else {
            // The result needs no check: the length was just compared with the bank, and a new
            // decoder holds no bytes to conflict with. A shorter file leaves 0xFF behind it.
            d.putAll(bankStart, reinterpret_cast<const uint8_t *>(contents.data()), size_t(contents.size()));
            ok = true;
        }
    } else if (contents.size() > kMaxTextImageSize) {
        d.fail(tooLargeText());
    } else {
        ok = format == ImageFormat::Hex ? decodeHex(contents, d) : decodeSrec(contents, d);
    }
    // The error text and the outside address are passed on after a failure as well; only the bytes
    // are dropped, so a partly decoded image cannot be used by mistake.
    DecodedImage out = std::move(d.image);
    out.ok = ok;
    if (!ok)
        out.bytes = {};
    return out;
}

bool readImageContents(const QString &path, ImageFormat format, QByteArray &contents, QString &error)
{
    QFile file;
    if (!openRegularFile(path, file, error))
        return false;
    const bool text = format != ImageFormat::Bin;
    // Refuses a large file before reading it. The limit below still matters for a file that grows
    // after this check.
    if (text && file.size() > kMaxTextImageSize) {
        error = tooLargeText();
        return false;
    }
    // One byte too many is enough for decodeImage to see the excess. For raw files the chip size
    // serves as the measure, as decodeImage accepts no bank longer than that.
    const qint64 limit = text ? kMaxTextImageSize + 1 : qint64(banks::kChipSize) + 1;
    return readUpTo(file, limit, contents, error, path);
}

QByteArray encodeImage(std::span<const uint8_t> bytes, uint32_t start, ImageFormat format, int bytesPerLine)
{
    // Both text formats address at most 32 bits. A range ending exactly at 4 GiB passes, one byte
    // more gives an empty array, so callers should not take empty output for an encoded image.
    if (uint64_t(start) + bytes.size() > (uint64_t(1) << 32))
        return QByteArray();
    // The S-record count byte sets the upper bound: 250 data bytes, four address bytes and the
    // checksum make 255. The lower bound keeps recordEnd from dividing by zero.
    const int perLine = std::clamp(bytesPerLine, 1, 250);
    switch (format) {
    case ImageFormat::Hex: return encodeHex(bytes, start, perLine);
    case ImageFormat::Srec: return encodeSrec(bytes, start, perLine);
    case ImageFormat::Bin: break;
    }
    // This constructor copies, so the result does not depend on the caller's buffer. Raw output
    // carries no addresses and ignores start.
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

// The usual CRC-32, with the register inverted at the start and at the end. Empty input gives 0,
// and the ASCII digits 123456789 give 0xCBF43926.
uint32_t crc32(std::span<const uint8_t> bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes)
        c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QString sha256Hex(std::span<const uint8_t> bytes)
{
    // A view without a copy; the range is at most the chip's size.
    const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
    // The view is used only within this call, while the caller's bytes are still there. The result
    // is 64 lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(view, QCryptographicHash::Sha256).toHex());
}

} // namespace zelno::buffer
