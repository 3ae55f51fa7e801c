/*
 * Writes a bank to the chip while preserving the other bytes of the sectors it touches.
 * writeBankSmart reads those sectors, lays the new bytes over them, has a plan made, then erases,
 * programs and verifies in that order. Each step runs in its own access frame, reports to the
 * optional hooks and records its outcome in one shared ChipWriteResult. A step that returns false
 * has already filled in the failure, and the write stops there. Closing the frame tells whether
 * the board still answers, so no step counts as done before that.
 */
#include "app/ChipWrite.h"

#include "flash/ByteBus.h"

#include <algorithm>

namespace zelno::inline app {

namespace {

using Failure = ChipWriteResult::Failure;

// The steps of one write, each in its own run frame.
class Steps {
public:
    // Holds references to the link, the hooks and the result, so all three must outlive this
    // object.
    Steps(ops::BoardLink &link, const ChipWriteHooks &hooks, ChipWriteResult &result)
        : link_(link), chip_(link.chip), hooks_(hooks), r_(result)
    {
    }

    bool read(uint32_t start, std::span<uint8_t> out)
    {
        // The stage has its own inner scope, so its end hook runs before the frame is closed. The
        // bytes count only if the close succeeds.
        ops::AccessFrame frame(link_);
        {
            Stage stage(*this, WriteStep::Read, start, out.size());
            int32_t v = 0;
            readChunks(start, out, v);
        }
        return frame.close() || lost(WriteStep::Read);
    }

    // Reads [start, start + want.size()); an address that differs is read again before
    // it counts.
    bool verify(uint32_t start, std::span<const uint8_t> want, int maxDiffs)
    {
        // Returns false only for a lost board. Bytes that differ are reported through the result,
        // not through the return value.
        std::vector<uint8_t> got(want.size());
        ops::AccessFrame frame(link_);
        {
            Stage stage(*this, WriteStep::Verify, start, want.size());
            int32_t v = 0;
            readChunks(start, got, v);
            for (size_t i = 0; i < want.size(); ++i) {
                // settles writes each new reading into got[i], so a recorded difference holds the
                // last value read, not the first.
                if (got[i] == want[i] || settles(start + uint32_t(i), want[i], got[i], v))
                    continue;
                ++r_.differing;
                // Limits the list but not the count: 300 differing bytes with maxDiffs 100 give
                // differing 300 and 100 entries. A negative limit counts as 0.
                if (r_.differences.size() < size_t(std::max(0, maxDiffs)))
                    r_.differences.push_back({start + uint32_t(i), want[i], got[i]});
            }
        }
        if (!frame.close())
            return lost(WriteStep::Verify);
        // Means that the comparison ran to its end on an answering board; whether the bytes match
        // is told by `differing`.
        r_.verified = true;
        return true;
    }

    bool erase(uint32_t sector)
    {
        double elapsed = 0.0;
        ops::AccessFrame frame(link_);
        Stage stage(*this, WriteStep::SectorErase, sector, 0);
        chip_.sectorEraseSequence(int32_t(sector));
        // The erase runs to its end: a half-erased sector helps nobody.
        const bool done = chip_.erasePoll(elapsed, [this] {
            // Zero bytes: the hook gets a call during the wait without the progress moving.
            if (hooks_.advance)
                hooks_.advance(0);
            yield();
        });
        // Closed before `done` is looked at, so that the timeout path leaves no open frame either.
        const bool answers = frame.close();
        if (!done) {
            link_.chipStateUnknown();
            return fail(Failure::EraseTimeout, WriteStep::SectorErase, sector);
        }
        if (!answers)
            return lost(WriteStep::SectorErase);
        // Recorded only after both checks, so the list holds sectors whose erase finished on an
        // answering board.
        r_.erased.push_back(sector);
        return true;
    }

    // Programs the planned runs chunk by chunk and stops at the first byte that fails; later
    // chunks and runs are not started.
    bool program(const ops::WritePlan &plan)
    {
        std::optional<uint32_t> failedAt;
        ops::AccessFrame frame(link_);
        {
            Stage stage(*this, WriteStep::Program, plan.program.empty() ? 0 : plan.program.front().start,
                        plan.programBytes);
            // Lives in the inner scope so that it ends before the frame is closed.
            ops::Bypass bypass(chip_);
            flash::ByteBus bus(chip_);
            flash::NoProgress none;
            int32_t v = 0;
            for (const ops::ByteRun &run : plan.program) {
                for (uint32_t done = 0; done < run.length && !failedAt;) {
                    const uint32_t n = std::min(kWriteChunk, run.length - done);
                    const uint32_t address = run.start + done;
                    flash::ProgressCountdown countdown(none, int32_t(n));
                    // Returns how many bytes succeeded. A chunk at 0x1000 that returns 5 failed at
                    // 0x1005. The image begins at plan.base, so addresses are reduced by it before
                    // indexing.
                    const size_t ok = flash::programBytes(
                        bus, countdown, int32_t(address),
                        std::span<const uint8_t>(plan.image.data() + (address - plan.base), n), v);
                    r_.programmed += ok;
                    if (hooks_.advance)
                        hooks_.advance(ok);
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
            return lost(WriteStep::Program);
        // The value reported is the one that should have been programmed, taken from the image.
        if (failedAt)
            return fail(Failure::ProgramFailed, WriteStep::Program, *failedAt, plan.image[*failedAt - plan.base]);
        return true;
    }

    // Always returns false, so a step can record its failure and leave in one statement.
    bool fail(Failure kind, WriteStep step, uint32_t address = 0, uint8_t value = 0)
    {
        r_.failure = kind;
        r_.step = step;
        r_.address = address;
        r_.value = value;
        return false;
    }

private:
    // A step's progress for the time of a scope.
    class Stage {
    public:
        Stage(Steps &s, WriteStep step, uint32_t address, uint64_t total) : s_(s)
        {
            if (s_.hooks_.begin)
                s_.hooks_.begin(step, address, total);
        }
        // Runs on each way out of the scope, so every begin is paired with an end even when a step
        // returns early.
        ~Stage()
        {
            if (s_.hooks_.end)
                s_.hooks_.end();
        }
        // A copy would call the end hook a second time.
        Stage(const Stage &) = delete;
        Stage &operator=(const Stage &) = delete;

    private:
        Steps &s_;
    };

    void yield() const
    {
        if (hooks_.yield)
            hooks_.yield();
    }

    // Reads in pieces of at most kWriteChunk, the last one shorter if need be, so that the hooks
    // get a turn between them. The countdown is given NoProgress because progress goes through the
    // hooks here.
    void readChunks(uint32_t start, std::span<uint8_t> out, int32_t &v)
    {
        flash::ByteBus bus(chip_);
        flash::NoProgress none;
        const auto length = uint32_t(out.size());
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = std::min(kWriteChunk, length - done);
            flash::ProgressCountdown countdown(none, int32_t(n));
            flash::readBytes(bus, countdown, int32_t(start + done), out.subspan(done, n), v);
            done += n;
            if (hooks_.advance)
                hooks_.advance(n);
            yield();
        }
    }

    // Reads one address up to kWriteRereads times and accepts the first match. `got` is left with
    // the last reading either way.
    bool settles(uint32_t address, uint8_t want, uint8_t &got, int32_t &v)
    {
        for (int r = 0; r < kWriteRereads; ++r) {
            chip_.setAddress(int32_t(address));
            chip_.read(v);
            got = uint8_t(v);
            if (got == want)
                return true;
        }
        return false;
    }

    // Besides recording the failure, tells the link that the chip's state can no longer be relied
    // on.
    bool lost(WriteStep step)
    {
        link_.chipStateUnknown();
        return fail(Failure::BoardLost, step);
    }

    ops::BoardLink &link_;
    flash::ChipBus &chip_;
    const ChipWriteHooks &hooks_;
    ChipWriteResult &r_;
};

} // namespace

ChipWriteResult writeBankSmart(ops::BoardLink &link, uint32_t start, std::span<const uint8_t> bytes,
                               std::span<const int32_t> layout, int maxDiffs, const ChipWriteHooks &hooks)
{
    ChipWriteResult r;
    Steps steps(link, hooks, r);
    const auto length = uint32_t(bytes.size());
    // Checked before the first chip access, so a bad layout leaves the chip untouched.
    r.layoutProblem = ops::layoutProblem(layout);
    if (!r.layoutProblem.isEmpty()) {
        r.failure = Failure::BadLayout;
        return r;
    }
    // The bank and, around it, the whole sectors the write touches.
    const std::vector<ops::Sector> sectors = ops::sectorsOverlapping(layout, start, length);
    const uint32_t end = start + length;
    // Widens the range to whole sectors. A bank at 0x41000 to 0x42000 inside a sector at 0x40000
    // to 0x50000 gives base 0x40000 and last 0x50000.
    const uint32_t base = sectors.empty() ? start : std::min(start, sectors.front().start);
    const uint32_t last = sectors.empty() ? end : std::max(end, sectors.back().end);

    std::vector<uint8_t> current(last - base);
    // An erase clears a whole sector, so the bytes around the bank must be known before it.
    if (!steps.read(base, current))
        return r;
    std::vector<uint8_t> wanted = current;
    // Only the bank's part is replaced, at offset 0x1000 in the example above; the neighbours keep
    // the values just read.
    std::copy(bytes.begin(), bytes.end(), wanted.begin() + (start - base));
    const ops::WritePlan plan = ops::planWrite(ops::WriteMode::Smart, base, current, wanted, sectors, start, length);
    r.plannedBytes = plan.programBytes;
    current = {};
    wanted = {};

    // Erases come first because programming flash can only turn 1 bits into 0. If one fails,
    // r.erased still lists the sectors already done.
    for (const uint32_t sector : plan.erase)
        if (!steps.erase(sector))
            return r;
    if (!plan.program.empty() && !steps.program(plan))
        return r;
    // The return value is not needed: this is the last step, and its outcome is already in r.
    steps.verify(start, bytes, maxDiffs);
    return r;
}

} // namespace zelno::app
