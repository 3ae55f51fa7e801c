// The command line of `zelno`: what it may say and what it means. Parsing looks at no
// file and no board, so every usage error is found before anything else happens.
#pragma once

#include "banks/Banks.h"
#include "buffer/ImageFormats.h"
#include "cli/Serial.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zelno::cli {

class CliCommand;
class RunContext;

// A command by its word. The named ones are those that the parser or the run tell apart;
// any other command needs no name here.
struct Command {
    const char *word = "probe";
    static const Command Probe, Write, Verify, Blank, Erase, JobCreate;
    friend bool operator==(Command a, Command b) { return qstrcmp(a.word, b.word) == 0; }
};
inline const Command Command::Probe{"probe"};
inline const Command Command::Write{"write"};
inline const Command Command::Verify{"verify"};
inline const Command Command::Blank{"blank"};
inline const Command Command::Erase{"erase"};
inline const Command Command::JobCreate{"job"};

// What a command's own file says of it: its words, its lines in --help, what it takes,
// and how it is made.
struct CommandEntry {
    const char *word;
    const char *usage;    // what follows the word: "FILE", "create FILE --image IMAGE [OPTIONS]"
    const char *help;     // its lines under "Commands:" in --help, '\n' between them
    bool takesFile;
    bool usesBoard;
    std::unique_ptr<CliCommand> (*make)(RunContext &c);
    // A second word that must follow the first ("job create"), or null.
    const char *subword = nullptr;
};

// Every command, in the order --help lists them.
std::span<const CommandEntry *const> commandEntries();
const CommandEntry &entryOf(Command command);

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
    // Compatibility mode 1 in every board call, as the window's check box gives it.
    bool compat = false;
    // write on a production line: a serial number per board, a record of every board.
    std::optional<uint32_t> serialAt;
    SerialFormat serialFormat;
    QString serialFile;
    std::optional<uint64_t> serial;   // the first number, when serialFile does not exist yet
    std::optional<uint64_t> serialLast;   // from a job: the last number this station may give
    bool serialOverData = false;      // the number may replace image bytes that are not 0xFF
    QString log;
    QString trace;   // the board library calls into this file (also ZELNO_TRACE)
    // write --job FILE: the job's settings (read after parsing, see applyJob); job create
    // FILE --image IMAGE: FILE is the job to make.
    QString job;
    QString image;
    QStringList given;   // the options on the command line, "--bank", ...

    // --format, else by the file's extension.
    buffer::ImageFormat fileFormat() const;
};

struct Parsed {
    enum class Kind { Run, Help, Version, Error };
    Kind kind = Kind::Error;
    Options options;
    QString error;       // for Error: one short sentence
    bool json = false;   // --json was among the arguments (an error is then reported as JSON too)
    bool compat = false; // --compat was among them
    bool hint = true;    // the error is one of usage: the --help hint follows it
};

// `args` without the program name.
Parsed parseArguments(const QStringList &args);

QString commandName(Command command);
// Why the serial number cannot go into `bank` (it reaches outside), or empty.
QString serialOutsideBank(const Options &o, const banks::Bank &bank);
// Why the serial number may not go over `bytes` (the bank's, of `bank`): the image holds
// other bytes than 0xFF there and --serial-over-data does not say it is meant; or empty.
QString serialOverData(const Options &o, const banks::Bank &bank, std::span<const uint8_t> bytes);
// The text of --help: usage, options, exit statuses, where the library and Zelno.ini are.
QString helpText(const QString &programFolder);
// The options' lines of --help, from their declarations.
QString optionLines();
// One entry of --help: `head` ("  --bank B"), then `help`'s lines ('\n' between them)
// from column 17, the first beside the head where both fit, else below it.
QString helpEntry(const QString &head, const QString &help);

} // namespace zelno::cli
