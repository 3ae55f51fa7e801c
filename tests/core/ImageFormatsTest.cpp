// Image files of the command line: format choice, decoding into a bank with every way a
// file can be wrong, exact encoder output, round trips, file loading and atomic saving.
#include "buffer/ImageFormats.h"

#include "banks/Banks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelno::buffer;
using namespace std::literals;

namespace {

// The length comes from the view, not from a terminating zero, so text with embedded zero bytes,
// such as the raw image 01 00 FF, arrives whole.
QByteArray bytesOf(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Since 131 is odd, each 256 bytes run through all 256 values. The term i >> 9 adds one every 512
// bytes, so blocks that lie apart differ: with seed 0 the byte at 0 is 0x00, at 0x200 it is 0x01
// and at 0x10000 it is 0x80. Data placed in a neighbouring 64 KB segment therefore shows up in a
// comparison. The sequence repeats only after 0x20000 bytes.
std::vector<uint8_t> pattern(size_t n, unsigned seed = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + (i >> 9) + seed);
    return v;
}

// The span owns nothing, so the array must outlive it. Passing a temporary straight into a call is
// fine, because it lives until the end of the full expression; keeping the span in a variable
// would leave it dangling.
std::span<const uint8_t> spanOf(const QByteArray &b)
{
    return {reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker makes a failed open differ from an empty file, so a comparison with expected
    // contents fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    // Opening for writing also empties an existing file, so nothing of a longer earlier content
    // stays behind. A short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

// Splits at LF only, so a CR stays at the end of its line and callers can check for it:
// "a\r\nb\r\n" gives "a\r" and "b\r".
std::vector<QByteArray> linesOf(const QByteArray &text)
{
    std::vector<QByteArray> out;
    for (const QByteArray &l : text.split('\n'))
        out.push_back(l);
    // Text ending in LF splits into one empty piece too many. Only that one is dropped; a real
    // blank line before it is kept.
    if (!out.empty() && out.back().isEmpty())
        out.pop_back();
    return out;
}

} // namespace

TEST(ImageFormatsNames, FromFileNameAndFormatName)
{
    // The last suffix decides, in either letter case, so a.hex.bin is raw. A dot in a folder name
    // does not count, which dir.hex/image checks, and an unknown or absent suffix falls back to
    // raw.
    const std::pair<const char *, ImageFormat> byFile[] = {
        {"a.hex", ImageFormat::Hex},   {"A.HEX", ImageFormat::Hex},      {"dir.x/b.ihex", ImageFormat::Hex},
        {"a.s19", ImageFormat::Srec},  {"a.S28", ImageFormat::Srec},     {"a.s37", ImageFormat::Srec},
        {"a.SRec", ImageFormat::Srec}, {"a.mot", ImageFormat::Srec},     {"a.bin", ImageFormat::Bin},
        {"a.rom", ImageFormat::Bin},   {"dir.hex/image", ImageFormat::Bin}, {"a.hex.bin", ImageFormat::Bin},
        {"image", ImageFormat::Bin},
    };
    for (const auto &[name, format] : byFile)
        EXPECT_EQ(formatFromFileName(QString::fromLatin1(name)), format) << name;

    // Each name must lead back to its own format, in upper case too.
    for (ImageFormat f : {ImageFormat::Bin, ImageFormat::Hex, ImageFormat::Srec}) {
        EXPECT_EQ(formatFromName(formatName(f)), f);
        EXPECT_EQ(formatFromName(formatName(f).toUpper()), f);
    }
    EXPECT_EQ(formatName(ImageFormat::Srec).toStdString(), "srec");
    // Format names are a separate set from file suffixes: "ihex" chooses a format as a suffix but
    // is refused as a name. A trailing blank is not trimmed either.
    for (const char *bad : {"", "ihex", "s19", "binary", "hex "})
        EXPECT_FALSE(formatFromName(QString::fromLatin1(bad))) << bad;
}

TEST(ImageFormatsChecksums, KnownValues)
{
    // This is the published check value of the common CRC-32, so it fixes polynomial, bit order
    // and final inversion at once.
    EXPECT_EQ(crc32(spanOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32({}), 0u);
    // A single zero byte must not give the same sum as no bytes at all. It would if the register
    // started at zero and were not inverted at the end.
    EXPECT_EQ(crc32(spanOf(QByteArray(1, '\0'))), 0xD202EF8Du);
    EXPECT_EQ(sha256Hex(spanOf("abc")).toStdString(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex({}).toStdString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Exact output, so that an encoder and a decoder sharing a mistake cannot hide it.
TEST(ImageFormatsEncode, ExactText)
{
    struct Case {
        const char *what;
        ImageFormat format;
        uint32_t start;
        std::vector<uint8_t> bytes;
        // The greatest number of data bytes in one record; raw output has no records and ignores
        // it.
        int perLine;
        std::string_view text;
    };
    // The texts pin down checksums and record splits. From 0x4FFFE, four bytes cannot share one
    // record, as the 16-bit offset ends at 0x4FFFF: two go out under base 0004, two under base
    // 0005. The first of these sums 02+FF+FE+00+11+22 to 0x232, and the two's complement of 0x32
    // is CE. S-records use the one's complement: 06+1F+F0+A5+5A+00 is 0x214, which gives EB. Data
    // ending exactly at 0xFFFF must not bring a second base record.
    const Case cases[] = {
        {"hex crossing 64 KB", ImageFormat::Hex, 0x4FFFE, {0x11, 0x22, 0x33, 0x44}, 16,
         ":020000040004F6\r\n:02FFFE001122CE\r\n:020000040005F5\r\n:02000000334487\r\n:00000001FF\r\n"},
        {"hex records end on a line boundary", ImageFormat::Hex, 0xFFF8, std::vector<uint8_t>(8, 0), 16,
         ":020000040000FA\r\n:08FFF800000000000000000001\r\n:00000001FF\r\n"},
        {"hex of nothing", ImageFormat::Hex, 0x40000, {}, 16, ":00000001FF\r\n"},
        {"srec within 64 KB uses S1", ImageFormat::Srec, 0x1FF0, {0xA5, 0x5A, 0x00}, 16,
         "S00800007A656C6E6FCF\r\nS1061FF0A55A00EB\r\nS5030001FB\r\nS9030000FC\r\n"},
        {"srec of chip addresses uses S2", ImageFormat::Srec, 0xFFFFE, {0x01, 0x02}, 1,
         "S00800007A656C6E6FCF\r\nS2050FFFFE01ED\r\nS2050FFFFF02EB\r\nS5030002FA\r\nS804000000FB\r\n"},
        {"srec past 16 MB uses S3", ImageFormat::Srec, 0x01000000, {0x42}, 16,
         "S00800007A656C6E6FCF\r\nS3060100000042B6\r\nS5030001FB\r\nS70500000000FA\r\n"},
        {"bin", ImageFormat::Bin, 0x40000, {0x00, 0xFF, 0x0A}, 16, "\x00\xFF\x0A"sv},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeImage(c.bytes, c.start, c.format, c.perLine).toStdString(), c.text);
    }
}

// Whole banks out and back in, with the shape of the text checked on the way.
TEST(ImageFormatsEncode, RoundTripsWholeBanks)
{
    struct Case { ImageFormat format; uint32_t start, length; int perLine; };
    // The odd starts cross a 64 KB border in the middle of a line. The S-record bank of 0x10000
    // bytes from 0 ends at 0xFFFF, the last address that two address bytes can hold, and the 1 MB
    // bank at 16 per line needs 0x10000 data records, one more than an S5 count can hold.
    const Case cases[] = {
        {ImageFormat::Bin, 0x00000, 0x100000, 16},  {ImageFormat::Bin, 0xC0000, 0x40000, 16},
        {ImageFormat::Hex, 0x00000, 0x100000, 16},  {ImageFormat::Hex, 0xC0000, 0x40000, 32},
        {ImageFormat::Hex, 0x1FFF5, 0x20, 16},      {ImageFormat::Srec, 0x00000, 0x100000, 16},
        {ImageFormat::Srec, 0xC0000, 0x40000, 32},  {ImageFormat::Srec, 0x00000, 0x10000, 32},
        {ImageFormat::Srec, 0x0FFF3, 0x23, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << formatName(c.format).toStdString() << " at 0x" << std::hex
                                        << c.start << " length 0x" << c.length << " by " << std::dec
                                        << c.perLine);
        // The seed depends on the start, so the bank at 0xC0000 adds 0xC0 to each byte and does
        // not look like the beginning of the one at 0.
        const std::vector<uint8_t> bytes = pattern(c.length, c.start >> 12);
        const QByteArray text = encodeImage(bytes, c.start, c.format, c.perLine);
        const DecodedImage back = decodeImage(text, c.format, c.start, c.length);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_TRUE(back.bytes == bytes);
        // The bytes that the file supplied are counted; here they fill the bank, so the count
        // equals its length.
        EXPECT_EQ(back.dataBytes, c.length);
        // Raw output is the bytes themselves, so the checks on lines and letters below do not
        // apply to it.
        if (c.format == ImageFormat::Bin)
            continue;

        // Equal counts mean that no LF stands without a CR before it.
        EXPECT_EQ(text.count("\n"), text.count("\r\n"));
        EXPECT_EQ(text, text.toUpper());
        const std::vector<QByteArray> lines = linesOf(text);
        const uint32_t last = c.start + c.length - 1;
        size_t dataLines = 0;
        size_t longest = 0;
        if (c.format == ImageFormat::Hex) {
            // Counts the 64 KB segments the bank touches, first and last included: 0x1FFF5 with
            // length 0x20 ends at 0x20014, so 2 - 1 + 1 = 2 base records are due.
            const size_t segments = (last >> 16) - (c.start >> 16) + 1;
            size_t baseLines = 0;
            for (const QByteArray &l : lines) {
                baseLines += l.startsWith(":02000004");
                // The type follows the colon, two digits of byte count and four of offset, hence
                // position 7. Type 00 is data, and its byte count covers the data bytes alone.
                if (l.mid(7, 2) == "00") {
                    ++dataLines;
                    longest = std::max<size_t>(longest, l.mid(1, 2).toUInt(nullptr, 16));
                }
            }
            EXPECT_EQ(baseLines, segments);
            EXPECT_TRUE(lines.front().startsWith(":02000004"));
            EXPECT_EQ(lines.back().toStdString(), ":00000001FF\r");
        } else {
            // One address width serves the whole file and follows from the last address, not the
            // first. The bank from 0x0FFF3 ends at 0x10015, so even its records below 0x10000 must
            // be S2.
            const int width = last <= 0xFFFF ? 2 : 3;
            EXPECT_TRUE(lines.front().startsWith("S0"));
            for (const QByteArray &l : lines)
                if (l[1] >= '1' && l[1] <= '3') {
                    EXPECT_EQ(l[1], width == 2 ? '1' : '2') << l.toStdString();
                    ++dataLines;
                    // An S-record's count also covers the address and the checksum, so both are
                    // taken off: an S2 record with count 0x14 carries 20 - 3 - 1 = 16 data bytes.
                    longest = std::max<size_t>(longest, l.mid(2, 2).toUInt(nullptr, 16) - width - 1);
                }
            // The count record stands just before the termination. S5 holds a 16-bit number, so
            // 0x10000 data records need S6.
            EXPECT_EQ(lines[lines.size() - 2].left(2).toStdString(), dataLines <= 0xFFFF ? "S5" : "S6");
            // The termination type must match the address width of the data: S9 goes with S1, S8
            // with S2.
            EXPECT_EQ(lines.back()[1], width == 2 ? '9' : '8');
        }
        // At least one record must be filled to the limit and none may exceed it.
        EXPECT_EQ(longest, size_t(c.perLine));
        // With an aligned start the lengths in the table divide evenly, so the number of records
        // is exact. An unaligned start gives shorter records at the ends, which is why those cases
        // are left out.
        if (c.start % c.perLine == 0)
            EXPECT_EQ(dataLines, c.length / c.perLine);
    }
}

TEST(ImageFormatsDecode, AcceptedFiles)
{
    struct Case {
        const char *what;
        ImageFormat format;
        uint32_t start, length;
        std::string_view text;
        // Addresses are absolute on the chip, not offsets into the bank.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> expected;   // the rest is 0xFF
    };
    // A type 02 base is multiplied by 16, so 5000 with offset 0200 gives 0x50200. Under such a
    // base the offset wraps: two bytes from FFFF land at 0x4FFFF and 0x40000, not at 0x50000.
    // Count records are running totals, here 3 and then 4, and the S1 record without data counts
    // too; its address 0 lies outside the bank but does no harm, as it places no byte. A missing
    // termination is accepted when the file ends with a count that covers all data records.
    const Case cases[] = {
        {"hex with gaps, both kinds of base, start addresses ignored", ImageFormat::Hex, 0x00000, 0x100000,
         ":020000040004F6\r\n:0400100001020304E2\r\n:01010000AA54\r\n:020000025000AC\r\n:02020000BBCC75\r\n"
         ":0400000500001234B1\r\n:0400000300001234B3\r\n:00000001FF\r\n",
         {{0x40010, {1, 2, 3, 4}}, {0x40100, {0xAA}}, {0x50200, {0xBB, 0xCC}}}},
        {"segment base is the value times 16", ImageFormat::Hex, 0x40000, 0x10000,
         ":020000024001BB\n:02000000DEAD73\n:00000001FF\n", {{0x40010, {0xDE, 0xAD}}}},
        {"segment offset wraps within 64 KB", ImageFormat::Hex, 0x40000, 0x10000,
         ":020000024000BC\n:02FFFF000102FD\n:00000001FF\n", {{0x40000, {0x02}}, {0x4FFFF, {0x01}}}},
        {"hex: LF, blank lines, trailing blanks, lower case, a byte repeated with its value",
         ImageFormat::Hex, 0x40000, 0x40000,
         "\n:020000040004f6  \n\n:0400100001020304e2\t\r\n:0100110002EC\n:00000001ff \r\n\r\n\n",
         {{0x40010, {1, 2, 3, 4}}}},
        {"hex of only the end record", ImageFormat::Hex, 0xC0000, 0x40000, ":00000001FF\r\n", {}},
        {"srec with gaps, mixed widths, counts checked twice", ImageFormat::Srec, 0x40000, 0x20000,
         "S0060000686472BB\r\nS207040010010203DE\r\nS3060005000009EB\r\nS1030000FC\r\nS5030003F9\r\n"
         "S20504002007CF\r\nS5030004F8\r\nS70500000000FA\r\n",
         {{0x40010, {1, 2, 3}}, {0x40020, {7}}, {0x50000, {9}}}},
        {"srec: LF, blank lines, trailing blanks, lower case", ImageFormat::Srec, 0x40000, 0x40000,
         "\nS207040010010203de \n\nS5030001fb\r\nS804000000fb\t\r\n\r\n", {{0x40010, {1, 2, 3}}}},
        {"srec without a count record", ImageFormat::Srec, 0x40000, 0x40000, "S207040010010203DE\nS804000000FB\n",
         {{0x40010, {1, 2, 3}}}},
        {"srec ending with a count of every data record, no termination", ImageFormat::Srec, 0x40000, 0x40000,
         "S0060000686472BB\r\nS207040010010203DE\r\nS20504002007CF\r\nS5030002FA\r\n\r\n",
         {{0x40010, {1, 2, 3}}, {0x40020, {7}}}},
        {"raw shorter than the bank", ImageFormat::Bin, 0xFFFF0, 0x10, "\x01\x00\xFF"sv,
         {{0xFFFF0, {0x01, 0x00, 0xFF}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedImage d = decodeImage(bytesOf(c.text), c.format, c.start, c.length);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        ASSERT_EQ(d.bytes.size(), c.length);
        // Starting from 0xFF means that the comparison also checks the gaps, not just the
        // addresses the file names.
        std::vector<uint8_t> want(c.length, 0xFF);
        uint32_t given = 0;
        for (const auto &[address, values] : c.expected) {
            std::copy(values.begin(), values.end(), want.begin() + (address - c.start));
            given += uint32_t(values.size());
        }
        EXPECT_TRUE(d.bytes == want);
        // Addresses are counted, not bytes read: the hex case that repeats the byte at 0x40011
        // supplies five bytes but must report 4.
        EXPECT_EQ(d.dataBytes, given);
    }
}

// A file decoded once against the whole chip gives every bank exactly what decoding it
// against that bank gives, or nothing where that decode refuses it (its error names the
// line): a raw file placed at the bank's start, records at their own addresses.
TEST(ImageFormatsDecode, BankPartIsTheBanksOwnDecode)
{
    std::vector<uint8_t> ffTail = pattern(0x40000, 5);
    ffTail.back() = 0xFF;   // a 0xFF the file gives is data all the same
    const auto raw = [](const std::vector<uint8_t> &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); };
    const struct {
        const char *what;
        ImageFormat format;
        QByteArray contents;
    } files[] = {
        {"raw of one byte", ImageFormat::Bin, QByteArray(1, '\x5A')},
        {"raw of a block, its last byte 0xFF", ImageFormat::Bin, raw(ffTail)},
        {"raw one byte longer than a block", ImageFormat::Bin, raw(pattern(0x40001, 1))},
        {"raw of half the chip", ImageFormat::Bin, raw(pattern(0x80000, 2))},
        {"raw of the whole chip", ImageFormat::Bin, raw(pattern(0x100000, 3))},
        {"hex of the whole chip", ImageFormat::Hex, encodeImage(pattern(0x100000, 4), 0, ImageFormat::Hex, 32)},
        {"hex in block 2, segment offset wrapping", ImageFormat::Hex,
         bytesOf(":020000024000BC\n:02FFFF000102FD\n:00000001FF\n")},
        {"hex over the edge of blocks 1 and 2", ImageFormat::Hex, encodeImage(pattern(0x20, 6), 0x3FFF0, ImageFormat::Hex)},
        {"hex: data in block 1, a 0xFF in block 4", ImageFormat::Hex,
         bytesOf(":0400100001020304E2\n:02000004000CEE\n:01000000FF00\n:00000001FF\n")},
        {"hex of one 0xFF in block 4", ImageFormat::Hex, bytesOf(":02000004000CEE\n:01000000FF00\n:00000001FF\n")},
        {"hex of only the end record", ImageFormat::Hex, bytesOf(":00000001FF\r\n")},
        {"srec over the edge of the halves", ImageFormat::Srec, encodeImage(pattern(0x100, 7), 0x7FF80, ImageFormat::Srec)},
        {"srec in block 4", ImageFormat::Srec, encodeImage(pattern(0x3000, 8), 0xC1000, ImageFormat::Srec)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        const DecodedImage chip = decodeImage(f.contents, f.format, 0, uint32_t(zelno::banks::kChipSize));
        ASSERT_TRUE(chip.ok) << chip.error.toStdString();
        int parts = 0;
        for (const zelno::banks::Bank &b : zelno::banks::kBanks) {
            SCOPED_TRACE(b.name);
            const DecodedImage own = decodeImage(f.contents, f.format, uint32_t(b.start), uint32_t(b.length));
            const std::optional<DecodedImage> part = bankPart(chip, f.format, uint32_t(b.start), uint32_t(b.length));
            ASSERT_EQ(part.has_value(), own.ok) << own.error.toStdString();
            if (!part)
                continue;
            ++parts;
            EXPECT_TRUE(part->bytes == own.bytes);
            EXPECT_EQ(part->dataBytes, own.dataBytes);
            EXPECT_EQ(part->outside, own.outside);
            EXPECT_EQ(part->lowest, own.lowest);
            EXPECT_EQ(part->highest, own.highest);
            EXPECT_TRUE(part->error.isEmpty());
        }
        EXPECT_GT(parts, 0) << "the whole chip's bank at least";
    }
    // Only a decode of the whole chip, and an accepted one, has the parts of every bank.
    const QByteArray block = encodeImage(pattern(0x10, 9), 0x40000, ImageFormat::Hex);
    const DecodedImage ofBank = decodeImage(block, ImageFormat::Hex, 0x40000, 0x40000);
    ASSERT_TRUE(ofBank.ok);
    EXPECT_FALSE(bankPart(ofBank, ImageFormat::Hex, 0x40000, 0x40000));
    EXPECT_FALSE(bankPart(decodeImage(QByteArray(), ImageFormat::Bin, 0, 0x100000), ImageFormat::Bin, 0, 0x40000));
}

// Every refusal: the exact message, and no bytes handed out.
TEST(ImageFormatsDecode, RejectedFiles)
{
    struct Case {
        const char *what;
        ImageFormat format;
        std::string_view text;
        const char *error;
        // Cases that name no bank get 0x40000..0x7FFFF. Those that need another one append their
        // own start and length.
        uint32_t start = 0x40000, length = 0x40000;
    };
    // Lines and columns count from 1, and blank lines count as lines. The first checksum case adds
    // 04+00+10+00+01+02+03+04 to 0x1E, so E2 is due. A range message names the first address
    // outside: four bytes from 0x7FFFE report 0x80000, while four from 0x3FFFE report 0x3FFFE. The
    // record with 15 of 16 data bytes also fails its checksum, so its message shows that the
    // length is checked first. The last two cases refuse the bank itself: 0xC0000 + 0x40001 ends
    // one byte past the chip, and a length of 0 is not allowed.
    const Case cases[] = {
        // Intel HEX
        {"hex checksum", ImageFormat::Hex, ":020000040004F6\r\n:04001000010203043D\r\n:00000001FF\r\n",
         "line 2: checksum is 0xE2, the record says 0x3D"},
        {"hex byte count larger than the line", ImageFormat::Hex,
         ":10000000101010101010101010101010101010F0\r\n:00000001FF\r\n",
         "line 1: the byte count says 16 data bytes, the line has 15"},
        {"hex letter that is no digit", ImageFormat::Hex, ":0400100001G20304E2\n:00000001FF\n",
         "line 1: 'G' at column 12 is not a hex digit"},
        {"hex zero byte", ImageFormat::Hex, ":0400\0" "00001020304E2\n"sv,
         "line 1: byte 0x00 at column 6 is not a hex digit"},
        {"hex odd number of digits", ImageFormat::Hex, ":00000001F\n", "line 1: the record has an odd number of hex digits"},
        {"hex too short", ImageFormat::Hex, ":00000001\n", "line 1: the record is too short"},
        {"hex leading blank", ImageFormat::Hex, "\n :00000001FF\n", "line 2: a record starts with ':', not byte 0x20"},
        {"srec in a hex file", ImageFormat::Hex, "S9030000FC\n", "line 1: a record starts with ':', not 'S'"},
        {"hex unknown type", ImageFormat::Hex, ":00000006FA\r\n:00000001FF\r\n", "line 1: unknown record type 06"},
        {"hex segment record of one byte", ImageFormat::Hex, ":0100000240BD\n:00000001FF\n",
         "line 1: a type 02 record needs 2 data bytes, this one has 1"},
        {"hex end record with data", ImageFormat::Hex, ":0100000100FE\n",
         "line 1: a type 01 record needs 0 data bytes, this one has 1"},
        {"hex without end record", ImageFormat::Hex, ":020000040004F6\r\n:0400100001020304E2\r\n",
         "the file has no end-of-file record (:00000001FF); is it cut short?"},
        {"hex of blank lines only", ImageFormat::Hex, "\r\n\r\n",
         "the file has no end-of-file record (:00000001FF); is it cut short?"},
        {"hex record after the end", ImageFormat::Hex, ":00000001FF\r\n\r\n:0400100001020304E2\r\n",
         "line 3: text after the end-of-file record on line 1"},
        {"hex above the chip", ImageFormat::Hex, ":020000040010EA\n:0100000001FE\n:00000001FF\n",
         "line 2: address 0x100000 lies outside the bank 0x40000..0x7FFFF"},
        {"hex record starting below the bank", ImageFormat::Hex, ":020000040003F7\n:04FFFE0001020304F5\n:00000001FF\n",
         "line 2: address 0x3FFFE lies outside the bank 0x40000..0x7FFFF"},
        {"hex record running past the bank", ImageFormat::Hex, ":020000040007F3\n:04FFFE0001020304F5\n:00000001FF\n",
         "line 2: address 0x80000 lies outside the bank 0x40000..0x7FFFF"},
        {"hex below the bank without a base record", ImageFormat::Hex, ":0400100001020304E2\n:00000001FF\n",
         "line 1: address 0x00010 lies outside the bank 0x40000..0x7FFFF"},
        {"hex conflicting duplicate", ImageFormat::Hex, ":020000040004F6\n:020010000102EB\n:0100110003EB\n:00000001FF\n",
         "line 3: address 0x40011 already holds 0x02, this record gives 0x03"},
        {"hex empty", ImageFormat::Hex, "", "the file is empty"},
        // S-record
        {"srec checksum", ImageFormat::Srec, "S1051000010200\nS9030000FC\n",
         "line 1: checksum is 0xE7, the record says 0x00", 0, 0x10000},
        {"srec byte count larger than the line", ImageFormat::Srec, "S2050400005A\n",
         "line 1: the byte count says 5 bytes follow it, the line has 4"},
        {"srec byte count too small for the address", ImageFormat::Srec, "S2030000FC\n",
         "line 1: the byte count 3 leaves no room for the address and checksum of an S2 record"},
        {"srec letter that is no digit", ImageFormat::Srec, "S2050400005Z9C\n", "line 1: 'Z' at column 12 is not a hex digit"},
        {"srec S4", ImageFormat::Srec, "S4030000FC\n", "line 1: unknown record type S4"},
        {"srec type that is no digit", ImageFormat::Srec, "S\x01" "030000FC\n"sv, "line 1: byte 0x01 at column 2 is no record type"},
        {"srec S alone", ImageFormat::Srec, "S\n", "line 1: the record is too short"},
        {"hex in an srec file", ImageFormat::Srec, ":00000001FF\n", "line 1: a record starts with 'S', not ':'"},
        {"srec count does not match", ImageFormat::Srec, "S104100001EA\nS104100102E8\nS5030003F9\nS9030000FC\n",
         "line 3: the count record says 3 data records, the file has 2 before it", 0, 0x10000},
        {"srec without termination", ImageFormat::Srec, "S2050400005A9C\r\n",
         "the file has no termination record (S7, S8 or S9); is it cut short?"},
        {"srec without termination, data after the count", ImageFormat::Srec,
         "S207040010010203DE\r\nS5030001FB\r\nS20504002007CF\r\n",
         "the file has no termination record (S7, S8 or S9) and data records after its last count record; "
         "is it cut short?"},
        {"srec record after the termination", ImageFormat::Srec, "S804000000FB\n\nS2050400005A9C\n",
         "line 3: text after the termination record on line 1"},
        {"srec termination with data", ImageFormat::Srec, "S904000001FA\n", "line 1: a termination record carries no data"},
        {"srec 32-bit address", ImageFormat::Srec, "S306FFFFFFF0010B\nS70500000000FA\n",
         "line 1: address 0xFFFFFFF0 lies outside the bank 0x40000..0x7FFFF"},
        {"srec conflicting duplicate", ImageFormat::Srec, "S2050400005A9C\nS2050400005B9B\nS804000000FB\n",
         "line 2: address 0x40000 already holds 0x5A, this record gives 0x5B"},
        {"srec empty", ImageFormat::Srec, "", "the file is empty"},
        // raw
        {"raw one byte too long", ImageFormat::Bin, "0123456789ABCDEFG",
         "the file is longer than the bank 0xFFFF0..0xFFFFF", 0xFFFF0, 0x10},
        {"raw empty", ImageFormat::Bin, "", "the file is empty"},
        // the bank itself
        {"bank past the chip", ImageFormat::Bin, "x", "the bank 0xC0000 + 0x40001 does not lie on the chip (0x00000..0xFFFFF)",
         0xC0000, 0x40001},
        {"empty bank", ImageFormat::Hex, ":00000001FF\n",
         "the bank 0x40000 + 0x00000 does not lie on the chip (0x00000..0xFFFFF)", 0x40000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedImage d = decodeImage(bytesOf(c.text), c.format, c.start, c.length);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error.toStdString(), c.error);
        EXPECT_TRUE(d.bytes.empty());
    }
}

namespace {

// The temporary folder is deleted with its contents when this object goes, so it must live as long
// as the paths made from it are in use.
struct Folder {
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

// A file read and decoded as the command line does it.
DecodedImage loadImageFile(const QString &path, ImageFormat format, uint32_t bankStart, uint32_t bankLength)
{
    // Only the error is filled in on this way out. The tests count on a newly made DecodedImage
    // having ok false and no bytes.
    DecodedImage failed;
    QByteArray contents;
    if (!readImageContents(path, format, contents, failed.error))
        return failed;
    return decodeImage(contents, format, bankStart, bankLength);
}

// A file of `size` bytes that takes no room on the disk.
bool makeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    // Opening empties the file and resizing then extends it without writing data, so the result
    // reads as zeros. With size 0 this simply leaves an empty file.
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

} // namespace

// Encoded, saved, loaded again: the same bytes, in every format.
TEST(ImageFormatsFiles, SaveAndLoadEveryFormat)
{
    Folder folder;
    const uint32_t start = 0x80000, length = 0x40000;
    const std::vector<uint8_t> bytes = pattern(length, 7);
    for (const char *name : {"bank.bin", "bank.hex", "bank.s28"}) {
        SCOPED_TRACE(name);
        const QString path = folder.path(name);
        // The format follows from the name alone, and the same value goes to both the encoder and
        // the loader, so bank.s28 takes the S-record way in both directions.
        const ImageFormat format = formatFromFileName(path);
        QString error;
        ASSERT_TRUE(saveImageFile(path, encodeImage(bytes, start, format, 32), &error)) << error.toStdString();
        const DecodedImage d = loadImageFile(path, format, start, length);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_TRUE(d.bytes == bytes);
    }
}

// A raw file as long as the bank loads, one byte more does not; only that much is read
// (a sparse file of 4 GiB would take long and much memory otherwise).
TEST(ImageFormatsFiles, RawFileLengths)
{
    Folder folder;
    struct Case { qint64 size; const char *error; };
    // The sizes sit around the bank length of 0x10: one below, equal, one above. The low 32 bits
    // of 4 GiB + 0x10 are again 0x10, so a size cut to 32 bits would wrongly seem to fit.
    const Case cases[] = {
        {0xF, nullptr}, {0x10, nullptr}, {0x11, "the file is longer than the bank 0xFFFF0..0xFFFFF"},
        {(qint64(1) << 32) + 0x10, "the file is longer than the bank 0xFFFF0..0xFFFFF"},
        {0, "the file is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = folder.path("raw.bin");
        ASSERT_TRUE(makeSparse(path, 0));
        // Small files get real bytes of 0x5A, which can be told from the 0xFF filling. The huge
        // one is only extended, since its contents are never compared.
        if (c.size <= 0x11)
            ASSERT_TRUE(writeFile(path, QByteArray(c.size, '\x5A')));
        else
            ASSERT_TRUE(makeSparse(path, c.size));
        const DecodedImage d = loadImageFile(path, ImageFormat::Bin, 0xFFFF0, 0x10);
        if (c.error) {
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.error.toStdString(), c.error);
            continue;
        }
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        std::vector<uint8_t> want(0x10, 0xFF);
        // A file of 0xF bytes leaves the last byte of the bank at 0xFF; one of 0x10 leaves none.
        std::fill_n(want.begin(), c.size, 0x5A);
        EXPECT_TRUE(d.bytes == want);
        EXPECT_EQ(d.dataBytes, uint32_t(c.size));
    }
}

TEST(ImageFormatsFiles, UnreadablePaths)
{
    Folder folder;
    const QString big = folder.path("big.hex");
    // One byte over the limit for text images, so the refusal is tested right at its border.
    ASSERT_TRUE(makeSparse(big, kMaxTextImageSize + 1));
#ifndef _WIN32
    const QString fifo = folder.path("fifo.hex");
    // Opening a fifo for reading normally blocks until somebody writes to it. If the loader did
    // not turn it away, this test could hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    // The folder carries a .hex suffix so that a text format is chosen for it, as for the other
    // paths.
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir(QStringLiteral("sub.hex")));
    const QString missing = folder.path("missing.srec");

    const std::pair<QString, QString> cases[] = {
        {big, QStringLiteral("the file is larger than 64 MiB, too large for a text image")},
#ifndef _WIN32
        {fifo, QStringLiteral("cannot open '%1': it is not a regular file").arg(fifo)},
#endif
        {folder.path("sub.hex"), QStringLiteral("cannot open '%1': it is not a regular file").arg(folder.path("sub.hex"))},
#ifndef _WIN32
        {missing, QStringLiteral("cannot open '%1': No such file or directory").arg(missing)},
#endif
    };
    for (const auto &[path, error] : cases) {
        SCOPED_TRACE(path.toStdString());
        // The bank is the whole chip and thus valid, so the error must come from reading the path
        // and not from the check of the bank.
        const DecodedImage d = loadImageFile(path, formatFromFileName(path), 0, 0x100000);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error.toStdString(), error.toStdString());
    }
#ifdef _WIN32
    // The system's own words for a missing file differ between Windows versions.
    const DecodedImage d = loadImageFile(missing, formatFromFileName(missing), 0, 0x100000);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.error.startsWith(QStringLiteral("cannot open '%1': ").arg(missing))) << d.error.toStdString();
#endif
}

TEST(ImageFormatsFiles, SaveReplacesWholeOrNotAtAll)
{
    Folder folder;
    const QString target = folder.path("out.hex");
    // Longer than each replacement written below, so a file that was overwritten without being cut
    // would still show its old tail.
    const QByteArray old(0x3000, 'o');
    ASSERT_TRUE(writeFile(target, old));

    // A shorter image replaces a longer file completely.
    QString error;
    ASSERT_TRUE(saveImageFile(target, QByteArray(":00000001FF\r\n"), &error)) << error.toStdString();
    EXPECT_EQ(readAll(target).toStdString(), ":00000001FF\r\n");

    // Paths that cannot take a file: an error naming the path, and nothing written.
    ASSERT_TRUE(writeFile(target, old));
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir(QStringLiteral("sub.hex")));
    // Three different obstacles: the target is a folder, a regular file stands where a folder is
    // needed, and the parent folder does not exist.
    QStringList paths{folder.path("sub.hex"), target + QStringLiteral("/x.hex"), folder.path("none/x.hex")};
#ifndef _WIN32
    const QString fifo = folder.path("fifo.hex");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The fifo must be refused as well: replacing it would turn it into a regular file, and
    // opening it for writing could wait for a reader.
    paths.append(fifo);
#endif
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        error.clear();
        // The return value and the message are both checked, as the error text is cleared before
        // each path and must be filled anew.
        EXPECT_FALSE(saveImageFile(path, QByteArray("data"), &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write '") + path + QStringLiteral("': ")))
            << error.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder.path("sub.hex")).isDir());
    // One of the refused paths runs through this very file, so its old contents must have survived
    // the attempt.
    EXPECT_EQ(readAll(target), old);
#ifndef _WIN32
    // The fifo must still be there as a fifo, not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    // The write fails part way: the old file stays as it was, no temporary file is left.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the saving code can report.
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights. At 0x1000 the limit cuts the image of 0x2000 bytes half way.
    small.rlim_cur = 0x1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process,
    // including what the test program writes itself. Limit and signal handler are put back before
    // the first check.
    const bool saved2 = saveImageFile(target, QByteArray(0x2000, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved2);
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write '") + target + QStringLiteral("': "))) << error.toStdString();
    EXPECT_EQ(readAll(target), old);
    // Among the regular files only out.hex is expected: sub.hex is a folder and the fifo is no
    // regular file. A second entry would be a leftover of the failed save.
    EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::Files).size(), 1);
#endif
}

#ifndef _WIN32
// Where the folder takes no new file, an existing writable file is still written (in
// place); a new name fails. Root ignores the folder's permissions, so root skips this.
TEST(ImageFormatsFiles, ReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Folder folder;
    const QString existing = folder.path("existing.bin");
    // Longer than the three bytes written later, so writing in place must also cut the file to its
    // new length.
    ASSERT_TRUE(writeFile(existing, QByteArray(0x100, 'o')));
    // Mode 0500 allows listing and entering the folder but not creating or renaming entries in it.
    // Files already there keep their own permissions and can still be opened for writing.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.dir.path()).constData(), 0500), 0);

    QString error;
    const bool wroteExisting = saveImageFile(existing, QByteArray("new"), &error);
    // The second save uses the same variable, so the first message is set aside for the check
    // below.
    const QString existingError = error;
    error.clear();
    // Both saves run before any check, and the folder's permissions are restored straight after
    // them. Otherwise a failing check could leave a folder whose contents cannot be deleted at the
    // end of the test.
    const bool wroteNew = saveImageFile(folder.path("new.bin"), QByteArray("new"), &error);
    ::chmod(QFile::encodeName(folder.dir.path()).constData(), 0700);

    EXPECT_TRUE(wroteExisting) << existingError.toStdString();
    EXPECT_EQ(readAll(existing).toStdString(), "new");
    EXPECT_FALSE(wroteNew);
    // Only the beginning is compared, since the reason after the path depends on the system.
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write '") + folder.path("new.bin")));
}
#endif
