// The write planner: which sectors a write erases and which bytes it programs, from the
// chip's bytes, the wanted bytes, the sectors and the bank.
#include "ops/WritePlan.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

using namespace zelno::ops;
using zelno::banks::kChipSize;

namespace {

// "00 11 FF..." (blanks ignored) as bytes.
std::vector<uint8_t> hex(const std::string &text)
{
    // Blanks are dropped before pairing, so a case may group its digits freely, as in "00112233
    // 44556677".
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    std::vector<uint8_t> out;
    // Two digits make one byte. The bound i + 1 < size keeps an odd last digit from being taken as
    // half a pair, and an empty text gives no bytes.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// "start+length ..." in hex.
std::string runsText(const std::vector<ByteRun> &runs)
{
    std::string out;
    char buf[32];
    for (const ByteRun &r : runs) {
        // The blank goes before each entry but the first, so the result compares with a literal
        // untrimmed: a run of 1 at 0x109 and one of 2 at 0x10E give "109+1 10E+2".
        std::snprintf(buf, sizeof buf, "%s%X+%X", out.empty() ? "" : " ", r.start, r.length);
        out += buf;
    }
    return out;
}

// Start addresses only, in the plan's own order; a plan without sector erases gives an empty
// string.
std::string erasedText(const std::vector<uint32_t> &sectors)
{
    std::string out;
    char buf[16];
    for (uint32_t s : sectors) {
        std::snprintf(buf, sizeof buf, "%s%X", out.empty() ? "" : " ", s);
        out += buf;
    }
    return out;
}

// Three sectors of eight bytes from chip address 0x100.
const std::vector<Sector> kSectors = {{0x100, 0x108}, {0x108, 0x110}, {0x110, 0x118}};
const std::string kBlank = "FFFFFFFFFFFFFFFF";
// Eight bytes fill one sector, and none is 0xFF: once such a sector is erased, all eight must be
// programmed again.
const std::string kData = "0011223344556677";

TEST(WritePlan, SmartAndFullOverSectors)
{
    struct Case {
        const char *name;
        WriteMode mode;
        std::string current, target;   // 24 bytes from 0x100
        // The bank is a start and a length, while a sector carries an exclusive end: 0x108 with
        // length 8 covers 0x108 to 0x10F.
        uint32_t bankStart, bankLength;
        const char *erased;
        const char *runs;
        uint64_t bytes;
    };
    // Where bits only clear, blank becomes FF 11 FF 33 FF FF 66 77 at 0x108: the bytes at 0x109,
    // 0x10B, 0x10E and 0x10F differ, so three runs carry 1 + 1 + 2 = 4 bytes. Where 0x00 must
    // become 0x01, programming cannot raise the bit, so the sector is erased and all its eight
    // bytes follow.
    const Case cases[] = {
        {"unchanged image: nothing at all", WriteMode::Smart, kData + kData + kData, kData + kData + kData, 0x100, 24,
         "", "", 0},
        {"bits only clear: the differing bytes, no erase", WriteMode::Smart, kBlank + kBlank + kBlank,
         kBlank + "FF11FF33FFFF6677" + kBlank, 0x100, 24, "", "109+1 10B+1 10E+2", 4},
        {"a byte stays when equal, also 0x00", WriteMode::Smart, kBlank + "00FFFFFFFFFFFFFF" + kBlank,
         kBlank + "0000FFFFFFFFFFFF" + kBlank, 0x100, 24, "", "109+1", 1},
        {"a bit that must rise erases that sector only", WriteMode::Smart, kData + kData + kData,
         kData + "0111223344556677" + kData, 0x100, 24, "108", "108+8", 8},
        {"after an erase only bytes other than 0xFF", WriteMode::Smart, kData + kData + kData,
         kData + "01FFFF33FFFFFFFF" + kData, 0x100, 24, "108", "108+1 10B+1", 2},
        {"runs join across a sector edge", WriteMode::Smart, kBlank + kBlank + kBlank,
         "FFFFFFFFFFFFFF00" "00FFFFFFFFFFFFFF" + kBlank, 0x100, 24, "", "107+2", 2},
        {"sectors outside the bank are never touched", WriteMode::Smart, kData + kData + kData,
         "FFFFFFFFFFFFFFFF" + kData + "FFFFFFFFFFFFFFFF", 0x108, 8, "", "", 0},
        {"full: every sector of the bank erased, equal or not", WriteMode::Full, kData + kBlank + kData,
         kData + kBlank + kData, 0x100, 24, "100 108 110", "100+8 110+8", 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = hex(c.current);
        const auto target = hex(c.target);
        ASSERT_EQ(current.size(), 24u);
        ASSERT_EQ(target.size(), 24u);
        // The planner gets the sectors that overlap the bank, as the write takes them.
        std::vector<Sector> sectors;
        // With the bank at 0x108 and length 8, the sector ending at 0x108 and the one starting at
        // 0x110 both drop out, because touching an edge is no overlap.
        for (const Sector &s : kSectors)
            if (s.end > c.bankStart && s.start < c.bankStart + c.bankLength)
                sectors.push_back(s);
        // 0x100 is the chip address of the first byte in both vectors, so index 8 stands for chip
        // address 0x108.
        const WritePlan plan = planWrite(c.mode, 0x100, current, target, sectors, c.bankStart, c.bankLength);
        EXPECT_FALSE(plan.chipErase);
        EXPECT_EQ(erasedText(plan.erase), c.erased);
        EXPECT_EQ(runsText(plan.program), c.runs);
        EXPECT_EQ(plan.programBytes, c.bytes);
        // An erase with nothing to program is still work, so empty() must look at both lists.
        EXPECT_EQ(plan.empty(), std::string(c.erased).empty() && std::string(c.runs).empty());
    }
}

// A sector that starts below the bank: what lies outside the bank is programmed back
// after its erase, and what the target says there is ignored.
TEST(WritePlan, StraddlingSectorKeepsTheBytesOutsideTheBank)
{
    const auto current = hex(kData + "12 34 FF 56 00 00 00 00" + kData);
    // The bank runs from 0x10C to 0x117. The 0xAA bytes at 0x108 to 0x10B lie below it and occur
    // nowhere in the chip's bytes, so they would show at once if the plan took them.
    const auto target = hex(kBlank + "AA AA AA AA 01 FF FF 02" + kBlank);
    const std::vector<Sector> sectors = {{0x108, 0x110}, {0x110, 0x118}};
    const WritePlan plan = planWrite(WriteMode::Smart, 0x100, current, target, sectors, 0x10C, 0x0C);

    // 0x10C goes from 0x00 to 0x01, which forces the erase at 0x108. The sector at 0x110 goes from
    // data to blank: it is erased too, but gets no run.
    EXPECT_EQ(erasedText(plan.erase), "108 110");
    // 0x108, 0x109, 0x10B: the outside bytes that are not 0xFF; 0x10C, 0x10F: the bank's.
    EXPECT_EQ(runsText(plan.program), "108+2 10B+2 10F+1");
    EXPECT_EQ(plan.programBytes, 5u);
    const auto image = std::vector<uint8_t>(plan.image.begin() + 8, plan.image.begin() + 16);
    EXPECT_EQ(image, hex("12 34 FF 56 01 FF FF 02"));
    // No sector in the list covers 0x100 to 0x107, so the image keeps the chip's data there
    // although the target is blank.
    EXPECT_EQ(std::vector<uint8_t>(plan.image.begin(), plan.image.begin() + 8), hex(kData));

    // Equal inside the bank: the sector stays, whatever the target says outside it.
    const auto same = hex(kData + "AA AA AA AA 00 00 00 00" + kData);
    // Only the first sector is passed, and the bank shrinks to the four bytes 0x10C to 0x10F.
    const WritePlan none = planWrite(WriteMode::Smart, 0x100, current, same, {sectors.data(), 1}, 0x10C, 4);
    EXPECT_TRUE(none.empty());

    // Full keeps them as well.
    const WritePlan full = planWrite(WriteMode::Full, 0x100, current, target, {sectors.data(), 1}, 0x10C, 4);
    EXPECT_EQ(erasedText(full.erase), "108");
    EXPECT_EQ(runsText(full.program), "108+2 10B+2 10F+1");
}

// Sectors over the bank's upper end, and one over both ends: whatever the target says
// outside the bank, the plan keeps the chip's bytes there (a plan that took the target
// beyond either end would program them).
TEST(WritePlan, SectorsOverTheUpperEndAndOverBothEnds)
{
    const std::string kAA = "AAAAAAAAAAAAAAAA";
    struct Case {
        const char *name;
        WriteMode mode;
        std::vector<Sector> sectors;
        uint32_t bankStart, bankLength;
        std::string current, target, image;   // 24 bytes from 0x100; image: the plan's
        const char *erased;
        const char *runs;
    };
    // In the second case 0x108 must rise from 0x00 to 0x01, so the sector is erased and should end
    // as 01 FF FF 02 12 34 FF 56. Leaving out the 0xFF bytes gives one byte at 0x108, three from
    // 0x10B and one at 0x10F; the run at 0x10B crosses the bank's end at 0x10C.
    const Case cases[] = {
        {"upper end: equal inside, only the target above differs", WriteMode::Smart, {{0x108, 0x110}}, 0x108, 4,
         kData + "00112233 44556677" + kData, kBlank + "00112233 AAAAAAAA" + kBlank, kData + "00112233 44556677" + kData,
         "", ""},
        {"upper end: a bit rises inside, the bytes above go back", WriteMode::Smart, {{0x108, 0x110}}, 0x108, 4,
         kData + "00000000 1234FF56" + kData, kBlank + "01FFFF02 AAAAAAAA" + kBlank, kData + "01FFFF02 1234FF56" + kData,
         "108", "108+1 10B+3 10F+1"},
        {"both ends: one sector around the whole bank", WriteMode::Smart, {{0x100, 0x118}}, 0x108, 8,
         kData + "0000000000000000" + kData, kAA + "01FFFFFFFFFFFF02" + kAA, kData + "01FFFFFFFFFFFF02" + kData, "100",
         "100+9 10F+9"},
        {"both ends, full", WriteMode::Full, {{0x100, 0x118}}, 0x108, 8, kData + kData + kData,
         kAA + "01FFFFFFFFFFFF02" + kAA, kData + "01FFFFFFFFFFFF02" + kData, "100", "100+9 10F+9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WritePlan plan =
            planWrite(c.mode, 0x100, hex(c.current), hex(c.target), c.sectors, c.bankStart, c.bankLength);
        EXPECT_EQ(plan.image, hex(c.image));
        EXPECT_EQ(erasedText(plan.erase), c.erased);
        EXPECT_EQ(runsText(plan.program), c.runs);
    }
}

TEST(WritePlan, FullWriteOfTheWholeChipIsOneChipErase)
{
    std::vector<uint8_t> current(kChipSize, 0x00);
    std::vector<uint8_t> target(kChipSize, 0xFF);
    target[0x12345] = 0x5A;
    target[0x12346] = 0x00;
    target[0xFFFFF] = 0x01;
    // A chip erase needs no sector addresses, so the list may be empty. Of the target only three
    // bytes are not 0xFF; the last sits at the chip's end, where a run must still be closed.
    const WritePlan plan = planWrite(WriteMode::Full, 0, current, target, {}, 0, kChipSize);
    EXPECT_TRUE(plan.chipErase);
    EXPECT_TRUE(plan.erase.empty());
    EXPECT_EQ(runsText(plan.program), "12345+2 FFFFF+1");
    EXPECT_EQ(plan.programBytes, 3u);
}

TEST(WritePlan, LayoutsAndTheSectorsABankOverlaps)
{
    // A layout holds only rising start addresses. A sector ends where the next one starts, and the
    // last ends at the chip's end, 0x100000.
    const std::vector<int32_t> bottom = {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000,
                                         0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000,
                                         0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};
    auto starts = [](const std::vector<Sector> &s) {
        QStringList out;
        for (const Sector &x : s)
            out << QString::number(x.start, 16) + QLatin1Char('-') + QString::number(x.end, 16);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(starts(sectorsOverlapping(bottom, 0x00000, 0x40000)),
              "0-4000 4000-6000 6000-8000 8000-10000 10000-20000 20000-30000 30000-40000");
    EXPECT_EQ(starts(sectorsOverlapping(bottom, 0xC0000, 0x40000)), "c0000-d0000 d0000-e0000 e0000-f0000 f0000-100000");
    // A sector that reaches over the bank's edge on both sides.
    const std::vector<int32_t> wide = {0x00000, 0x30000, 0x50000, 0x80000};
    // The bank starts at 0x40000, inside the sector 0x30000 to 0x50000, and that sector comes back
    // whole, not cut to the bank.
    EXPECT_EQ(starts(sectorsOverlapping(wide, 0x40000, 0x40000)), "30000-50000 50000-80000");
    EXPECT_EQ(starts(sectorsOverlapping(wide, 0x80000, 0x80000)), "80000-100000");

    struct Bad {
        std::vector<int32_t> layout;
        const char *problem;
    };
    // Two equal starts would make a sector without bytes, and a start at 0x100000 already lies one
    // past the last chip address.
    const Bad bad[] = {
        {{}, "empty"},
        {{0x10000, 0x20000}, "starts at 0x10000"},
        {{0, 0x20000, 0x20000}, "does not rise"},
        {{0, 0x100000}, "goes past the chip"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.problem);
        EXPECT_TRUE(layoutProblem(b.layout).contains(QLatin1String(b.problem))) << layoutProblem(b.layout).toStdString();
        // A layout with a problem yields no sectors at all, not the part that could still be used.
        EXPECT_TRUE(sectorsOverlapping(b.layout, 0, kChipSize).empty());
    }
    EXPECT_TRUE(layoutProblem(bottom).isEmpty());
}

} // namespace
