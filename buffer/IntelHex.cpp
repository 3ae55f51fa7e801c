// Intel HEX: records 00, 01, 02, 04 read (03 and 05 checked), 04 and 00 written.
#include "buffer/ImageRecords.h"

#include <algorithm>
#include <array>

namespace zelno::buffer::records {

namespace {

// The two's complement of the sum of the record's other bytes.
uint8_t hexChecksum(uint8_t sum) { return uint8_t(-sum); }

// ':' then hex pairs: byte count, offset (2), type, data, checksum. `b` gets the pairs.
bool parseHexFrame(QByteArrayView text, Decoder &d, std::vector<uint8_t> &b)
{
    if (text[0] != ':')
        return d.fail(QStringLiteral("a record starts with ':', not %1").arg(describeChar(text[0])));
    if (!d.parsePairs(text.sliced(1), 2, b))
        return false;
    if (b.size() < 5)
        return d.fail(QStringLiteral("the record is too short"));
    const size_t count = b[0];
    if (b.size() != count + 5)
        return d.fail(QStringLiteral("the byte count says %1 data bytes, the line has %2")
                          .arg(count)
                          .arg(b.size() - 5));
    return d.checkSum(hexChecksum(sumOf(b.data(), b.size() - 1)), b.back());
}

// What the HEX records so far have set up for the ones that follow.
struct HexState {
    uint64_t base = 0;
    bool segmented = false;   // 02 bases wrap the offset within 64 KB, 04 bases do not
};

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
        d.endLine = d.line;
        return true;
    case 0x02:   // segment base: the value * 16
    case 0x04:   // linear base: the value << 16
        if (!hexCountIs(d, type, count, 2))
            return false;
        s.segmented = type == 0x02;
        s.base = (uint64_t(data[0]) << 8 | data[1]) << (s.segmented ? 4 : 16);
        return true;
    case 0x03:
    case 0x05:
        // Start addresses: nothing to do with the flash contents.
        return hexCountIs(d, type, count, 4);
    default:
        return d.fail(QStringLiteral("unknown record type %1").arg(hexByte2(type)));
    }
}

// ":" count, offset, type, data, checksum.
void appendHexRecord(QByteArray &out, uint8_t type, unsigned offset, const uint8_t *data, size_t count)
{
    const std::array<uint8_t, 4> head = {uint8_t(count), uint8_t(offset >> 8), uint8_t(offset), type};
    out.append(':');
    appendRecordBytes(out, head, data, count, hexChecksum);
}

} // namespace

bool decodeHex(QByteArrayView contents, Decoder &d)
{
    std::vector<uint8_t> b;
    HexState state;
    if (!d.readLines(contents, "end-of-file",
                     [&](QByteArrayView text) { return parseHexFrame(text, d, b) && applyHexRecord(b, d, state); }))
        return false;
    if (!d.endLine)
        return d.fail(QStringLiteral("the file has no end-of-file record (:00000001FF); is it cut short?"));
    return true;
}

QByteArray encodeHex(std::span<const uint8_t> bytes, uint32_t start, int perLine)
{
    QByteArray out;
    out.reserve(qsizetype(bytes.size() / size_t(perLine) + 2) * (perLine * 2 + 13));
    const uint64_t end = uint64_t(start) + bytes.size();
    uint64_t upper = ~uint64_t(0);
    for (uint64_t a = start; a < end;) {
        if (a >> 16 != upper) {
            upper = a >> 16;
            const uint8_t value[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            appendHexRecord(out, 0x04, 0, value, 2);
        }
        const uint64_t next = std::min(recordEnd(a, end, perLine), (upper + 1) << 16);
        appendHexRecord(out, 0x00, unsigned(a & 0xFFFF), bytes.data() + (a - start), size_t(next - a));
        a = next;
    }
    out.append(":00000001FF\r\n");
    return out;
}

} // namespace zelno::buffer::records
