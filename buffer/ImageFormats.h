// Image files of the command line: raw binary, Intel HEX and Motorola S-record.
//
// Addresses are chip addresses (0x00000..0xFFFFF) everywhere. A load targets a bank
// (start, length) and yields exactly `length` bytes for [start, start + length); where
// the file says nothing the byte is 0xFF.
//
// Reading:
// - raw: the file maps to the bank's start; a shorter file is padded, a longer one or
//   an empty one is refused.
// - Intel HEX: records 00 (data), 01 (end of file), 02 (segment base, value * 16),
//   04 (linear base, value << 16); 03 and 05 (start address) are checked and ignored.
//   The end-of-file record is required and only blank lines may follow it.
// - S-record: S0 (header, ignored), S1/S2/S3 (data, 16/24/32-bit address), S5/S6
//   (count of the data records before it, checked), S7/S8/S9 (termination, required;
//   only blank lines may follow it).
// - Lines end in LF or CR LF; blank lines and trailing blanks are fine; hex digits in
//   either case; every checksum and byte count is checked.
// - A byte outside the bank is an error naming the first such address in file order.
//   The same address given twice is an error only when the values differ.
// Errors are English sentences, with "line N: " in front where a line is to blame.
//
// Writing: every byte of the range, upper-case hex, CR LF line ends.
// - Intel HEX: a 04 record at the start and whenever the upper 16 bits change, data
//   records aligned to `bytesPerLine` (never crossing 64 KB), ":00000001FF" at the end.
// - S-record: an S0 header, data records of the smallest width that holds the range's
//   highest address (S1/S2/S3), an S5 (or S6) count, the matching S9/S8/S7.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "base/QtCompat.h"
#include "buffer/Checksums.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelno::buffer {

// The value of one hexadecimal digit, -1 for any other character.
int hexValue(char c);

enum class ImageFormat { Bin, Hex, Srec };
inline constexpr ImageFormat kImageFormats[] = {ImageFormat::Bin, ImageFormat::Hex, ImageFormat::Srec};

// Text images larger than this are refused unread: a full chip in HEX is under 3 MiB.
inline constexpr qint64 kMaxTextImageSize = qint64(64) * 1024 * 1024;

// By extension, case-insensitive: .hex .ihex -> Hex; .s19 .s28 .s37 .srec .mot -> Srec;
// anything else (no extension included) -> Bin.
ImageFormat formatFromFileName(const QString &path);
// "bin", "hex" or "srec" (any case); nothing for other names.
std::optional<ImageFormat> formatFromName(QStringView name);
// "bin", "hex" or "srec".
QString formatName(ImageFormat format);
// "Intel HEX", "Motorola S-record"; empty for the raw binary.
QString formatLongName(ImageFormat format);
// The extensions that select it, lower case without the dot; none for the raw binary,
// which is what any other name gets.
QStringList formatExtensions(ImageFormat format);

struct DecodedImage {
    bool ok = false;
    QString error;               // set when !ok
    std::vector<uint8_t> bytes;  // the bank's length; 0xFF where the file had nothing
    uint32_t dataBytes = 0;      // addresses of the bank the file gave a value
    int64_t outside = -1;        // the address that ended it, when it lay outside the bank
    int64_t lowest = -1;         // the lowest and highest address given a value; -1: none
    int64_t highest = -1;
};

// Decodes a whole file's contents into the bank [bankStart, bankStart + bankLength).
// The bank must lie on the chip and not be empty.
DecodedImage decodeImage(QByteArrayView contents, ImageFormat format, uint32_t bankStart,
                         uint32_t bankLength);
// What decodeImage gives for the bank [bankStart, bankStart + bankLength), taken from
// `chip`: the same contents decoded against the whole chip, so the file is not decoded
// again. Nothing when the bank refuses the file (or `chip` is refused or not the whole
// chip): only a decode against the bank names the line of the first byte outside it.
std::optional<DecodedImage> bankPart(const DecodedImage &chip, ImageFormat format, uint32_t bankStart,
                                     uint32_t bankLength);
// Reads a regular file's contents for decodeImage later, when the bank is not known
// yet: as much as any bank may take (one byte more tells a too long file), refusing
// text files larger than kMaxTextImageSize unread. The error names the file.
bool readImageContents(const QString &path, ImageFormat format, QByteArray &contents, QString &error);

// The file contents for `bytes` at chip address `start`. bytesPerLine (data bytes per
// record, text formats only) is clamped to 1..250; 16 and 32 are the usual choices.
// Empty when start + bytes.size() goes past 4 GiB.
QByteArray encodeImage(std::span<const uint8_t> bytes, uint32_t start, ImageFormat format,
                       int bytesPerLine = 16);
// Writes `contents` to `path` through a temporary file renamed into place; where the
// folder refuses new files, an existing writable file is overwritten in place. A path
// that exists and is no regular file is refused. On failure `error` (if given) gets
// a sentence naming the file.
bool saveImageFile(const QString &path, QByteArrayView contents, QString *error);

} // namespace zelno::buffer
