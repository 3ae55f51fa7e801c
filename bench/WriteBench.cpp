// The write engine's smart write against a full write (what `zelno write` and
// `zelno write --full` run), both on the 1 MB bank of the simulated board linked into
// this process, with an image that differs from the chip in one 64 KB sector
// (0x50000..0x5FFFF, random bytes, so that sector needs its erase).
//
// The board runs at time factor 0, so the measured time is the bus work (reads, command
// cycles, polls) and nothing else. The chip's own busy time is computed from what the
// write did, at the datasheet's typical figures the simulated board also uses:
//   9 us per programmed byte, 0.7 s per erased sector, 14 s for a chip erase.
// Counters per write: programmed_bytes, sector_erases, chip_erases, bus_calls and
// chip_s (that busy time). BM_SmartAgainstFull reports the ratios full / smart of
// programmed bytes (programmed_ratio), chip busy time (chip_time_ratio) and bus calls
// (bus_calls_ratio). BM_EngineAgainstBareLoop sets each write against the same library
// calls made again without the engine; its "ratio" is engine time / bare time (the
// median over the iterations), the figure OperationsBench gives for the window's loops.
#include "banks/Banks.h"
#include "flash/ChipTimes.h"
#include "flashtable/ChipTables.h"
#include "ops/BoardRun.h"
#include "ops/WriteEngine.h"
#include "sim/zelnosim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zelno;
using ops::WriteMode;

namespace {

constexpr double kByteProgram = flash::kTypicalByteProgramSeconds;
constexpr double kSectorErase = flash::kTypicalSectorEraseSeconds;
constexpr double kChipErase = flash::kTypicalChipEraseSeconds;
constexpr uint32_t kChanged = 0x50000;
constexpr uint32_t kSectorSize = 0x10000;

struct Outcome {
    uint64_t programmed = 0;
    uint64_t sectors = 0;
    uint64_t chips = 0;
    long calls = 0;
    double chipSeconds() const { return double(programmed) * kByteProgram + double(sectors) * kSectorErase + double(chips) * kChipErase; }
};

// One link to the in-process board for all runs; the chip is set back before each.
struct Setup {
    board::ZelnoIO io;
    SteadyClock clock;
    const uint8_t cm = 0;
    flashtable::Tables tables;
    std::unique_ptr<ops::BoardLink> link;
    std::vector<int32_t> layout;
    std::vector<uint8_t> before;
    std::vector<uint8_t> target;
    bool ok = false;

    Setup()
    {
        zelnosim::board().reset(zelnosim::Settings());
        io.setApi(zelnosim::api());
        tables.setBuiltIn();
        link = std::make_unique<ops::BoardLink>(io, clock, cm, false);
        int16_t result = 0;
        int16_t version = 0;
        int32_t value = 0;
        if (ops::startDriver(io, QString(), {}, result, version) != ops::DriverStart::Started ||
            link->search(0.0, value) != board::Connection::Found::Yes)
            return;
        ops::AccessFrame frame(*link);
        const auto chip = tables.find(link->chip.identify().id());
        if (!frame.close() || !chip)
            return;
        const auto l = tables.layout(chip->layout);
        layout.assign(l.begin(), l.end());
        std::mt19937 gen(1);
        before.resize(0x100000);
        for (auto &b : before)
            b = uint8_t(gen());
        target = before;
        std::mt19937 other(2);
        for (uint32_t a = kChanged; a < kChanged + kSectorSize; ++a)
            target[a] = uint8_t(other());
        ok = true;
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

bool writeOnce(Setup &s, WriteMode mode, Outcome &out)
{
    zelnosim::board().memory() = s.before;
    const long calls = zelnosim::board().callCount();
    ops::WriteSteps steps;
    steps.mode = mode;
    steps.blankCheck = mode == WriteMode::Full;
    const ops::WriteResult w = ops::writeBank(*s.link, banks::kBanks[0], s.target, {true, s.layout}, steps, {});
    out.programmed += w.programmed;
    out.sectors += w.erased.size();
    out.chips += w.chipErased ? 1 : 0;
    out.calls += zelnosim::board().callCount() - calls;
    return w.ok() && w.verified && zelnosim::board().memory() == s.target;
}

void report(benchmark::State &state, const Outcome &o)
{
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["programmed_bytes"] = benchmark::Counter(double(o.programmed), avg);
    state.counters["sector_erases"] = benchmark::Counter(double(o.sectors), avg);
    state.counters["chip_erases"] = benchmark::Counter(double(o.chips), avg);
    state.counters["bus_calls"] = benchmark::Counter(double(o.calls), avg);
    state.counters["chip_s"] = benchmark::Counter(o.chipSeconds(), avg);
}

void runMode(benchmark::State &state, WriteMode mode)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the simulated board did not answer");
        return;
    }
    Outcome o;
    for (auto _ : state) {
        if (!writeOnce(s, mode, o)) {
            state.SkipWithError("the write did not leave the image on the chip");
            return;
        }
    }
    report(state, o);
}

void BM_SmartWrite(benchmark::State &state)
{
    runMode(state, WriteMode::Smart);
}

void BM_FullWrite(benchmark::State &state)
{
    runMode(state, WriteMode::Full);
}

void BM_SmartAgainstFull(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the simulated board did not answer");
        return;
    }
    Outcome smart, full;
    for (auto _ : state) {
        if (!writeOnce(s, WriteMode::Smart, smart) || !writeOnce(s, WriteMode::Full, full)) {
            state.SkipWithError("the write did not leave the image on the chip");
            return;
        }
    }
    state.counters["programmed_ratio"] = double(full.programmed) / double(std::max<uint64_t>(smart.programmed, 1));
    state.counters["chip_time_ratio"] = full.chipSeconds() / std::max(smart.chipSeconds(), 1e-9);
    state.counters["bus_calls_ratio"] = double(full.calls) / double(std::max<long>(smart.calls, 1));
    const double n = double(state.iterations());
    state.counters["smart_chip_s"] = smart.chipSeconds() / n;
    state.counters["full_chip_s"] = full.chipSeconds() / n;
}

// The library calls of one write, made again straight into the library: what a write
// costs without the engine (reading into buffers, planning, comparing, the step frames).
void replay(const std::vector<zelnosim::Call> &calls)
{
    const ZelnoApi api = zelnosim::api();
    int32_t v = 0;
    for (const zelnosim::Call &c : calls) {
        switch (c.fn) {
        case zelnosim::Call::SetNibble: api.SetNibble(c.port, uint8_t(c.a), uint8_t(c.b), c.cm); break;
        case zelnosim::Call::SetAdr: api.SetAdr(c.port, c.a, c.cm); break;
        case zelnosim::Call::SetDat: api.SetDat(c.port, c.a, c.cm); break;
        case zelnosim::Call::GetDat: api.GetDat(c.port, &v, c.cm); break;
        case zelnosim::Call::GetConfig: api.GetConfig(c.port, &v, c.cm); break;
        default: break;
        }
    }
    benchmark::DoNotOptimize(v);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::map<std::string, std::vector<double>> ratios;

// The engine's write and the bare replay of its calls alternate inside every iteration,
// each from the same chip contents; the iteration time is the engine's.
void BM_EngineAgainstBareLoop(benchmark::State &state, WriteMode mode, const char *name)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the simulated board did not answer");
        return;
    }
    Outcome o;
    zelnosim::board().setTracing(true);
    zelnosim::board().clearTrace();
    const bool wrote = writeOnce(s, mode, o);
    const std::vector<zelnosim::Call> calls = zelnosim::board().trace();
    zelnosim::board().setTracing(false);
    if (!wrote) {
        state.SkipWithError("the write did not leave the image on the chip");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> &r = ratios[name];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        writeOnce(s, mode, o);
        const auto t1 = Clock::now();
        zelnosim::board().memory() = s.before;
        const auto t2 = Clock::now();
        replay(calls);
        const auto t3 = Clock::now();
        const double engine = std::chrono::duration<double>(t1 - t0).count();
        r.push_back(engine / std::chrono::duration<double>(t3 - t2).count());
        state.SetIterationTime(engine);
    }
    state.counters["ratio"] = median(r);
}

BENCHMARK(BM_SmartWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmartAgainstFull)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineAgainstBareLoop, smart, WriteMode::Smart, "smart")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineAgainstBareLoop, full, WriteMode::Full, "full")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ratios.empty())
        return 0;
    std::printf("\nWrite engine / bare loop of the same library calls (goal <= 1.15):\n");
    bool allMet = true;
    for (const auto &[name, r] : ratios) {
        const double ratio = median(r);
        allMet = allMet && ratio <= 1.15;
        std::printf("  %-8s %5.3f%s\n", name.c_str(), ratio, ratio <= 1.15 ? "" : "  (above goal)");
    }
    std::printf("%s\n", allMet ? "all within the goal" : "some above the goal");
    return 0;
}
