// The whole of a window run held fixed: every board call with its arguments and in its
// order, every status text (progress included), the log, the yields and the bytes the
// run leaves in the buffer, for a normal run, one that finds a difference or fails, and
// one whose board goes away. The expected digests were taken from the runs as they
// stand; a change of one cycle, one progress value or one yield changes them.
#include "FlashOpsKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

// Manufacturer code in the high byte and device code in the low byte. bottomBoot() splits it into
// 0x01 and 0x5B, which is the chip the simulated board then reports.
constexpr uint16_t kBottomBoot = 0x015B;

// A running 64-bit FNV-1a hash. Each step depends on the state left by the one before, so the same
// values in another order give another digest. This is how run() pins the order of the board calls
// as well as their content.
class Digest {
public:
    void add(uint64_t v)
    {
        // Eight bytes go in whatever the caller's type, low byte first: 0x015B enters as 5B, 01
        // and six zeros. The zeros count too, since the multiplication still runs for them.
        // Leaving them out for narrow fields would change every digest in kWant.
        for (int i = 0; i < 8; ++i) {
            h_ ^= (v >> (8 * i)) & 0xFF;
            h_ *= 0x100000001B3ull;
        }
    }
    void add(const QString &s)
    {
        // The length goes in ahead of the characters so that neighbouring texts cannot run
        // together: "ab" then "c" differs from "a" then "bc", and an empty text still leaves a
        // mark.
        add(uint64_t(s.size()));
        for (const QChar c : s)
            add(uint64_t(c.unicode()));
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

// What one run is reduced to. The parts stay apart so that a failure tells where to look: a
// different argument with the same number of calls moves only trace, a changed text moves only
// shown.
struct Seen {
    uint64_t calls = 0;   // board calls traced
    uint64_t trace = 0;   // their digest
    uint64_t shown = 0;   // status texts, log, yields, buffer, differences
    uint64_t board = 0;   // what the window keeps of the board: hardware value, revision, switches
};

struct Scenario {
    // The key into kWant, compared as a whole string, so "read" does not match "read, board lost".
    // Renaming a scenario means renaming its row there too.
    const char *name;
    int bank;
    zelnosim::Settings settings;
    // Sets the chip and the buffer up; may arm a fault.
    std::function<void(OpRig &)> prepare;
    // The Flasher method the run goes through, called on the rig's own flasher. Most are click
    // handlers, but startUp has the same signature and fits as well.
    void (Flasher::*click)();
    Seen want;
};

// Builds a new rig, lets the scenario prepare it, starts recording and only then clicks. Whatever
// prepare does stays out of the digests, apart from its effect on the run. The values go into each
// digest in a fixed order; moving one add() call changes the expected values of all scenarios.
Seen run(const Scenario &s)
{
    OpRig r(s.settings, s.bank);
    // Scenarios that need no preparation pass nullptr, which leaves the std::function empty.
    // Calling an empty one would throw std::bad_function_call.
    if (s.prepare)
        s.prepare(r);
    auto *statuses = r.recordStatus();
    // The rig may have yielded while it was set up, so only the increase from here on is counted.
    // The same goes for the log, which is read from mark onwards.
    const long yieldsBefore = r.ui.yields;
    r.board.setTracing(true);
    const qsizetype mark = r.log().size();

    (r.f.get()->*s.click)();

    Seen seen;
    Digest trace;
    for (const Call &c : r.board.trace()) {
        trace.add(uint64_t(c.fn));
        // The casts to unsigned types come before the widening to 64 bits. A value of -1 therefore
        // goes in as 0xFFFFFFFF and is not sign-extended to sixteen F digits.
        trace.add(uint64_t(uint16_t(c.port)));
        trace.add(uint64_t(uint32_t(c.a)));
        trace.add(uint64_t(uint32_t(c.b)));
        trace.add(uint64_t(c.cm));
        ++seen.calls;
    }
    seen.trace = trace.value();
    Digest shown;
    for (const QString &t : *statuses)
        shown.add(t);
    shown.add(r.logSince(mark));
    // Only the number of yields is kept, not the moment of each one.
    shown.add(uint64_t(r.ui.yields - yieldsBefore));
    // The whole buffer goes in, not just the bank of the scenario, so a run that writes outside
    // its bank changes the digest.
    for (const uint8_t b : r.f->flashBuf)
        shown.add(uint64_t(b));
    for (const ops::Difference &d : r.f->differences.list()) {
        shown.add(uint64_t(uint32_t(d.address)));
        shown.add(uint64_t(d.expected));
        shown.add(uint64_t(uint32_t(d.actual)));
    }
    for (const bool filled : r.f->bankFilled)
        shown.add(uint64_t(filled));
    Digest board;
    // A braced list in a range-for needs one element type, hence the cast of driverResult to
    // int32_t.
    for (const int32_t v : {r.f->hwRaw, r.f->hwRevision, r.f->boardConfig, int32_t(r.f->driverResult)})
        board.add(uint64_t(uint32_t(v)));
    seen.board = board.value();
    seen.shown = shown.value();
    return seen;
}

// A chip with repeatable bytes in the block and the same bytes in the buffer.
void sameData(OpRig &r, int bank)
{
    // The seed is fixed at 11, so each run gets the same bytes.
    const auto data = randomBytes(size_t(r.length(bank)), 11);
    // Written straight into the simulator's memory, without any board call that could use up an
    // unplug countdown.
    std::copy(data.begin(), data.end(), r.board.memory().begin() + r.start(bank));
    r.load(bank, data);
}

// The board stops answering at the first yield that shows `status`, `after` calls later.
void unplugAt(OpRig &r, const QString &status, long after)
{
    // The hook runs long after this function has returned, so status and after are captured by
    // value. The rig is captured by reference and has to outlive the run.
    r.ui.onYield = [&r, status, after] {
        // Waiting for the status puts the loss inside the wanted phase. The count of calls starts
        // at this yield, not at the start of the run, so calls made earlier do not matter.
        if (r.status() == status) {
            r.board.unplugAfterCalls(after);
            r.ui.onYield = nullptr;
        }
    };
}

zelnosim::Settings bottomBoot()
{
    zelnosim::Settings s;
    s.manufacturer = uint8_t(kBottomBoot >> 8);
    s.device = uint8_t(kBottomBoot & 0xFF);
    return s;
}

// Starts from the bottom-boot chip and lets arm change just the fields of the fault. The settings
// are returned by value, so no scenario shares them with another.
zelnosim::Settings withFault(const std::function<void(zelnosim::Settings &)> &arm)
{
    zelnosim::Settings s = bottomBoot();
    arm(s);
    return s;
}

const QString kErasing = app::texts::erasingStatus;

std::vector<Scenario> scenarios()
{
    const auto zeros = [](OpRig &r) { std::fill(r.board.memory().begin(), r.board.memory().end(), uint8_t(0)); };
    // An erase that never ends: the clock moves on at each of its polls' yields.
    const auto hangingErase = [](OpRig &r) {
        // Nothing else in this scenario list moves the clock, so without this hook the time-out
        // would not be reached. The busy() check keeps time still outside the erase. The step of
        // 0.25 is exact in binary, which helps to keep the number of polls repeatable.
        r.ui.onYield = [&r] {
            if (r.board.busy())
                r.clock.t += 0.25;
        };
    };
    // The call counts in kWant show how far a run gets. A full verify of 0x40000 bytes takes
    // 524310 calls, two per byte plus 22; a full program run takes 1048606, four per byte plus 30.
    // The stuck bit at 0x4A000 is 0xA000 bytes into block 2, which is 163840 calls, and the run
    // ends at 163875, soon after that byte.
    return {
        {"read", kBlock2, bottomBoot(),
         [](OpRig &r) { std::copy_n(randomBytes(0x100000, 7).begin(), 0x100000, r.board.memory().begin()); },
         &Flasher::read_Click, {}},
        {"read, board lost", kBlock2, bottomBoot(), [](OpRig &r) { r.board.unplugAfterCalls(9 + 1 + 3000); },
         &Flasher::read_Click, {}},
        {"compare, equal", kBlock3, bottomBoot(), [](OpRig &r) { sameData(r, kBlock3); },
         &Flasher::compareChip_Click, {}},
        {"compare, three differ", kBlock3, bottomBoot(),
         [](OpRig &r) {
             // This has to come first: it overwrites the whole block and would wipe out the
             // changed bytes.
             sameData(r, kBlock3);
             // The first byte of block 3, one inside it and its last byte, so an error at either
             // edge shows. XOR with a nonzero value is sure to change the byte, whatever the
             // random data holds. The run makes 524310 calls, as many as with equal data, so it
             // does not stop at a difference.
             for (const uint32_t a : {0x80000u, 0x91234u, 0xBFFFFu})
                 r.board.memory()[a] ^= 0x5A;
         },
         &Flasher::compareChip_Click, {}},
        {"compare, board lost", kBlock3, bottomBoot(),
         [](OpRig &r) {
             sameData(r, kBlock3);
             // The board is gone after 3010 calls, yet kWant holds 524304 for this run: compare
             // goes on to the end of the block. Verify below, which loses its board after 5010
             // calls, ends at 5019.
             r.board.unplugAfterCalls(9 + 1 + 3000);
         },
         &Flasher::compareChip_Click, {}},
        {"verify, equal", kBlock2, bottomBoot(), [](OpRig &r) { sameData(r, kBlock2); }, &Flasher::verify_Click, {}},
        {"verify, flaky reads then a difference", kBlock2, bottomBoot(),
         [](OpRig &r) {
             sameData(r, kBlock2);
             r.board.setReadFailures(2, 0x00);
             // Offset 0x11234 in block 2, which is 70196 bytes or 140392 calls. The expected
             // 140419 means that the run gets past the flaky reads and ends just after this byte.
             r.board.memory()[0x51234] ^= 0x10;
         },
         &Flasher::verify_Click, {}},
        {"verify, board lost", kBlock2, bottomBoot(),
         [](OpRig &r) {
             sameData(r, kBlock2);
             r.board.unplugAfterCalls(9 + 1 + 5000);
         },
         &Flasher::verify_Click, {}},
        {"blank check, blank", kBlock4, bottomBoot(), nullptr, &Flasher::blankcheck_Click, {}},
        {"blank check, flaky reads then a byte not blank", kBlock4, bottomBoot(),
         [](OpRig &r) {
             r.board.setReadFailures(4, 0x00);
             // Just one bit away from blank, about halfway through block 4. The run ends at 262178
             // calls instead of 524310.
             r.board.memory()[0xE0001] = 0x7F;
         },
         &Flasher::blankcheck_Click, {}},
        {"blank check, board lost", kBlock4, bottomBoot(), [](OpRig &r) { r.board.unplugAfterCalls(9 + 1 + 7000); },
         &Flasher::blankcheck_Click, {}},
        {"program", kBlock2, bottomBoot(), [](OpRig &r) { r.load(kBlock2, randomBytes(0x40000, 5)); },
         &Flasher::program_Click, {}},
        {"program, a bit stays 0", kBlock2, withFault([](auto &s) { s.stuckAtZero = {{0x4A000, 0x80}}; }),
         [](OpRig &r) { r.load(kBlock2, std::vector<uint8_t>(0x40000, 0xF0)); }, &Flasher::program_Click, {}},
        {"program, board lost", kBlock2, bottomBoot(),
         [](OpRig &r) {
             r.load(kBlock2, std::vector<uint8_t>(0x40000, 0x12));
             // The board is lost after 4016 calls and the run ends at 4025, so programming does
             // not go on through the block as a read does.
             r.board.unplugAfterCalls(9 + 1 + 6 + 4000);
         },
         &Flasher::program_Click, {}},
        {"chip erase", kBank1MB, bottomBoot(), zeros, &Flasher::erase_Click, {}},
        {"chip erase, time-out", kBank1MB, withFault([](auto &s) { s.eraseHangs = true; }),
         hangingErase,
         &Flasher::erase_Click, {}},
        {"chip erase, board lost", kBank1MB, bottomBoot(), [](OpRig &r) { unplugAt(r, kErasing, 3); },
         &Flasher::erase_Click, {}},
        {"bank erase", kBank34, bottomBoot(), zeros, &Flasher::erase_Click, {}},
        {"bank erase, time-out", kBank34, withFault([](auto &s) { s.eraseHangs = true; }),
         hangingErase,
         &Flasher::erase_Click, {}},
        {"bank erase, board lost in the first sector", kBank34, bottomBoot(),
         [](OpRig &r) { unplugAt(r, kErasing, 3); }, &Flasher::erase_Click, {}},
        // The start after a search: at start-up, and when a run finds the board again.
        {"start-up", kBlock2, bottomBoot(), nullptr, &Flasher::startUp, {}},
        {"start-up, switches set by hand", kBlock2, withFault([](auto &s) { s.hwValue = 0x0B; }),
         [](OpRig &r) { r.f->ctl.setChecked(Ctl::en_switches, true); }, &Flasher::startUp, {}},
        {"read after the board came back", kBlock2, withFault([](auto &s) { s.plugInAfterCalls = 40; }), nullptr,
         &Flasher::read_Click, {}},
        {"read after the board came back, switches set by hand", kBlock2,
         withFault([](auto &s) {
             s.plugInAfterCalls = 40;
             // Gives the board a different hardware value while the override is ticked. In kWant
             // this run differs from the one without the override only in its trace; the shown and
             // board digests are the same.
             s.hwValue = 0x0B;
         }),
         [](OpRig &r) { r.f->ctl.setChecked(Ctl::en_switches, true); }, &Flasher::read_Click, {}},
    };
}

// The digests of the runs as they stand.
const std::pair<const char *, Seen> kWant[] = {
    {"bank erase", {296u, 0x95E75DD68EA8240Aull, 0xBE9DB235AFA21A34ull, 0x6EBF980C99AFF725ull}},
    {"bank erase, board lost in the first sector", {52u, 0x2E81B0EE3FD350E6ull, 0xC83EA4CDB64955A5ull, 0x6EBF980C99AFF725ull}},
    {"bank erase, time-out", {4900049u, 0xC37B211CF8A17AC7ull, 0x4D7AF9CD98365361ull, 0x6EBF980C99AFF725ull}},
    {"blank check, blank", {524310u, 0xD5D56FDD3C3C4938ull, 0x536B2A5009953C47ull, 0x00FF181B742D0D50ull}},
    {"blank check, board lost", {524304u, 0xD7DC648FB1281058ull, 0x79208BCACF6769A7ull, 0x00FF181B742D0D50ull}},
    {"blank check, flaky reads then a byte not blank", {262178u, 0xBB3D1AC0BB23BEA2ull, 0x3FF5EB40BC32E4C9ull, 0x54A5A4C9F90CCCD0ull}},
    {"chip erase", {34u, 0x27658A6A0428AC6Dull, 0xEF6D38CABA440B76ull, 0x6EBF980C99AFF725ull}},
    {"chip erase, board lost", {28u, 0xED2357E74D5C8D8Dull, 0x85B3536A23A55015ull, 0x6EBF980C99AFF725ull}},
    {"chip erase, time-out", {4900025u, 0x1A12D58E42FB5DD8ull, 0xCFCB6B00F673AAA5ull, 0x6EBF980C99AFF725ull}},
    {"compare, board lost", {524304u, 0x0474FFE31416669Bull, 0x7DA20C29D0609E9Aull, 0x00FF181B742D0D50ull}},
    {"compare, equal", {524310u, 0x6A11B1230E74F86Bull, 0xD6501FE31FE36C9Aull, 0x365BA5D80132FD73ull}},
    {"compare, three differ", {524310u, 0x1892C3C9788071BDull, 0xD983EAF3B08C99CAull, 0x9911C8F8CCC39729ull}},
    {"program", {1048606u, 0x604CD28A1A862760ull, 0x153444ADB165ADBFull, 0x15C0587771D9F724ull}},
    {"program, a bit stays 0", {163875u, 0x596ED224BA888803ull, 0x246DC7DE65C25F13ull, 0x8AD1E2BABDCC894Full}},
    {"program, board lost", {4025u, 0xF8139974E425488Bull, 0xAFED8AFD9021697Bull, 0x00FF181B742D0D50ull}},
    {"read after the board came back", {2099490u, 0xA7EB0F6F0B6DE604ull, 0x464FA18452ECFB60ull, 0x00FF181B742D0D50ull}},
    {"read after the board came back, switches set by hand", {2099490u, 0x0625AC0D67A90184ull, 0x464FA18452ECFB60ull, 0x00FF181B742D0D50ull}},
    {"read", {524310u, 0x80FED2E405019934ull, 0x2A17B6BB4DACB771ull, 0x470749CA7841D726ull}},
    {"read, board lost", {524304u, 0xA813A48C2CBCC110ull, 0xCC834A75EEE41A5Cull, 0x00FF181B742D0D50ull}},
    {"start-up", {40u, 0x09B8084989859B5Full, 0x9B4FFDC082DA570Cull, 0x4FC4D1038EC0AD04ull}},
    {"start-up, switches set by hand", {40u, 0xDE9D3C80FCA76C02ull, 0x9B4FFDC082DA570Cull, 0x996A33E4FEDF84C4ull}},
    {"verify, board lost", {5019u, 0x53690C5110D9FA0Full, 0x36EB17E2060BD74Cull, 0x00FF181B742D0D50ull}},
    {"verify, equal", {524310u, 0xBD191A4470F2D17Full, 0x91FA031D4BBBAD09ull, 0x365BA5D80132FD73ull}},
    {"verify, flaky reads then a difference", {140419u, 0xAFEBD136E797EB88ull, 0x7BAD7FC5D8471741ull, 0x19E9AA90D16D268Aull}},
};

} // namespace

TEST(RunTrace, EveryRunKeepsItsCallsTextsAndYields)
{
    // The checks in this loop are not fatal, so one changed run does not hide the results of those
    // after it.
    for (const Scenario &s : scenarios()) {
        SCOPED_TRACE(s.name);
        const Seen seen = run(s);
        const Seen *want = nullptr;
        // The binding has to be a reference. want keeps the address of w, which then lies in the
        // static table; with a copy it would dangle after the loop.
        for (const auto &[name, w] : kWant)
            if (std::string(name) == s.name)
                want = &w;
        char line[200];
        // Formats the result as a finished row of kWant, which each failure message prints. After
        // an intended change the row can be copied into the table.
        std::snprintf(line, sizeof line, "{\"%s\", {%lluu, 0x%016llXull, 0x%016llXull, 0x%016llXull}},", s.name,
                      (unsigned long long)seen.calls, (unsigned long long)seen.trace,
                      (unsigned long long)seen.shown, (unsigned long long)seen.board);
        if (!want) {
            ADD_FAILURE() << "no digest for this run: " << line;
            // There is nothing to compare with, and the checks below would dereference a null
            // pointer.
            continue;
        }
        EXPECT_EQ(seen.calls, want->calls) << line;
        EXPECT_EQ(seen.trace, want->trace) << line;
        EXPECT_EQ(seen.shown, want->shown) << line;
        EXPECT_EQ(seen.board, want->board) << line;
    }
}
