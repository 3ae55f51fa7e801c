// zelno: the command line over the flasher's core services.
#include "base/Clock.h"
#include "cli/Run.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only the flag: the loops see it at their next chunk and clean up themselves.
extern "C" void onSignal(int)
{
    gStop.store(true, std::memory_order_relaxed);
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // Once: a second Ctrl-C ends the program at once, should the board hang.
    const bool first = !gStop.exchange(true, std::memory_order_relaxed);
    return first ? TRUE : FALSE;
}

void catchSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
#else
void catchSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Once: a second Ctrl-C ends the program at once, should the board hang.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    catchSignals();
    QCoreApplication app(argc, argv);
    zelno::SteadyClock clock;
    zelno::cli::Environment env;
    env.programFolder = QCoreApplication::applicationDirPath();
    env.stop = &gStop;
    env.terminal = stderrIsTerminal();
    env.clock = &clock;
    env.lockPorts = true;
    return zelno::cli::runCommandLine(QCoreApplication::arguments().mid(1), env);
}
