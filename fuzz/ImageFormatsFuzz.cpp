// Fuzzes the image decoders with arbitrary contents and banks, and the encoders with
// arbitrary bytes. Checks that a decode either fails with a message and no bytes or
// yields exactly the bank, that raw files map byte for byte, and that whatever decodes
// (and any bytes at all) survive an encode and decode in every format unchanged.
//
// Input: byte 0 format, byte 1 bank choice, byte 2 bytes per line and where the encoded
// bytes go, then the file's contents.
#include "banks/Banks.h"
#include "buffer/ImageFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace zelno::buffer;
using zelno::banks::kChipSize;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Bank { uint32_t start, length; };
// Small banks at the chip's edges and around 64 KB boundaries reach every path of the
// parsers; whole banks of the chip cost fresh pages on every run and add nothing here.
constexpr Bank kBanks[] = {
    {0xFFF00, 0x100}, {0x1FFF0, 0x20}, {0x00000, 0x10}, {0x0FFF8, 0x10},
    {0x40000, 0x10000}, {0x7FFF0, 0x20}, {0xFFFFF, 0x1}, {0xC0000, 0x40001},   // the last is no bank
};

constexpr ImageFormat kFormats[] = {ImageFormat::Bin, ImageFormat::Hex, ImageFormat::Srec};

// Encodes `bytes` at `start` in every format and decodes them into that range again.
void checkRoundTrips(std::span<const uint8_t> bytes, uint32_t start, int perLine)
{
    for (ImageFormat f : kFormats) {
        const QByteArray text = encodeImage(bytes, start, f, perLine);
        const DecodedImage back = decodeImage(text, f, start, uint32_t(bytes.size()));
        check(back.ok);
        check(back.dataBytes == bytes.size());
        check(std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin(), bytes.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const ImageFormat format = kFormats[data[0] % 3];
    const Bank bank = kBanks[data[1] % std::size(kBanks)];
    const int perLine = 1 + data[2] % 64;
    const std::span<const uint8_t> content(data + 3, size - 3);
    const QByteArrayView view(reinterpret_cast<const char *>(content.data()), qsizetype(content.size()));

    const DecodedImage d = decodeImage(view, format, bank.start, bank.length);
    const bool validBank = uint64_t(bank.start) + bank.length <= kChipSize;
    if (!d.ok) {
        check(!d.error.isEmpty() && d.bytes.empty());
    } else {
        check(validBank && d.error.isEmpty());
        check(d.bytes.size() == bank.length && d.dataBytes <= bank.length);
        const auto set = std::count_if(d.bytes.begin(), d.bytes.end(), [](uint8_t b) { return b != 0xFF; });
        check(size_t(set) <= d.dataBytes);
    }
    if (format == ImageFormat::Bin && validBank) {
        // Raw: loaded exactly when it fits, padded with 0xFF.
        check(d.ok == (!content.empty() && content.size() <= bank.length));
        if (d.ok) {
            check(std::equal(content.begin(), content.end(), d.bytes.begin()));
            check(std::all_of(d.bytes.begin() + qsizetype(content.size()), d.bytes.end(),
                              [](uint8_t b) { return b == 0xFF; }));
            check(d.dataBytes == content.size());
        }
    }
    // What decoded comes back the same through every format (not the 64 KB bank: speed).
    if (d.ok && bank.length <= 0x100)
        checkRoundTrips(d.bytes, bank.start, perLine);

    // Any bytes at all, at a place on the chip chosen by the input.
    if (!content.empty() && content.size() <= kChipSize) {
        const uint32_t room = kChipSize - uint32_t(content.size());
        const uint32_t start = (uint32_t(data[2]) * 0x1003u + uint32_t(content.size()) * 0x3Fu) % (room + 1);
        checkRoundTrips(content, start, perLine);
    }
    return 0;
}
