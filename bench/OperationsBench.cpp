// Read, verify, blank check and program of the whole 1 MB against the simulated board
// at time factor 0, each set against a bare loop that makes the same library calls and
// nothing else. The counter "ratio" is operation time / bare loop time (the median over
// the iterations): what the flasher adds per byte (progress test, buffer access, poll
// logic) on top of the bus.
//
// Two boards: the simulated board linked into this process, and libZelno.so loaded
// from the folder of this program, as the flasher does.
#include "app/Flasher.h"
#include "sim/zelnosim.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char **environ;

using namespace zelno;

namespace {

class NullUi final : public FlasherUi {
public:
    void yield() override {}
    MsgAnswer message(const QString &, const QString &, MsgButtons) override { return MsgAnswer::Ok; }
    QString fileName(const FileDialogSpec &) override { return QString(); }
    [[noreturn]] void endProgram() override { std::abort(); }
};

constexpr int32_t kSize = 0x100000;
constexpr int16_t kPort = 0x378;

enum class Board { InProcess, Library };
enum class Op { Read, Verify, BlankCheck, Program };

// One flasher per board, set up once: the 1 MB entry selected, the buffer filled
// with random bytes and marked filled.
struct Setup {
    NullUi ui;
    ManualClock clock;
    std::unique_ptr<Flasher> f;
    ZelnoApi api{};
    std::vector<uint8_t> data;
    bool ok = false;

    explicit Setup(Board board)
    {
        f = std::make_unique<Flasher>(ui, clock);
        if (board == Board::InProcess) {
            zelnosim::board().reset(zelnosim::Settings());
            f->io.setApi(zelnosim::api());
        } else {
            const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
            if (!f->io.load(QString::fromStdString(folder))) {
                std::fprintf(stderr, "cannot load the board library from %s: %s\n", folder.c_str(),
                             qPrintable(f->io.loadError()));
                return;
            }
        }
        api = f->io.api();
        f->init_tables();
        f->ctl.setChecked(Ctl::CheckManual, true);
        f->CheckManual_Click();
        f->ctl.setIndex(Ctl::ComboBank, 0);
        f->ComboBank_Click();
        data.resize(kSize);
        std::mt19937 gen(5);
        for (auto &b : data)
            b = uint8_t(gen());
        std::copy(data.begin(), data.end(), f->flashBuf.begin());
        f->bufferView.setBankFilled(0, true);
        ok = true;
    }

    // The chip state each run expects: erased for the blank check (so it reads the
    // whole range), holding the buffer for the others (programming the same bytes
    // again succeeds, so repeated program runs do the full work every time).
    bool prepare(Op op)
    {
        if (op == Op::BlankCheck)
            return run(&Flasher::erase_Click, " Done within ");
        return run(&Flasher::program_Click, "programing finished without error");
    }
    bool run(void (Flasher::*handler)(), const char *expected)
    {
        (f.get()->*handler)();
        if (f->ctl.text(Ctl::status_disp).contains(QLatin1String(expected)))
            return true;
        std::fprintf(stderr, "unexpected result: %s\n", qPrintable(f->ctl.text(Ctl::status_disp)));
        return false;
    }
    // The operation as the button runs it.
    void operation(Op op)
    {
        switch (op) {
        case Op::Read: f->read_Click(); break;
        case Op::Verify: f->verify_Click(); break;
        case Op::BlankCheck: f->blankcheck_Click(); break;
        case Op::Program: f->program_Click(); break;
        }
        // Keep the log from growing across thousands of runs.
        f->ctl.setText(Ctl::logview, QString());
    }
    // The same library calls and nothing else.
    void bare(Op op)
    {
        int32_t v = 0;
        api.SetNibble(kPort, 8, 11, 0);
        if (op == Op::Program) {
            api.SetAdr(kPort, 0xAAA, 0);
            api.SetDat(kPort, 0xAA, 0);
            api.SetAdr(kPort, 0x555, 0);
            api.SetDat(kPort, 0x55, 0);
            api.SetAdr(kPort, 0xAAA, 0);
            api.SetDat(kPort, 0x20, 0);
            api.SetAdr(kPort, 0, 0);
            const uint8_t *d = data.data();
            for (int32_t i = 0; i < kSize; ++i) {
                api.SetDat(kPort, 0xA0, 0);
                api.SetDat(kPort, d[i], 0);
                api.GetDat(kPort, &v, 0);
                api.SetNibble(kPort, 9, 9, 0);
            }
            api.SetDat(kPort, 0x90, 0);
            api.SetDat(kPort, 0xF0, 0);
        } else {
            api.SetAdr(kPort, 0, 0);
            for (int32_t i = 0; i < kSize; ++i) {
                api.GetDat(kPort, &v, 0);
                api.SetNibble(kPort, 9, 9, 0);
            }
        }
        api.SetNibble(kPort, 8, 0, 0);
        benchmark::DoNotOptimize(v);
    }
};

Setup &setupFor(Board board)
{
    static std::map<Board, std::unique_ptr<Setup>> setups;
    auto &s = setups[board];
    if (!s)
        s = std::make_unique<Setup>(board);
    return *s;
}

struct Result { std::vector<double> ratios; };
std::map<std::string, Result> results;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

const char *opName(Op op)
{
    switch (op) {
    case Op::Read: return "read";
    case Op::Verify: return "verify";
    case Op::BlankCheck: return "blankcheck";
    case Op::Program: return "program";
    }
    return "?";
}

// Operation and bare loop alternate inside every iteration so that both see the
// same machine state; the iteration time is the operation's.
void BM_Operation(benchmark::State &state, Board board, Op op)
{
    Setup &s = setupFor(board);
    if (!s.ok) {
        state.SkipWithError("board library not available");
        return;
    }
    if (!s.prepare(op)) {
        state.SkipWithError("the operation did not succeed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double opTotal = 0, bareTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.operation(op);
        const auto t1 = Clock::now();
        s.bare(op);
        const auto t2 = Clock::now();
        const double opTime = std::chrono::duration<double>(t1 - t0).count();
        const double bareTime = std::chrono::duration<double>(t2 - t1).count();
        opTotal += opTime;
        bareTotal += bareTime;
        ratios.push_back(opTime / bareTime);
        state.SetIterationTime(opTime);
    }
    const double n = double(state.iterations());
    // The median of the per-iteration ratios: a pass that the machine interrupted
    // (another process, a page fault) does not decide the figure.
    state.counters["ratio"] = median(ratios);
    state.counters["op_ms"] = opTotal / n * 1e3;
    state.counters["bare_ms"] = bareTotal / n * 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
    Result &r = results[std::string(opName(op)) + (board == Board::InProcess ? "/in-process" : "/libZelno.so")];
    r.ratios.insert(r.ratios.end(), ratios.begin(), ratios.end());
}

} // namespace

int main(int argc, char **argv)
{
    // The loaded library reads its settings from the environment: time factor 0, a chip
    // in memory (never the user's kept one) and no faults, whatever the shell has set.
    // Every ZELNO_SIM_ variable goes, so a fault added later is not missed either.
    std::vector<std::string> simVariables;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ZELNO_SIM_", 0) == 0)
            simVariables.push_back(v.substr(0, v.find('=')));
    }
    for (const std::string &name : simVariables)
        unsetenv(name.c_str());
    setenv("ZELNO_SIM_TIME_FACTOR", "0", 1);
    setenv("ZELNO_SIM_IMAGE", "", 1);

    for (Board board : {Board::InProcess, Board::Library})
        for (Op op : {Op::Read, Op::Verify, Op::BlankCheck, Op::Program}) {
            const std::string name = std::string("Operation1MB/") + opName(op) +
                                     (board == Board::InProcess ? "/in-process" : "/libZelno.so");
            benchmark::RegisterBenchmark(name.c_str(), BM_Operation, board, op)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nOperation / bare loop of the same library calls (goal <= 1.15):\n");
    bool allMet = true;
    for (const auto &[name, r] : results) {
        const double ratio = median(r.ratios);
        allMet = allMet && ratio <= 1.15;
        std::printf("  %-26s %5.3f%s\n", name.c_str(), ratio, ratio <= 1.15 ? "" : "  (above goal)");
    }
    std::printf("%s\n", allMet ? "all within the goal" : "some above the goal");
    return 0;
}
