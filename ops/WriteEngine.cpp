#include "ops/WriteEngine.h"

#include "ops/Protection.h"

#include <algorithm>

namespace zelno::ops {

namespace {

// The bank and, around it, the whole sectors a write touches.
struct Region {
    uint32_t base;   // where the first touched sector starts, else the bank
    uint32_t start;  // the bank
    uint32_t end;
    uint32_t last;   // where the last touched sector ends, else the bank's end
};

Region regionOf(const banks::Bank &bank, const std::vector<Sector> &sectors)
{
    const auto start = uint32_t(bank.start);
    const uint32_t end = start + uint32_t(bank.length);
    return {sectors.empty() ? start : std::min(start, sectors.front().start), start, end,
            sectors.empty() ? end : std::max(end, sectors.back().end)};
}

// The sectors the write touches; none for a chip erase of the whole chip, which needs
// no layout. False: the layout is not there or cannot be used.
bool sectorsToWrite(const banks::Bank &bank, const ChipLayout &layout, WriteMode mode, std::vector<Sector> &out,
                    RunFailure &failure)
{
    if (mode == WriteMode::Full && banks::isWholeChip(bank))
        return true;
    if (!layout.known) {
        failure.kind = Failure::UnknownChip;
        return false;
    }
    failure.layoutProblem = layoutProblem(layout.sectors);
    if (!failure.layoutProblem.isEmpty()) {
        failure.kind = Failure::BadLayout;
        return false;
    }
    out = sectorsOverlapping(layout.sectors, uint32_t(bank.start), uint32_t(bank.length));
    return true;
}

// What the chip holds where the plan needs to know it: the whole region for a
// comparison, only the outside parts of straddling sectors for a full write.
bool readCurrent(FlashSteps &run, WriteMode mode, const Region &r, std::vector<uint8_t> &current)
{
    current.assign(r.last - r.base, 0xFF);
    if (mode == WriteMode::Smart)
        return run.read(r.base, current);
    const std::span<uint8_t> all(current);
    if (r.base < r.start && !run.read(r.base, all.first(r.start - r.base), Step::ReadOutside))
        return false;
    return r.last <= r.end || run.read(r.end, all.subspan(r.end - r.base), Step::ReadOutside);
}

// Erase, blank check, program and verify, as far as the plan and the steps ask for them.
bool carryOut(FlashSteps &run, const WritePlan &plan, const banks::Bank &bank, std::span<const uint8_t> bytes,
              const WriteSteps &steps, WriteResult &out)
{
    const auto start = uint32_t(bank.start);
    const auto length = uint32_t(bank.length);
    if (plan.chipErase) {
        if (!run.erase(std::nullopt))
            return false;
        out.chipErased = true;
    }
    for (const uint32_t sector : plan.erase) {
        if (!run.erase(sector))
            return false;
        out.erased.push_back(sector);
    }
    if (steps.blankCheck) {
        Comparison c;
        if (!run.compare(start, {}, length, 1, Step::BlankCheck, c))
            return false;
        if (c.first) {
            out.failure = RunFailure{Failure::NotBlank, Step::BlankCheck, c.first->address, c.first->actual, QString(), {}};
            return true;
        }
    }
    if (!plan.program.empty() && !run.program(plan, out.programmed))
        return false;
    if (steps.verify) {
        if (!run.compare(start, bytes, length, steps.maxDiffs, Step::Verify, out.verify, &out.readBack))
            return false;
        out.verified = true;
    }
    return true;
}

// The sectors the plan erases or programs; with a chip erase every sector of the layout.
std::vector<uint32_t> sectorsTouched(const WritePlan &plan, const ChipLayout &layout, const std::vector<Sector> &sectors)
{
    std::vector<uint32_t> out;
    if (plan.chipErase) {
        if (layout.known && layoutProblem(layout.sectors).isEmpty())
            for (const int32_t s : layout.sectors)
                out.push_back(uint32_t(s));
        return out;
    }
    for (const Sector &s : sectors) {
        const bool erased = std::find(plan.erase.begin(), plan.erase.end(), s.start) != plan.erase.end();
        const bool programmed = std::any_of(plan.program.begin(), plan.program.end(), [&](const ByteRun &r) {
            return r.start < s.end && r.start + r.length > s.start;
        });
        if (erased || programmed)
            out.push_back(s.start);
    }
    return out;
}

// Read once, before the first erase or program cycle: a protected sector would take
// neither, and the write would end in a failure that names the wrong cause.
bool refuseProtected(BoardLink &link, const std::vector<uint32_t> &touched, RunFailure &failure)
{
    if (touched.empty())
        return false;
    const auto values = readProtection(link, touched);
    if (!values) {
        failure = RunFailure{Failure::BoardLost, Step::Read, 0, 0, QString(), {}};
        return true;
    }
    std::vector<uint32_t> locked = protectedOf(touched, *values);
    if (locked.empty())
        return false;
    failure = RunFailure{Failure::Protected, Step::Read, locked.front(), 0, QString(), std::move(locked)};
    return true;
}

} // namespace

WriteResult writeBank(BoardLink &link, const banks::Bank &bank, std::span<const uint8_t> bytes,
                      const ChipLayout &layout, const WriteSteps &steps, const WriteHooks &hooks)
{
    WriteResult out;
    std::vector<Sector> sectors;
    if (!sectorsToWrite(bank, layout, steps.mode, sectors, out.failure))
        return out;
    const Region region = regionOf(bank, sectors);
    FlashSteps run(link, hooks);
    std::vector<uint8_t> current;
    if (!readCurrent(run, steps.mode, region, current)) {
        out.failure = run.failure();
        return out;
    }
    // The plan keeps what lies outside the bank whatever it is given there; it is given
    // the chip's own bytes all the same.
    std::vector<uint8_t> wanted = current;
    const size_t given = std::min<size_t>(bytes.size(), size_t(bank.length));
    std::copy_n(bytes.begin(), given, wanted.begin() + (region.start - region.base));
    const WritePlan plan =
        planWrite(steps.mode, region.base, current, wanted, sectors, region.start, uint32_t(bank.length));
    out.plannedBytes = plan.programBytes;
    if (hooks.planned)
        hooks.planned(plan);
    if (refuseProtected(link, sectorsTouched(plan, layout, sectors), out.failure))
        return out;
    if (!carryOut(run, plan, bank, bytes, steps, out))
        out.failure = run.failure();
    return out;
}

} // namespace zelno::ops
