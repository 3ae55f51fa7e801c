// Compare with chip: the range read as Read reads it, every byte that differs from the
// buffer kept with both values, the buffer untouched.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

// This text is matched as a prefix, so whatever the log or the status line adds after it is left
// open. kBusy is matched whole, and it carries its own line break because it is put into the
// middle of an expected log.
const QString kLost = QStringLiteral("Error, the Zelno Board stopped answering during the compare");
const QString kBusy = QStringLiteral("Busy: please wait until the running operation has finished\r\n");

// One listed difference reduced to address and both values. The defaulted comparison lets a whole
// list be checked in one EXPECT_EQ, which also fixes the order of the entries.
struct Diff {
    uint32_t address;
    uint8_t expected, actual;
    bool operator==(const Diff &) const = default;
};

// Copies the flasher's list in its own order, without sorting. The agreedLater mark is dropped
// here; the test over the whole range checks it on the entries themselves.
std::vector<Diff> differencesOf(const Flasher &f)
{
    std::vector<Diff> out;
    for (const ops::Difference &d : f.differences.list())
        out.push_back({d.address, d.expected, d.actual});
    return out;
}

// Used when a check fails. The casts to int are needed because a uint8_t would be printed as a
// character instead of a number.
std::ostream &operator<<(std::ostream &out, const Diff &d)
{
    return out << std::hex << d.address << ":" << int(d.expected) << "/" << int(d.actual);
}

} // namespace

TEST(CompareChip, ListsEveryDifferingByteWithBothValuesAndReadsAsReadDoes)
{
    // Block 2 programmed with the buffer's bytes, then changed at its first and last byte,
    // in between, and through a bit stuck at zero; a change outside the bank is not listed.
    zelnosim::Settings s;
    // Bit 7 at 0x5A0B3 reads as 0. That address is offset 0x1A0B3 in block 2, where the data is
    // set to 0xC5 below: with bit 7 gone it reads 0x45. A random byte there might have bit 7 clear
    // already, and then nothing would differ.
    s.stuckAtZero = {{0x5A0B3, 0x80}};
    OpRig r(s, kBlock2);
    auto data = randomBytes(0x40000, 3);
    data[0x1A0B3] = 0xC5;
    r.load(kBlock2, data);
    auto &chip = r.board.memory();
    std::copy(data.begin(), data.end(), chip.begin() + 0x40000);
    // Flipping bits with a mask that is not zero makes the byte differ whatever the random data
    // holds. The first and last byte of the bank catch a range that is one byte short at either
    // end.
    chip[0x40000] = uint8_t(data[0] ^ 0x01);
    chip[0x4000A] = uint8_t(data[0xA] ^ 0xFF);
    chip[0x7FFFF] = uint8_t(data[0x3FFFF] ^ 0x10);
    // The first byte after the bank, made to differ from the buffer's own byte, so a compare that
    // ran past 0x7FFFF would list a fifth entry.
    chip[0x80000] = uint8_t(r.f->flashBuf[0x80000] ^ 0x22);
    const std::vector<uint8_t> bufferBefore = r.f->flashBuf;
    const auto filledBefore = r.f->bankFilled;
    // Tracing starts after the set-up, so the cycles compared with a Read further down are the
    // compare's alone.
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();

    r.f->compareChip_Click();

    const QString done = QStringLiteral("Compare: 4 bytes differ in 0x040000 to 0x07FFFF");
    EXPECT_EQ(r.logSince(mark), QStringLiteral("Comparing with chip...\r\n") + done + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(r.status(), done);
    EXPECT_EQ(r.f->differences.run(), Differences::Run::Compare);
    EXPECT_EQ(r.f->differences.start(), 0x40000);
    EXPECT_EQ(r.f->differences.length(), 0x40000);
    // In ascending address order, as the compare must list them. The stuck byte's values are
    // written out, while the other rows take theirs from the data and the chip's memory.
    const std::vector<Diff> want = {{0x40000, data[0], chip[0x40000]},
                                    {0x4000A, data[0xA], chip[0x4000A]},
                                    {0x5A0B3, 0xC5, 0x45},
                                    {0x7FFFF, data[0x3FFFF], chip[0x7FFFF]}};
    EXPECT_EQ(differencesOf(*r.f), want);
    for (const Diff &d : want)
        EXPECT_NE(r.f->differences.at(d.address), nullptr) << d;
    // 0x40001 was copied to the chip and not changed: the lookup by address gives null for a byte
    // that agrees.
    EXPECT_EQ(r.f->differences.at(0x40001), nullptr);

    EXPECT_TRUE(r.f->flashBuf == bufferBefore) << "the buffer is never written";
    EXPECT_EQ(r.f->bankFilled, filledBefore);
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    EXPECT_TRUE(controlsBack(*r.f));

    // On the bus it is a Read of the same range, cycle for cycle.
    const QStringList compareCycles = busCycles(r.board.trace());
    // The compare's cycles are taken before the trace is cleared. The Read comes last because it
    // fills the buffer, which would spoil the checks above that the buffer was left alone.
    r.board.clearTrace();
    r.f->read_Click();
    EXPECT_EQ(compareCycles, busCycles(r.board.trace()));
}

TEST(CompareChip, CountsWhatDiffersOverTheWholeRange)
{
    struct Case {
        const char *name;
        int bank;
        bool eraseChip;                    // the chip erased instead of holding the buffer's bytes
        std::vector<int32_t> changed;      // chip bytes changed after the copy
        // Null where the count depends on the random data; the expected text is then built from
        // the test's own count.
        const char *done;
    };
    const Case cases[] = {
        {"identical 1 MB", kBank1MB, false, {}, "Compare: 0 bytes differ in 0x000000 to 0x0FFFFF"},
        {"one byte", kBlock4, false, {0xC8000}, "Compare: 1 byte differs in 0x0C0000 to 0x0FFFFF"},
        {"erased chip", kBank34, true, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpRig r(zelnosim::Settings(), c.bank);
        const auto data = randomBytes(0x100000, 11);
        // The data covers the full 1 MB, so an address serves directly as index into the data, the
        // buffer and the chip, whichever bank is selected.
        std::copy(data.begin(), data.end(), r.f->flashBuf.begin());
        r.f->bankFilled = {true, true, true, true};
        if (!c.eraseChip)
            std::copy(data.begin(), data.end(), r.board.memory().begin());
        for (int32_t a : c.changed)
            r.board.memory()[size_t(a)] ^= 0x40;
        // A failed verify before: its list gives way to the compare's.
        r.f->differences.begin(Differences::Run::Verify, 0, 16);
        // Address 3 is a leftover to look for afterwards. It holds equal bytes in the 1 MB case
        // and lies outside the range in the others, so no compare here may list it.
        r.f->differences.note(3, 0x12, 0x34);
        r.f->differences.end(3);

        r.f->compareChip_Click();

        const int32_t start = r.start(c.bank), length = r.length(c.bank);
        // A plain byte by byte count made without the flasher, against which both the status line
        // and the list are checked.
        std::vector<int32_t> differing;
        for (int32_t a = start; a < start + length; ++a)
            if (r.board.memory()[size_t(a)] != data[size_t(a)])
                differing.push_back(a);
        // Checks the set-up itself: the chip differs from the data at just the addresses the case
        // names.
        if (!c.eraseChip)
            EXPECT_EQ(differing, c.changed);
        if (c.done)
            EXPECT_EQ(r.status(), QString::fromLatin1(c.done));
        else
            EXPECT_EQ(r.status(), QStringLiteral("Compare: ") + QString::number(differing.size()) +
                                      QStringLiteral(" bytes differ in 0x080000 to 0x0FFFFF"));
        const auto &list = r.f->differences.list();
        // Must stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(list.size(), differing.size());
        // One check per entry with a stop at the first bad one: the erased chip's range has
        // 0x80000 bytes, and a failure for each would bury the report.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].address != differing[i] || list[i].expected != data[size_t(differing[i])] ||
                list[i].actual != r.board.memory()[size_t(differing[i])] || list[i].agreedLater) {
                ADD_FAILURE() << "entry " << i << " at " << std::hex << list[i].address;
                break;
            }
        EXPECT_EQ(r.f->differences.at(3), nullptr);
    }
}

TEST(CompareChip, RefusedDuringAnotherRunAndRefusesOthersDuringItself)
{
    struct Case {
        const char *name;
        // The first click starts the run, and the second is made from inside it, at its first
        // yield. In the expected log, %1 marks where the refusal's line falls: after the opening
        // line and before the result.
        void (Flasher::*run)();
        void (Flasher::*inside)();
        const char *log;
    };
    const Case cases[] = {
        {"compare inside read", &Flasher::read_Click, &Flasher::compareChip_Click,
         "Reading...\r\n%1Read Done, 0x040000 Bytes read from Zelno Board to Buffer"},
        {"read inside compare", &Flasher::compareChip_Click, &Flasher::read_Click,
         "Comparing with chip...\r\n%1Compare: 0 bytes differ in 0x040000 to 0x07FFFF"},
        {"compare inside compare", &Flasher::compareChip_Click, &Flasher::compareChip_Click,
         "Comparing with chip...\r\n%1Compare: 0 bytes differ in 0x040000 to 0x07FFFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpRig r(zelnosim::Settings(), kBlock2);
        int clicks = 0;
        bool controlsOff = true;
        // The counter lets the inner click happen once only, although the handler is called at
        // later yields too. The buttons are looked at only while the status line shows progress.
        r.ui.onYield = [&] {
            if (r.status().endsWith(QStringLiteral("% Done ...")))
                controlsOff = controlsOff && !r.f->ctl.enabled(Ctl::read) && !r.f->ctl.enabled(Ctl::verify);
            if (clicks++ == 0)
                (r.f.get()->*c.inside)();
        };
        const qsizetype mark = r.log().size();
        (r.f.get()->*c.run)();
        EXPECT_EQ(r.logSince(mark), QString::fromLatin1(c.log).arg(kBusy) + QStringLiteral("\r\n\r\n"));
        // More than one yield means the outer run carried on after the inner click was refused.
        EXPECT_GT(clicks, 1);
        EXPECT_TRUE(controlsOff);
        EXPECT_TRUE(controlsBack(*r.f));
    }
}

TEST(CompareChip, BoardPulledMidCompareEndsItLikeRead)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.clock.autoAdvance = 0.001;
    const auto data = randomBytes(0x40000, 5);
    r.load(kBlock2, data);
    // Chip and buffer agree over the whole block, so any entry listed could only come from reads
    // made after the board was gone.
    std::copy(data.begin(), data.end(), r.board.memory().begin() + 0x40000);
    // An earlier verify's result inside the same range, which the failed compare must drop rather
    // than leave standing as if it were its own.
    r.f->differences.begin(Differences::Run::Verify, 0x40000, 0x40000);
    r.f->differences.note(0x40003, 0x12, 0x34);
    r.f->differences.end(0x40003);
    const std::vector<uint8_t> bufferBefore = r.f->flashBuf;
    r.board.setTracing(true);
    // The connection check and access on, then well into the read.
    r.board.unplugAfterCalls(9 + 1 + 3000);
    const qsizetype mark = r.log().size();

    r.f->compareChip_Click();

    const QString log = r.logSince(mark);
    EXPECT_TRUE(log.startsWith(QStringLiteral("Comparing with chip...\r\n") + kLost)) << log.toStdString();
    // The result line with its count must not appear, as the range was not read to its end.
    EXPECT_FALSE(log.contains(QStringLiteral("Compare: ")));
    EXPECT_TRUE(r.status().startsWith(kLost));
    // Floating lines are not the chip: nothing listed, nothing kept of an earlier run.
    EXPECT_EQ(r.f->differences.run(), Differences::Run::None);
    EXPECT_TRUE(r.f->differences.list().empty());
    EXPECT_TRUE(r.f->flashBuf == bufferBefore);
    EXPECT_TRUE(r.f->bufferView.isBankFilled(kBlock2));
    EXPECT_TRUE(bracketedByAccess(r.board.trace()));
    // The last call traced is the one that switches flash access off, made even though the board
    // has stopped answering.
    EXPECT_EQ(r.board.trace().back().fn, Call::SetNibble);
    EXPECT_EQ(r.board.trace().back().b, 0) << "access switched off last";
    EXPECT_TRUE(controlsBack(*r.f));
}
