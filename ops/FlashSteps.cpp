/*
 * Runs reads, compares, erases and programming on the chip in two forms over one shared link. The
 * overloads with neither a Stretch nor an `elapsed` open an AccessFrame themselves, work inside it
 * and close it before they report success; a stop request travels as a thrown Halt, which they
 * catch and record as a failure. The other overloads expect the caller's frame to be open and hand
 * back an offset or a flag, leaving failure_ untouched.
 */
#include "ops/FlashSteps.h"

#include "board/Trace.h"
#include "flash/ByteBus.h"

#include <algorithm>

namespace zelno::ops {

namespace {

// A stop asked for: unwinds to the step's end, where the scopes leave bypass and access.
struct Halt {};

// Shows a step for the time of a scope, also when it is left by a stop.
class Shown {
public:
    Shown(const StepHooks &h, Step step, uint32_t address, uint64_t total) : h_(h)
    {
        if (h_.begin)
            h_.begin(step, address, total);
    }
    // Also runs while a Halt unwinds, so an `end` hook must not throw: an exception leaving this
    // destructor ends the program.
    ~Shown()
    {
        if (h_.end)
            h_.end();
    }
    // A copy would run the `end` hook a second time for the same step.
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;
    void advance(uint64_t n) const
    {
        if (h_.advance)
            h_.advance(n);
    }

private:
    const StepHooks &h_;
};

} // namespace

// Callers need a handler for Halt around the call. Without a stopRequested hook a run cannot be
// stopped.
void FlashSteps::checkStop() const
{
    if (hooks_.stopRequested && hooks_.stopRequested())
        throw Halt{};
}

void FlashSteps::yield() const
{
    if (hooks_.yield)
        hooks_.yield();
}

// Returns false so that a step can end with `return fail(...)`. A later success does not clear the
// record, so failure() speaks for a step only when that step returned false.
bool FlashSteps::fail(Failure kind, Step step, uint32_t address, uint8_t value)
{
    failure_ = RunFailure{kind, step, address, value, QString(), {}};
    return false;
}

bool FlashSteps::lost(Step step)
{
    link_.chipStateUnknown();
    return fail(Failure::BoardLost, step);
}

// A chunk at a time, looking at the stop flag before each; a fresh bus per chunk, as a
// yield may have run any handler.
void FlashSteps::readChunks(std::span<uint8_t> out, uint32_t start, int32_t &v)
{
    // Progress goes out through hooks_.advance once per chunk, so the countdown gets a progress
    // object that shows nothing. 10000 bytes are read as 4096, 4096 and 1808.
    flash::NoProgress none;
    const auto length = uint32_t(out.size());
    for (uint32_t done = 0; done < length;) {
        checkStop();
        const uint32_t n = std::min(kChunk, length - done);
        flash::ProgressCountdown countdown(none, int32_t(n));
        flash::readBytes(flash::ByteBus(link_.chip), countdown, int32_t(start + done), out.subspan(done, n), v);
        done += n;
        if (hooks_.advance)
            hooks_.advance(n);
        yield();
    }
}

// Reads `address` again, up to kRereads times, until it gives `want`.
bool FlashSteps::settles(uint32_t address, uint8_t want, uint8_t &got, int32_t &v)
{
    // A round makes two chip calls, setAddress and read, which is where the 2 * kRereads further
    // down comes from: six calls, and two more to spare.
    for (int r = 0; r < kRereads; ++r) {
        link_.chip.setAddress(int32_t(address));
        link_.chip.read(v);
        // `got` is the caller's buffer entry: it ends as the wanted value or as the last one that
        // differed, so the buffer agrees with the verdict.
        got = uint8_t(v);
        if (got == want)
            return true;
    }
    // A trace that keeps only its last calls keeps these: the reads that found it.
    board::Trace::keepRecent(2 * kRereads + 2);
    return false;
}

bool FlashSteps::read(uint32_t start, std::span<uint8_t> out, Step step)
{
    try {
        AccessFrame frame(link_);
        {
            Shown shown(hooks_, step, start, out.size());
            int32_t v = 0;
            readChunks(out, start, v);
        }
        if (!frame.close())
            return lost(step);
    } catch (const Halt &) {
        return fail(Failure::Stopped, step);
    }
    return true;
}

bool FlashSteps::compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs,
                         Step step, Comparison &result, std::vector<uint8_t> *readBack)
{
    // When `expected` is not empty it must hold at least `length` bytes, since it is indexed up to
    // there.
    const bool blank = expected.empty();
    const auto want = [&](uint32_t i) -> uint8_t { return blank ? 0xFF : expected[i]; };
    result = Comparison();
    // The whole range is read first and differing addresses are tried again afterwards, within the
    // same frame.
    std::vector<uint8_t> got(length);
    try {
        AccessFrame frame(link_);
        {
            Shown shown(hooks_, step, start, length);
            int32_t v = 0;
            readChunks(got, start, v);
            // A read can fail now and then: a difference counts only when it stays.
            uint32_t rereads = 0;
            for (uint32_t i = 0; i < length; ++i) {
                if (got[i] == want(i))
                    continue;
                // Counts addresses tried again, not single reads, and looks at the stop flag at
                // every 4096th. A range that differs throughout would otherwise ignore a stop
                // until its end.
                if (++rereads % kChunk == 0)
                    checkStop();
                if (settles(start + i, want(i), got[i], v))
                    continue;
                const Difference d{start + i, want(i), got[i]};
                if (!result.first)
                    result.first = d;
                // `count` and `first` cover differences past the limit too. A negative maxDiffs is
                // raised to 0 before the cast, as it would otherwise turn into a huge limit.
                ++result.count;
                if (result.listed.size() < size_t(std::max(0, maxDiffs)))
                    result.listed.push_back(d);
            }
        }
        if (!frame.close())
            return lost(step);
    } catch (const Halt &) {
        return fail(Failure::Stopped, step);
    }
    // Reached only after a complete run, so a stopped or lost one leaves the caller's buffer as it
    // was.
    if (readBack)
        *readBack = std::move(got);
    return true;
}

bool FlashSteps::erase(std::optional<uint32_t> sector)
{
    const Step step = sector ? Step::SectorErase : Step::ChipErase;
    try {
        // Looked at before the frame opens, so a stop that is already pending starts no erase.
        checkStop();
    } catch (const Halt &) {
        return fail(Failure::Stopped, step);
    }
    double elapsed = 0.0;
    bool done = false;
    bool answers = false;
    {
        AccessFrame frame(link_);
        Shown shown(hooks_, step, sector.value_or(0), 0);
        // The erase runs to its end even when a stop is asked for: a half-erased sector helps nobody.
        done = erase(sector, elapsed, [&] {
            shown.advance(0);
            yield();
        });
        answers = frame.close();
    }
    // The frame has been closed by now, also after a timeout. If the board fell silent as well,
    // the timeout is what gets reported; both paths mark the chip's state unknown.
    if (!done) {
        link_.chipStateUnknown();
        return fail(Failure::EraseTimeout, step, sector.value_or(0));
    }
    if (!answers)
        return lost(step);
    return true;
}

bool FlashSteps::program(const WritePlan &plan, uint64_t &programmed)
{
    std::optional<uint32_t> failedAt;
    try {
        checkStop();
        AccessFrame frame(link_);
        {
            // An empty plan has no front() to take an address from, hence the fallback to its
            // base.
            Shown shown(hooks_, Step::Program, plan.program.empty() ? plan.base : plan.program.front().start,
                        plan.programBytes);
            // Lives in the inner scope so that bypass is left while flash access is still on,
            // before frame.close().
            Bypass bypass(link_.chip);
            flash::ByteBus bus(link_.chip);
            flash::NoProgress none;
            int32_t v = 0;
            for (const ByteRun &run : plan.program) {
                for (uint32_t done = 0; done < run.length && !failedAt;) {
                    checkStop();
                    const uint32_t n = std::min(kChunk, run.length - done);
                    const uint32_t address = run.start + done;
                    flash::ProgressCountdown countdown(none, int32_t(n));
                    const size_t ok = flash::programBytes(
                        bus, countdown, int32_t(address),
                        std::span<const uint8_t>(plan.image.data() + (address - plan.base), n), v);
                    // Added to, never reset: the caller supplies the starting value, and bytes
                    // done before a stop or failure stay counted.
                    programmed += ok;
                    shown.advance(ok);
                    // Fewer bytes than asked for means the next one failed: a chunk at 0x9000 with
                    // ok = 10 gives 0x900A.
                    if (ok < n)
                        failedAt = address + uint32_t(ok);
                    done += n;
                    yield();
                }
                if (failedAt)
                    break;
            }
        }
        // A lost board also fails its bytes: it is named first, as the cause.
        if (!frame.close())
            return lost(Step::Program);
    } catch (const Halt &) {
        return fail(Failure::Stopped, Step::Program);
    }
    if (failedAt)
        return fail(Failure::ProgramFailed, Step::Program, *failedAt, plan.image[*failedAt - plan.base]);
    return true;
}

void FlashSteps::read(uint32_t start, std::span<uint8_t> out, const Stretch &s, int32_t &v)
{
    flash::ProgressCountdown countdown(s.progress, int32_t(out.size()), s.progressFirst);
    flash::readBytes(flash::ByteBus(link_.chip), countdown, int32_t(start), out, v);
}

uint32_t FlashSteps::compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, const Stretch &s,
                             int32_t &v, const MismatchNote &note)
{
    flash::ProgressCountdown countdown(s.progress, int32_t(length), s.progressFirst);
    // Only a read that differs reaches the note: the loop pays nothing for it otherwise.
    const auto told = [&note](int32_t at, int32_t want, int32_t value) {
        if (note)
            note(at, want, value);
    };
    // The Stretch's failedReads is handed on in both cases, and the result is an offset from
    // `start`, not a chip address.
    if (expected.empty())
        return uint32_t(flash::blankBytes(flash::ByteBus(link_.chip), countdown, int32_t(start), int32_t(length),
                                          s.failedReads, v, told));
    return uint32_t(flash::verifyBytes(flash::ByteBus(link_.chip), countdown, int32_t(start), expected.first(length),
                                       s.failedReads, v, told));
}

uint32_t FlashSteps::program(uint32_t start, std::span<const uint8_t> data, const Stretch &s, int32_t &v)
{
    flash::ProgressCountdown countdown(s.progress, int32_t(data.size()), s.progressFirst);
    Bypass bypass(link_.chip);
    return uint32_t(flash::programBytes(flash::ByteBus(link_.chip), countdown, int32_t(start), data, v));
}

bool FlashSteps::erase(std::optional<uint32_t> sector, double &elapsed, const std::function<void()> &every)
{
    // Tests whether a sector was given, not its value: sector 0 erases one sector, not the chip.
    if (sector)
        link_.chip.sectorEraseSequence(int32_t(*sector));
    else
        link_.chip.chipEraseSequence();
    return link_.chip.erasePoll(elapsed, every);
}

} // namespace zelno::ops
