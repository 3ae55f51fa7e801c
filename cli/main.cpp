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
// Set when main has left the board clean and is about to return.
std::atomic<bool> gFinished{false};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        // Once: a second Ctrl-C ends the program at once, should the board hang.
        const bool first = !gStop.exchange(true, std::memory_order_relaxed);
        return first ? TRUE : FALSE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process as soon as this returns: hold it until the run has left
        // the board clean (main returns and exits meanwhile), within the system's own limit.
        gStop.store(true, std::memory_order_relaxed);
        for (int waited = 0; waited < 20000 && !gFinished.load(); waited += 20)
            Sleep(20);
        return TRUE;
    default:
        return FALSE;
    }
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
    const int code = zelno::cli::runCommandLine(QCoreApplication::arguments().mid(1), env);
#ifdef _WIN32
    gFinished.store(true);
#endif
    return code;
}
