// The program: the window over the flasher, the board library from the program folder.
#include "app/Flasher.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/ProductionWindow.h"
#include "ui/QtFlasherUi.h"
#include "board/Trace.h"
#include "board/ZelnoIO.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// A handle the parent gave: a file, a pipe or a console. A window program started from a
// console without redirection gets none.
bool hasStandardHandle(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}
#endif

// A window program on Windows has no console: answer on the one it was started from, unless
// the output already goes somewhere (zelno-flasher --help > file).
void useParentConsole()
{
#ifdef _WIN32
    const bool out = hasStandardHandle(STD_OUTPUT_HANDLE);
    const bool err = hasStandardHandle(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE *f = nullptr;
    if (!out)
        freopen_s(&f, "CONOUT$", "w", stdout);
    if (!err)
        freopen_s(&f, "CONOUT$", "w", stderr);
#endif
}

void printHelp(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    const QString sep = QDir::separator();
    const QString text =
        QStringLiteral(
            "Usage: zelno-flasher [--help | --version] [Qt options]\n"
            "\n"
            "Zelno Flasher %1 reads, blank-checks, erases, programs and verifies the 1 MB\n"
            "flash chip of a Zelno board on the PC's parallel port.\n"
            "\n"
            "Options:\n"
            "  -h, --help   show this text and exit\n"
            "  --version    show the version and exit\n"
            "  --production JOB\n"
            "               open the Production window on the job file JOB (*.zjob)\n"
            "Other options are Qt's own (for example -platform offscreen).\n"
            "\n"
            "The program folder (the program's real folder, also when it is started\n"
            "through a link):\n"
            "  %2\n"
            "Board access library, loaded at start-up:\n"
            "  %3\n"
            "Driver file the program passes to the library at start-up:\n"
            "  %4\n"
            "Optional chip table with further chips and sector layouts:\n"
            "  %5\n"
            "The simulated board that the build puts there reads its settings from\n"
            "ZELNO_SIM_* environment variables.\n")
            .arg(QStringLiteral(ZELNO_VERSION), native,
                 native + sep + zelno::board::ZelnoIO::libraryFileName(),
                 native + sep + QStringLiteral("Zelno.sys"),
                 native + sep + QStringLiteral("Zelno.ini"));
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// --help and --version are answered before any window exists, so they need no display.
// Returns the exit code, or -1 when neither was asked for.
int answerCommandLine(int &argc, char **argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            version = true;
    }
    if (!help && !version)
        return -1;
    useParentConsole();
    if (help) {
        // A QCoreApplication, not a window: it knows the program's folder.
        QCoreApplication core(argc, argv);
        printHelp(QCoreApplication::applicationDirPath());
    } else {
        std::printf("zelno-flasher %s\n", ZELNO_VERSION);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int code = answerCommandLine(argc, argv); code >= 0)
        return code;

    zelno::board::PortLocks::provideRuntimeFolder();
    QApplication app(argc, argv);
    zelno::Dialogs dialogs;
    zelno::QtFlasherUi ui(dialogs);
    zelno::SteadyClock clock;
    zelno::Flasher flasher(ui, clock);
    flasher.programFolder = QCoreApplication::applicationDirPath();
    // The board's port is kept from other processes (zelno) while the window has it.
    flasher.portLocks.setFolder(zelno::board::PortLocks::defaultFolder());
    // Before the library is loaded: its calls go through the trace from the first on.
    QString traceError;
    if (!zelno::board::Trace::startFromEnvironment(&traceError))
        std::fprintf(stderr, "zelno-flasher: %s\n", qPrintable(traceError));
    // A library that cannot be used is reported by the start-up, with the reason.
    flasher.io.load(flasher.programFolder);

    zelno::Form1 window(flasher, ui);   // runs Form_Load: start-up follows 50 ms after the show
    window.show();
    // The operator's start: the Production window on its job, beside the main window.
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--production")); at > 0 && at + 1 < args.size()) {
        window.showProduction();
        window.productionWindow()->openJob(args.at(at + 1));
    }
    return app.exec();
}
