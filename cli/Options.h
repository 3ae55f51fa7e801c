// The command line of `zelno`: what it may say and what it means. Parsing looks at no
// file and no board, so every usage error is found before anything else happens.
#pragma once

#include "banks/Banks.h"
#include "buffer/ImageFormats.h"
#include "cli/Serial.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zelno::cli {

class CliCommand;
class RunContext;

// A command by its word. The named ones are those that the parser or the run tell apart;
// any other command needs no name here.
struct Command {
    const char *word = "probe";
    static const Command Probe, Write, Erase;
    friend bool operator==(Command a, Command b) { return qstrcmp(a.word, b.word) == 0; }
};
inline const Command Command::Probe{"probe"};
inline const Command Command::Write{"write"};
inline const Command Command::Erase{"erase"};

struct Options;

// A refusal of the command line: one short sentence, or nothing.
using Refusal = std::optional<QString>;

// One option: how it is written, what --help says of it, and where its value goes.
struct OptionEntry {
    const char *name;
    const char *argument;   // shown in --help after the name; null for a flag
    // Its lines in --help ('\n' between them; "%1" stands for `helpFill`, else `choices`);
    // null for one that --help leaves to its command's line.
    const char *help;
    Refusal (*take)(Options &, const QString &value) = nullptr;   // an option with a value
    bool Options::*flag = nullptr;                                 // a flag
    const char *missing = nullptr;   // the error when no value follows; null: "NAME needs " + choices()
    QString (*choices)() = nullptr;  // the values it takes, also for a "%1" in `help`
    QString Options::*fileName = nullptr;   // an option that names a file
    // With none of take, flag and fileName, a value (when `argument` is set) is kept in
    // Options::values under the name, and a flag only among Options::given.
    QString (*helpFill)() = nullptr;        // what "%1" in `help` stands for, if not `choices`
};
using OptionSet = std::span<const OptionEntry>;

// The sets several commands take, in the order --help lists them before each command's
// own options: the bank, the board's (port, wait, compatibility mode, trace), the image
// file's format, the listed differences; the output's (--json, --quiet) come last.
extern const OptionSet kBankOptions;
extern const OptionSet kBoardOptions;
extern const OptionSet kFileOptions;
extern const OptionSet kDiffOptions;
extern const OptionSet kOutputOptions;
// The shared sets before the commands' own options, as --help lists them.
std::span<const OptionSet> sharedOptionSets();
// The values of --bank, --port and --format as a user writes them, in their tables' order.
QStringList bankNames();
QStringList portNames();
QStringList formatNames();

// What a command's own file says of it: its words, its lines in --help, the options it
// takes, and how it is made.
struct CommandEntry {
    const char *word;
    const char *usage;    // what follows the word: "FILE", "create FILE --image IMAGE [OPTIONS]"
    const char *help;     // its lines under "Commands:" in --help, '\n' between them
    bool takesFile;
    bool usesBoard;
    std::unique_ptr<CliCommand> (*make)(RunContext &c);
    // The option sets it takes: shared ones and its own.
    std::span<const OptionSet> options;
    // What its options must say together (one needs another, two exclude each other).
    Refusal (*refuse)(const Options &o) = nullptr;
    // A second word that must follow the first ("job create"), or null.
    const char *subword = nullptr;
    // A command whose options this one takes too, to keep them (job create keeps write's);
    // a refusal for an option names only the commands that run with it.
    const CommandEntry *keeps = nullptr;
};

// Every command, in the order --help lists them.
std::span<const CommandEntry *const> commandEntries();
const CommandEntry &entryOf(Command command);
// "A applies to B only": the commands that take `option` ("--full"), named.
QString appliesOnly(const QString &option);
// "a, b or c" with `last` = "or"; "a, b and c" with "and".
QString listText(const QStringList &items, const char *last);
inline QString choiceText(const QStringList &items) { return listText(items, "or"); }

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
    // write --job FILE: the job's settings (read after parsing, see withJob).
    QString job;
    QStringList given;   // the options on the command line, "--bank", ...
    // The values of declared options that have no field here, by name: a command's own
    // (job create's "--image").
    QHash<QString, QString> values;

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
// The text of --help: usage, options, exit statuses, where the library and Zelno.ini are.
QString helpText(const QString &programFolder);
// Every option in the order --help lists them, --version and --help last.
std::vector<OptionSet> allOptionSets();
// The options' lines of --help, from their declarations.
QString optionLines();
// One entry of --help: `head` ("  --bank B"), then `help`'s lines ('\n' between them)
// from column 17, the first beside the head where both fit, else below it.
QString helpEntry(const QString &head, const QString &help);

} // namespace zelno::cli
