// Waiting for a board, measured on the real programs: `zelno write --repeat` (no --port,
// so both ports are searched) and the window `zelno-flasher` (offscreen), each started from
// this program's folder with the simulated board answering on no port. Once a program has
// settled into its waiting it is watched for a few seconds:
//   cpu_percent       processor time of all its threads over the time watched
//   disk_bytes_per_s  bytes it dirtied in files on a disk (/proc/<pid>/io write_bytes)
//   write_calls_per_s write calls of any kind (syscw: also the event loop's wake-ups)
// The port locks lie in a folder beside this program, on its disk, so that a lock file
// written there shows up in disk_bytes. Goal: at most 0.1 % and no disk write; a program
// over it is labelled so, and a disk write makes the exit status 1. Linux only (/proc,
// process CPU clocks).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr double kSettleSeconds = 1.5;   // start-up and the first search pass
constexpr double kWatchSeconds = 6.0;    // three of the window's 2 s pauses
constexpr double kGoalCpuPercent = 0.1;

bool overGoal = false;

fs::path binFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// A scratch folder beside this program: a lock folder (0700, as a session's runtime folder
// must be), a home, and the image to write.
struct Scratch {
    Scratch()
    {
        std::string pattern = (binFolder() / "ProgramWaitBench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        ::mkdir((root / "run").c_str(), 0700);
        ::mkdir((root / "home").c_str(), 0700);
        std::ofstream(root / "fw.bin", std::ios::binary) << std::string(256, '\x5A');
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    fs::path root;
};

struct Sample {
    double cpuSeconds = 0.0;
    uint64_t writeBytes = 0;
    uint64_t writeCalls = 0;
};

std::optional<Sample> sample(pid_t pid)
{
    Sample s;
    clockid_t clock{};
    timespec ts{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    s.cpuSeconds = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    uint64_t value = 0;
    bool bytes = false;
    bool calls = false;
    while (io >> name >> value) {
        if (name == "write_bytes:")
            s.writeBytes = value, bytes = true;
        else if (name == "syscw:")
            s.writeCalls = value, calls = true;
    }
    if (!bytes || !calls)
        return std::nullopt;
    return s;
}

// The program with no board on any port, its output dropped; "{image}" in `args` is the
// scratch image.
pid_t start(const Scratch &scratch, const std::vector<std::string> &args)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("ZELNO_SIM_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("HOME=", 0) == 0 ||
            v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("ZELNO_SIM_PORT=0");
    env.push_back("XDG_RUNTIME_DIR=" + (scratch.root / "run").string());
    env.push_back("HOME=" + (scratch.root / "home").string());
    env.push_back("XDG_DATA_HOME=" + (scratch.root / "data").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> envp;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = args;
    argStore.front() = (binFolder() / args.front()).string();
    for (std::string &a : argStore)
        if (a == "{image}")
            a = (scratch.root / "fw.bin").string();
    std::vector<char *> argv;
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

void stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

void watchWaiting(benchmark::State &state, const std::vector<std::string> &args)
{
    double cpu = 0.0;
    double watched = 0.0;
    uint64_t diskBytes = 0;
    uint64_t writeCalls = 0;
    for (auto _ : state) {
        const Scratch scratch;
        if (scratch.root.empty()) {
            state.SkipWithError("cannot make a scratch folder beside the program");
            return;
        }
        const pid_t pid = start(scratch, args);
        if (pid == 0) {
            state.SkipWithError("cannot start the program");
            return;
        }
        sleepSeconds(kSettleSeconds);
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<Sample> before = sample(pid);
        sleepSeconds(kWatchSeconds);
        const std::optional<Sample> after = sample(pid);
        const auto t1 = std::chrono::steady_clock::now();
        stop(pid);
        if (!before || !after) {
            state.SkipWithError("the program ended, or /proc cannot be read");
            return;
        }
        cpu += after->cpuSeconds - before->cpuSeconds;
        watched += std::chrono::duration<double>(t1 - t0).count();
        diskBytes += after->writeBytes - before->writeBytes;
        writeCalls += after->writeCalls - before->writeCalls;
    }
    const double cpuPercent = 100.0 * cpu / watched;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["disk_bytes_per_s"] = double(diskBytes) / watched;
    state.counters["write_calls_per_s"] = double(writeCalls) / watched;
    const bool met = cpuPercent <= kGoalCpuPercent && diskBytes == 0;
    state.SetLabel(met ? "goal met" : "OVER THE GOAL (0.1 % CPU, no disk write)");
    // A disk write is a fault wherever it runs; the CPU share also counts what else the
    // machine is doing, so it is reported, and fails nothing.
    overGoal = overGoal || diskBytes != 0;
}

void CommandLineRepeat(benchmark::State &state)
{
    watchWaiting(state, {"zelno", "write", "--repeat", "{image}"});
}

void Window(benchmark::State &state)
{
    watchWaiting(state, {"zelno-flasher"});
}

} // namespace

BENCHMARK(CommandLineRepeat)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Window)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return overGoal ? 1 : 0;
}
