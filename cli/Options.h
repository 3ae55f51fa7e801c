// The command line of `zelno`: what it may say and what it means. Parsing looks at no
// file and no board, so every usage error is found before anything else happens.
#pragma once

#include "banks/Banks.h"
#include "buffer/ImageFormats.h"
#include "cli/Serial.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zelno::cli {

enum class Command { Probe, Read, Write, Verify, Blank, Erase, Chips, Check };

struct Options {
    Command command = Command::Probe;
    QString file;
    std::optional<banks::Bank> bank;
    std::optional<int32_t> port;
    double wait = 10.0;
    std::optional<buffer::ImageFormat> format;
    bool full = false;
    bool noVerify = false;
    int maxDiffs = 16;
    bool repeat = false;
    bool json = false;
    bool quiet = false;
    // write on a production line: a serial number per board, a record of every board.
    std::optional<uint32_t> serialAt;
    SerialFormat serialFormat;
    QString serialFile;
    std::optional<uint64_t> serial;   // the first number, when serialFile does not exist yet
    QString log;
    QString trace;   // the board library calls into this file (also ZELNO_TRACE)

    // --format, else by the file's extension.
    buffer::ImageFormat fileFormat() const;
};

struct Parsed {
    enum class Kind { Run, Help, Version, Error };
    Kind kind = Kind::Error;
    Options options;
    QString error;       // for Error: one short sentence
    bool json = false;   // --json was among the arguments (an error is then reported as JSON too)
};

// `args` without the program name.
Parsed parseArguments(const QStringList &args);

QString commandName(Command command);
// Why the serial number cannot go into `bank` (it reaches outside), or empty.
QString serialOutsideBank(const Options &o, const banks::Bank &bank);
// The text of --help: usage, options, exit statuses, where the library and Zelno.ini are.
QString helpText(const QString &programFolder);

} // namespace zelno::cli
