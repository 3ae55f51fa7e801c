// The command line of `zelno`: every input checked first, then the board, then the output.
#pragma once

#include "base/Clock.h"
#include "board/ZelnoIO.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>

namespace zelno::cli {

struct Environment {
    QString programFolder;                  // the board library and Zelno.ini
    const std::atomic<bool> *stop = nullptr;
    std::FILE *out = stdout;                // data and JSON
    std::FILE *err = stderr;                // messages, errors, the progress bar
    bool terminal = false;                  // err is a terminal: a progress bar may be drawn
    Clock *clock = nullptr;
    board::ZelnoIO *io = nullptr;                  // entry points already set; null: load from programFolder
    // One process per port, with the locks in the user's runtime folder. Off: no locks
    // (in-process tests).
    bool lockPorts = false;
};

// Parses `args` (without the program name), runs, and gives the exit status.
int runCommandLine(const QStringList &args, Environment &env);

} // namespace zelno::cli
