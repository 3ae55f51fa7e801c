// Motorola S-record: S0 to S9 read, S0, S1 to S3, S5 or S6 and S7 to S9 written.
#include "buffer/ImageRecords.h"

#include <array>
#include <cctype>
#include <optional>

namespace zelno::buffer::records {

namespace {

// The ones' complement of the sum of the count, address and data bytes.
uint8_t srecChecksum(uint8_t sum) { return uint8_t(~sum); }

// The address width of S-record `type` (the character after 'S') into `addressBytes`.
bool srecAddressBytes(char type, Decoder &d, int &addressBytes)
{
    switch (type) {
    case '0': case '1': case '5': case '9': addressBytes = 2; return true;
    case '2': case '6': case '8': addressBytes = 3; return true;
    case '3': case '7': addressBytes = 4; return true;
    default:
        if (std::isalnum(static_cast<unsigned char>(type)))
            return d.fail(QStringLiteral("unknown record type S") + QLatin1Char(type));
        return d.fail(QStringLiteral("%1 at column 2 is no record type").arg(describeChar(type)));
    }
}

// 'S', the type, then hex pairs: byte count, address, data, checksum. `b` gets the pairs.
bool parseSrecFrame(QByteArrayView text, Decoder &d, std::vector<uint8_t> &b, int &addressBytes)
{
    if (text[0] != 'S')
        return d.fail(QStringLiteral("a record starts with 'S', not %1").arg(describeChar(text[0])));
    if (text.size() < 2)
        return d.fail(QStringLiteral("the record is too short"));
    const char type = text[1];
    if (!srecAddressBytes(type, d, addressBytes) || !d.parsePairs(text.sliced(2), 3, b))
        return false;
    if (b.empty())
        return d.fail(QStringLiteral("the record is too short"));
    const size_t count = b[0];
    if (b.size() != count + 1)
        return d.fail(QStringLiteral("the byte count says %1 bytes follow it, the line has %2")
                          .arg(count)
                          .arg(b.size() - 1));
    if (count < size_t(addressBytes) + 1)
        return d.fail(QStringLiteral("the byte count %1 leaves no room for the address and checksum of an S%2 record")
                          .arg(count)
                          .arg(QLatin1Char(type)));
    return d.checkSum(srecChecksum(sumOf(b.data(), b.size() - 1)), b.back());
}

// What the S-records so far have set up for the ones that follow.
struct SrecState {
    uint64_t dataRecords = 0;
    // The last count record: tools that give no start address end the file with it.
    std::optional<uint64_t> lastCount;
};

// `b` is a record of `type` whose frame checked out.
bool applySrecRecord(const std::vector<uint8_t> &b, char type, int addressBytes, Decoder &d, SrecState &s)
{
    uint64_t address = 0;
    for (int i = 0; i < addressBytes; ++i)
        address = address << 8 | b[size_t(1 + i)];
    const uint8_t *data = b.data() + 1 + addressBytes;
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
        if (address != s.dataRecords)
            return d.fail(QStringLiteral("the count record says %1 data records, the file has %2 before it")
                              .arg(address)
                              .arg(s.dataRecords));
        s.lastCount = address;
        return true;
    default:   // '7', '8', '9'
        if (dataCount != 0)
            return d.fail(QStringLiteral("a termination record carries no data"));
        d.endLine = d.line;
        return true;
    }
}

// "S" type, count, address of `addressBytes` bytes, data, checksum.
void appendSrecRecord(QByteArray &out, char type, int addressBytes, uint64_t address, const uint8_t *data,
                      size_t count)
{
    std::array<uint8_t, 5> head{};
    head[0] = uint8_t(count + size_t(addressBytes) + 1);
    for (int i = 0; i < addressBytes; ++i)
        head[size_t(1 + i)] = uint8_t(address >> (8 * (addressBytes - 1 - i)));
    out.append('S');
    out.append(type);
    appendRecordBytes(out, std::span(head).first(size_t(addressBytes) + 1), data, count, srecChecksum);
}

} // namespace

bool decodeSrec(QByteArrayView contents, Decoder &d)
{
    std::vector<uint8_t> b;
    SrecState state;
    int addressBytes = 0;
    if (!d.readLines(contents, "termination", [&](QByteArrayView text) {
            return parseSrecFrame(text, d, b, addressBytes) && applySrecRecord(b, text[1], addressBytes, d, state);
        }))
        return false;
    if (d.endLine)
        return true;
    // Without a termination record only a count of every data record shows the file is whole.
    if (!state.lastCount)
        return d.fail(QStringLiteral("the file has no termination record (S7, S8 or S9); is it cut short?"));
    if (*state.lastCount != state.dataRecords)
        return d.fail(QStringLiteral("the file has no termination record (S7, S8 or S9) and data records after its "
                                     "last count record; is it cut short?"));
    return true;
}

QByteArray encodeSrec(std::span<const uint8_t> bytes, uint32_t start, int perLine)
{
    const uint64_t end = uint64_t(start) + bytes.size();
    const uint64_t highest = bytes.empty() ? start : end - 1;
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
    if (records <= 0xFFFF)
        appendSrecRecord(out, '5', 2, records, nullptr, 0);
    else if (records <= 0xFFFFFF)
        appendSrecRecord(out, '6', 3, records, nullptr, 0);
    appendSrecRecord(out, endType, width, 0, nullptr, 0);
    return out;
}

} // namespace zelno::buffer::records
