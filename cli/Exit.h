// How a run of zelno ends: the exit statuses scripts and production lines test, and the
// error that carries one up to the end of the run.
#pragma once

#include <QString>

namespace zelno::cli {

enum class Exit : int {
    Ok = 0,
    Differences = 1,   // verify found differences, blank found data
    Usage = 2,         // usage error or bad file: nothing was sent to the chip
    NoBoard = 3,       // no board answered within --wait
    NoDriver = 4,      // board library or driver not available
    Failure = 5,       // unknown chip where its layout is needed, program failure, erase time-out, board lost
    PortInUse = 6,     // another process holds the port
    Interrupted = 130,
};

struct CliError {
    Exit exit;
    QString message;
};

} // namespace zelno::cli
