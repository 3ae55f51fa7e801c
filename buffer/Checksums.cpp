// CRC-32 and SHA-256 of a byte range.
#include "buffer/Checksums.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <array>

namespace zelno::buffer {

namespace {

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
    return QString::fromLatin1(QCryptographicHash::hash(view, QCryptographicHash::Sha256).toHex());
}

} // namespace zelno::buffer
