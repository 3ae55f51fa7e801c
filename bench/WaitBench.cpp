// The processor time spent while waiting for a board that is not there, as a share of the
// time waited: the window's search with its 2 s pauses (through the Qt window's own waiting)
// and the command line's bounded search, as `zelno --repeat` waits between boards. Real
// time, simulated board without a board on any port. Counter "cpu_percent" per run.
#include "app/Flasher.h"
#include "cli/Session.h"
#include "sim/zelnosim.h"
#include "ui/Dialogs.h"
#include "ui/QtFlasherUi.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <optional>

using namespace zelno;

namespace {

constexpr double kWaitSeconds = 4.0;

void noBoard()
{
    zelnosim::Settings absent;
    absent.port = 0;
    zelnosim::board().reset(absent);
}

// Process time over wall time, in per cent, of `wait`.
template <typename Wait>
void measure(benchmark::State &state, const Wait &wait)
{
    double cpu = 0.0;
    double wall = 0.0;
    SteadyClock clock;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        const double t0 = clock.now();
        wait();
        cpu += double(std::clock() - c0) / CLOCKS_PER_SEC;
        wall += clock.now() - t0;
    }
    state.counters["cpu_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

void WindowSearch(benchmark::State &state)
{
    noBoard();
    Dialogs dialogs;
    QtFlasherUi ui(dialogs);
    SteadyClock clock;
    Flasher f(ui, clock);
    ui.setFlasher(&f);
    f.io.setApi(zelnosim::api());
    measure(state, [&] {
        int32_t value = 0;
        f.connection.search(kWaitSeconds, value);
    });
}

void CommandLineSearch(benchmark::State &state)
{
    noBoard();
    board::ZelnoIO io;
    io.setApi(zelnosim::api());
    SteadyClock clock;
    flashtable::Tables tables;
    tables.setBuiltIn();
    std::atomic<bool> stop{false};
    cli::Session session(io, clock, tables, stop);
    session.startDriver(QString());
    measure(state, [&] {
        try {
            session.find(std::nullopt, kWaitSeconds);
        } catch (const cli::CliError &) {
        }
    });
}

} // namespace

BENCHMARK(WindowSearch)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(CommandLineSearch)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
