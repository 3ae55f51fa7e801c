// zelno write against the simulated board: the smart write counted by the board, full
// writes, sectors that straddle the bank, file round trips, and bad files that never
// reach the chip.
#include "CliRig.h"

#include "buffer/ImageFormats.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace clitest;
using zelno::buffer::ImageFormat;

namespace {

QStringList args(const char *text)
{
    // The text is cut at each blank, so no single argument, file names included, may contain one.
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Counts the bytes in [from, to) that are not 0xFF, which is what must be programmed into that
// range after an erase.
uint64_t notBlank(const std::vector<uint8_t> &v, size_t from, size_t to)
{
    return uint64_t(std::count_if(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to),
                                  [](uint8_t b) { return b != 0xFF; }));
}

// Compares the same offsets [from, to) in both vectors; each must hold at least "to" bytes, as
// nothing checks the sizes.
bool same(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t from, size_t to)
{
    return std::equal(a.begin() + std::ptrdiff_t(from), a.begin() + std::ptrdiff_t(to), b.begin() + std::ptrdiff_t(from));
}

struct Segment {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// Only the low eight bits count, so callers may pass a whole address or sum. A checksum of 0x100 -
// 0 comes out as "00".
QString hex2(unsigned v)
{
    return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Intel HEX of the segments only (gaps stay gaps), 16 bytes a record, 04 records at 64 KB.
QByteArray intelHex(const std::vector<Segment> &segments)
{
    QString out;
    int upper = -1;
    for (const Segment &s : segments) {
        for (size_t i = 0; i < s.bytes.size();) {
            const uint32_t a = s.address + uint32_t(i);
            if (int(a >> 16) != upper) {
                upper = int(a >> 16);
                // The sum takes the length 2, the type 4 and both bytes of the upper half. For
                // 0x40000 that is 2 + 4 + 0 + 4 = 0x0A, and the checksum is F6.
                const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
                out += QStringLiteral(":02000004") + hex2(upper >> 8) + hex2(upper) + hex2(0x100 - (sum & 0xFF)) + '\n';
            }
            // A record ends after 16 bytes, at the segment's end or at the 64 KB edge, whichever
            // comes first, since its 16-bit address cannot cross that edge. The 40 bytes at
            // 0x5FFF0 become 16, then a new 04 record, then 16 and 8.
            const size_t n = std::min<size_t>({16, s.bytes.size() - i, 0x10000 - (a & 0xFFFF)});
            // The record type 00 adds nothing to the sum, so it is left out here.
            unsigned sum = unsigned(n) + ((a >> 8) & 0xFF) + (a & 0xFF);
            QString line = QStringLiteral(":") + hex2(unsigned(n)) + hex2(a >> 8) + hex2(a) + QStringLiteral("00");
            for (size_t k = 0; k < n; ++k) {
                line += hex2(s.bytes[i + k]);
                sum += s.bytes[i + k];
            }
            out += line + hex2(0x100 - (sum & 0xFF)) + '\n';
            i += n;
        }
    }
    out += QStringLiteral(":00000001FF\n");
    return out.toLatin1();
}

// Motorola S-record (S2, 24-bit addresses) of the segments only, ended by S8.
QByteArray sRecord(const std::vector<Segment> &segments)
{
    QString out = QStringLiteral("S00600004844521B\n");
    for (const Segment &s : segments) {
        // S2 records carry the full 24-bit address, so a record may cross a 64 KB edge and needs
        // no split there.
        for (size_t i = 0; i < s.bytes.size(); i += 16) {
            const uint32_t a = s.address + uint32_t(i);
            const size_t n = std::min<size_t>(16, s.bytes.size() - i);
            // The count field covers three address bytes and the checksum besides the data, hence
            // n + 4; a full record of 16 bytes says 0x14.
            unsigned sum = unsigned(n + 4) + (a >> 16) + ((a >> 8) & 0xFF) + (a & 0xFF);
            QString line = QStringLiteral("S2") + hex2(unsigned(n + 4)) + hex2(a >> 16) + hex2(a >> 8) + hex2(a);
            for (size_t k = 0; k < n; ++k) {
                line += hex2(s.bytes[i + k]);
                sum += s.bytes[i + k];
            }
            // An S-record checksum is the ones' complement of the sum, not the two's complement of
            // Intel HEX; hex2 keeps its low byte.
            out += line + hex2(~sum) + '\n';
        }
    }
    out += QStringLiteral("S804000000FB\n");
    return out.toLatin1();
}

// The chip with ID 2233 points to table 3, whose sector starts are the same five that the
// straddling test hands to the simulated board. The two lists must be changed together.
const QByteArray kIni = "[Zelno Vostrel]\r\nActive=1\r\n"
                        "[TABLE003]\r\nFlashsector001=00000\r\nFlashsector002=30000\r\nFlashsector003=50000\r\n"
                        "Flashsector004=80000\r\nFlashsector005=C0000\r\n"
                        "[FLASH005]\r\nID=2233\r\nTABLE=3\r\nTYPE=Wide Sector Chip\r\n";

// The board counts what the write did: an unchanged image costs nothing, a change
// erases only the sectors that need it.
TEST(Write, SmartWriteTouchesOnlyWhatDiffers)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 21);
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> change;
        const char *erased;
        // Computed from the finished image and not written as a constant, because random contents
        // may hold 0xFF or 0x00 anywhere.
        std::function<uint64_t(const std::vector<uint8_t> &)> programmed;
    };
    // Inverting a byte raises the bits that were 0: 0x0F becomes 0xF0, and with the OR 0xF1.
    // Programming cannot raise a bit, so that sector has to be erased and its other bytes written
    // back.
    const Case cases[] = {
        {"unchanged image", [](std::vector<uint8_t> &) {}, "", [](const auto &) { return uint64_t(0); }},
        {"a bit must rise in one sector",
         [](std::vector<uint8_t> &v) { v[0x51234] = uint8_t(~v[0x51234]) | 0x01; }, "0x50000",
         [](const auto &v) { return notBlank(v, 0x50000, 0x60000); }},
        {"bits only clear, in two sectors",
         [](std::vector<uint8_t> &v) {
             // Going to 0x00 can only clear bits, whatever the byte was. If it was 0x00 already
             // nothing is programmed, so the expected count adds one only for a byte that was not.
             v[0x23456] = 0x00;
             v[0x04001] = 0x00;
         },
         "", [&chip](const auto &) { return uint64_t(chip[0x23456] != 0) + uint64_t(chip[0x04001] != 0); }},
        {"a small boot sector", [](std::vector<uint8_t> &v) { v[0x06000] = uint8_t(~v[0x06000]) | 0x80; }, "0x06000",
         [](const auto &v) { return notBlank(v, 0x06000, 0x08000); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.setChip(chip);
        std::vector<uint8_t> image = chip;
        c.change(image);
        r.writeFile(QStringLiteral("image.bin"), asBytes(image));
        const CliRun run = r.run(args("write image.bin --json"));
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        auto stats = r.stats();
        EXPECT_EQ(stats[QStringLiteral("chip_erases")], QStringLiteral("0"));
        EXPECT_EQ(stats[QStringLiteral("erased_sectors")], QLatin1String(c.erased));
        // This is the board's own count, while the JSON below is what the command reports; both
        // must match the same expected number.
        EXPECT_EQ(stats[QStringLiteral("programmed_bytes")], QString::number(c.programmed(image)));
        EXPECT_EQ(r.chip(), image);
        const QJsonObject j = run.json();
        EXPECT_EQ(j.value(QStringLiteral("programmed_bytes")).toDouble(), double(c.programmed(image)));
        // No case here erases more than one sector, so the array holds either nothing or one
        // entry.
        EXPECT_EQ(j.value(QStringLiteral("erased_sectors")).toArray().size(), QString(QLatin1String(c.erased)).isEmpty() ? 0 : 1);
        // The default of -1 makes a missing diff_count fail instead of passing as 0.
        EXPECT_EQ(j.value(QStringLiteral("diff_count")).toInt(-1), 0);
        // QString::number drops leading zeros, so the expected text is padded to the eight digits
        // the command prints.
        EXPECT_EQ(j.value(QStringLiteral("crc32")).toString(),
                  QString::number(zelno::buffer::crc32(image), 16).toUpper().rightJustified(8, QLatin1Char('0')));
    }
}

TEST(Write, FullWriteErasesEverythingTheBankTouches)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 5);
    const std::vector<uint8_t> image = randomBytes(0x100000, 6);
    Rig r;
    r.setChip(chip);
    r.writeFile(QStringLiteral("image.bin"), asBytes(image));
    const CliRun whole = r.run(args("write image.bin --full --json"));
    ASSERT_EQ(whole.exit, 0) << whole.err.toStdString();
    EXPECT_TRUE(whole.json().value(QStringLiteral("chip_erased")).toBool());
    EXPECT_EQ(r.stats()[QStringLiteral("chip_erases")], QStringLiteral("1"));
    // The chip erase leaves 0xFF everywhere, so only the image's other bytes are programmed.
    EXPECT_EQ(r.stats()[QStringLiteral("programmed_bytes")], QString::number(notBlank(image, 0, 0x100000)));
    EXPECT_EQ(r.chip(), image);

    // A bank: each of its sectors, even where the chip holds the image already; no verify.
    r.setChip(chip);
    // The bank file is cut from the chip's own contents: a smart write would find nothing to do,
    // so any erase comes from --full alone.
    std::vector<uint8_t> bank(chip.begin() + 0x40000, chip.begin() + 0x80000);
    r.writeFile(QStringLiteral("bank.bin"), asBytes(bank));
    const CliRun part = r.run(args("write bank.bin --bank 256K-2 --full --no-verify --json"));
    ASSERT_EQ(part.exit, 0) << part.err.toStdString();
    EXPECT_EQ(r.stats()[QStringLiteral("erased_sectors")], QStringLiteral("0x40000,0x50000,0x60000,0x70000"));
    // isNull() is false for a key that is absent, so diffs must be present with the value null
    // when the verify is skipped.
    EXPECT_TRUE(part.json().value(QStringLiteral("diffs")).isNull());
    EXPECT_EQ(r.chip(), chip);
}

TEST(Write, UnknownChipOnlyByChipEraseOfTheWholeChip)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 8);
    std::vector<uint8_t> image = chip;
    image[0x1000] = uint8_t(~image[0x1000]) | 1;
    Rig r;
    r.set("ZELNO_SIM_CHIP", QStringLiteral("1234"));
    r.setChip(chip);
    r.writeFile(QStringLiteral("image.bin"), asBytes(image));
    // The cut comes from the changed image, so it holds the new byte at 0x1000 and the bank write
    // has a real difference to make.
    r.writeFile(QStringLiteral("low.bin"), asBytes(std::vector<uint8_t>(image.begin(), image.begin() + 0x40000)));

    // A smart write and a full write of one bank both need sector addresses, which an unknown chip
    // does not give. Both must stop before the first erase or programmed byte.
    for (const char *a : {"write image.bin", "write low.bin --bank 256K-1 --full"}) {
        SCOPED_TRACE(a);
        const CliRun run = r.run(args(a));
        EXPECT_EQ(run.exit, 5);
        EXPECT_TRUE(run.err.contains(QLatin1String("chip 0x1234 is unknown"))) << run.err.toStdString();
        EXPECT_EQ(r.stats()[QStringLiteral("programmed_bytes")], QStringLiteral("0"));
        EXPECT_EQ(r.stats()[QStringLiteral("chip_erases")], QStringLiteral("0"));
        EXPECT_EQ(r.chip(), chip);
    }
    // With --full and no bank the whole chip is erased at once, so no sector layout is needed and
    // the same image now goes through.
    const CliRun full = r.run(args("write image.bin --full"));
    EXPECT_EQ(full.exit, 0) << full.err.toStdString();
    EXPECT_EQ(r.stats()[QStringLiteral("chip_erases")], QStringLiteral("1"));
    EXPECT_EQ(r.chip(), image);
}

// A Zelno.ini layout whose sector 0x30000..0x4FFFF reaches below bank 256K-2: its
// lower half is read first and written back after the erase.
TEST(Write, StraddlingSectorKeepsTheBytesOutsideTheBank)
{
    const std::vector<uint8_t> chip = randomBytes(0x100000, 31);
    const std::vector<uint8_t> bank = randomBytes(0x40000, 32);
    Rig r;
    r.ownFolder(kIni);
    // The chip ID picks the entry in the ini text above, and the simulated chip gets the same
    // sector starts, so plan and board agree on what one erase covers.
    r.set("ZELNO_SIM_CHIP", QStringLiteral("2233"));
    r.set("ZELNO_SIM_SECTORS", QStringLiteral("0,30000,50000,80000,C0000"));
    r.writeFile(QStringLiteral("bank.bin"), asBytes(bank));

    for (const char *a : {"write bank.bin --bank 256K-2", "write bank.bin --bank 256K-2 --full",
                          "erase --bank 256K-2"}) {
        SCOPED_TRACE(a);
        // Each command changes the chip, so the contents are put back before the next one;
        // otherwise the second write would start from the finished bank.
        r.setChip(chip);
        const CliRun run = r.run(args(a));
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        // The bank covers 0x40000 to 0x7FFFF and so touches the sectors 0x30000 to 0x4FFFF and
        // 0x50000 to 0x7FFFF. The next sector starts right at the bank's end and must stay.
        EXPECT_EQ(r.stats()[QStringLiteral("erased_sectors")], QStringLiteral("0x30000,0x50000"));
        const std::vector<uint8_t> after = r.chip();
        EXPECT_TRUE(same(after, chip, 0, 0x40000)) << "below the bank";
        EXPECT_TRUE(same(after, chip, 0x80000, 0x100000)) << "above the bank";
        const bool erasing = QString::fromLatin1(a).startsWith(QLatin1String("erase"));
        // The bank file is compared only after a write; after the erase command the range must be
        // blank instead.
        EXPECT_TRUE(std::equal(after.begin() + 0x40000, after.begin() + 0x80000, bank.begin()) || erasing);
        if (erasing)
            EXPECT_EQ(notBlank(after, 0x40000, 0x80000), 0u);
    }
}

TEST(Write, IntelHexAndSRecordRoundTripsWithGaps)
{
    // The second segment ends at 0x60017, past the edge at 0x60000. The third ends at 0x7FFFF, so
    // a limit one byte too low would refuse it.
    const std::vector<Segment> segments = {
        {0x40000, randomBytes(100, 1)},
        {0x5FFF0, randomBytes(40, 2)},   // over a 64 KB edge
        {0x7FFF0, randomBytes(16, 3)},   // the bank's last bytes
    };
    // Starts out blank, so whatever no segment covers is expected to read 0xFF. Segment addresses
    // are chip addresses, hence the 0x40000 taken off when copying.
    std::vector<uint8_t> expected(0x40000, 0xFF);
    for (const Segment &s : segments)
        std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + (s.address - 0x40000));

    struct Case {
        const char *name;
        QByteArray file;
        const char *write;
        const char *read;
        ImageFormat readFormat;
    };
    // In the last case the extension .txt names no format, so --format decides. It writes from
    // S-records and reads back as Intel HEX, so the two directions are checked apart from each
    // other.
    const Case cases[] = {
        {"hex", intelHex(segments), "write in.hex --bank 256K-2", "read back.hex --bank 256K-2", ImageFormat::Hex},
        {"srec", sRecord(segments), "write in.s28 --bank 256K-2", "read back.mot --bank 256K-2", ImageFormat::Srec},
        {"srec by --format", sRecord(segments), "write in.txt --format srec --bank 256K-2",
         "read back.txt --format hex --bank 256K-2", ImageFormat::Hex},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const std::vector<uint8_t> chip = randomBytes(0x100000, 40);
        r.setChip(chip);   // the gaps must become 0xFF, not keep what was there
        // Element 1 is the file name, right after the command word; the case texts must keep that
        // order.
        const QStringList w = args(c.write);
        r.writeFile(w[1], c.file);
        const CliRun written = r.run(w);
        ASSERT_EQ(written.exit, 0) << written.err.toStdString();
        const std::vector<uint8_t> after = r.chip();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + 0x40000));
        EXPECT_TRUE(same(after, chip, 0, 0x40000) && same(after, chip, 0x80000, 0x100000));

        const QStringList rd = args(c.read);
        ASSERT_EQ(r.run(rd).exit, 0);
        QFile f(r.path(rd[1]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Bank 256K-2 starts at 0x40000 and is 0x40000 long, hence the same number twice.
        const auto back = zelno::buffer::decodeImage(f.readAll(), c.readFormat, 0x40000, 0x40000);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_EQ(back.bytes, expected);
    }
}

// Whatever is wrong with the file, the library is never loaded and the chip keeps its bytes.
TEST(Write, BadFilesNeverReachTheChip)
{
    // 0x40000 is the first address after bank 256K-1, yet well inside the chip, so only the bank's
    // limit can refuse it.
    const std::vector<Segment> outside = {{0x40000, {0x01, 0x02}}};
    QByteArray badSum = intelHex({{0x100, {0x11, 0x22, 0x33}}});
    badSum.replace(":03010000112233", ":03010000112234");
    struct Case {
        const char *name;
        QByteArray contents;   // empty: no file
        const char *args;
        const char *error;
    };
    // The raw file is a single byte longer than a 256 KB bank. In the S-record file the checksums
    // are right, but the S5 record counts two data records where there is one, so the count alone
    // must be caught.
    const Case cases[] = {
        {"bad checksum", badSum, "write in.hex", "line 2: checksum"},
        {"address outside the bank", intelHex(outside), "write in.hex --bank 256K-1", "0x40000"},
        {"raw file longer than the bank", QByteArray(0x40001, '\0'), "write in.bin --bank 256K-4", "longer than the bank"},
        {"empty file", QByteArray(), "write empty.bin", "empty"},
        {"no such file", QByteArray(), "verify missing.hex", "cannot open"},
        {"bad S-record count", "S1050000AABB95\nS5030002FA\nS9030000FC\n", "write in.srec", "line 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const std::vector<uint8_t> chip = randomBytes(0x100000, 9);
        r.setChip(chip);
        const QStringList a = args(c.args);
        // Two cases have no contents: the empty file must exist with length 0, while the missing
        // one must not be created.
        if (!c.contents.isEmpty() || QString::fromLatin1(c.name) == QLatin1String("empty file"))
            r.writeFile(a[1], c.contents);
        const CliRun run = r.run(a + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.error))) << run.err.toStdString();
        EXPECT_TRUE(run.json().value(QStringLiteral("error")).toString().contains(QLatin1String(c.error)));
        EXPECT_TRUE(r.stats().empty()) << "the board library was never loaded";
        EXPECT_EQ(r.chip(), chip);
    }

    // The bank from the switches (256K-1) is known only from the board: the file is
    // refused after the identification, before anything is erased or programmed.
    Rig r;
    r.set("ZELNO_SIM_HWVER", QStringLiteral("0C"));
    r.writeFile(QStringLiteral("in.hex"), intelHex(outside));
    const CliRun run = r.run(args("write in.hex"));
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("0x40000"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("256K-1")));
    // The count is "0" here and not absent, unlike in the loop above: this time the board was
    // opened, but nothing was changed.
    EXPECT_EQ(r.stats()[QStringLiteral("programmed_bytes")], QStringLiteral("0"));
    EXPECT_EQ(r.stats()[QStringLiteral("sector_erases")], QStringLiteral("0"));
}

TEST(Write, ProgramFailureAndALostBoardAreExit5)
{
    // A bit stuck at 0 where the image wants a 1.
    Rig r;
    // Chip address 0x41234 is offset 0x1234 in bank 256K-2, where the image wants 0x01: exactly
    // the bit that cannot become 1.
    r.set("ZELNO_SIM_STUCK", QStringLiteral("41234:01"));
    std::vector<uint8_t> bank(0x40000, 0xFF);
    bank[0x1234] = 0x01;
    r.writeFile(QStringLiteral("bank.bin"), asBytes(bank));
    const CliRun failed = r.run(args("write bank.bin --bank 256K-2 --json"));
    EXPECT_EQ(failed.exit, 5);
    EXPECT_TRUE(failed.err.contains(QLatin1String("program failure at 0x41234"))) << failed.err.toStdString();
    // The default true makes a missing "ok" fail the test, so the command must report false
    // itself.
    EXPECT_FALSE(failed.json().value(QStringLiteral("ok")).toBool(true));
    auto stats = r.stats();
    // Even after a failed write the command has to put the board back to rest before it closes, so
    // all three values must read 0.
    EXPECT_EQ(stats[QStringLiteral("bypass_at_shutdown")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("access_at_shutdown")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("busy_at_shutdown")], QStringLiteral("0"));

    // Unplugged in the middle: never a success.
    Rig lost;
    lost.writeFile(QStringLiteral("image.bin"), asBytes(randomBytes(0x100000, 12)));
    // Three different points of failure on one rig; each run replaces the setting of the run
    // before.
    for (const char *after : {"1000000", "3000000", "5000000"}) {
        SCOPED_TRACE(after);
        lost.set("ZELNO_SIM_UNPLUG_AFTER", QLatin1String(after));
        const CliRun run = lost.run(args("write image.bin --json"));
        EXPECT_EQ(run.exit, 5) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("stopped answering"))) << run.err.toStdString();
        EXPECT_FALSE(run.json().value(QStringLiteral("ok")).toBool(true));
    }
}

} // namespace
