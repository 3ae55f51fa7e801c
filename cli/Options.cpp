#include "cli/Options.h"

#include "board/BoardConnection.h"

#include <cmath>

namespace zelno::cli {

namespace {

struct CommandInfo {
    const char *name;
    Command command;
    bool takesFile;
    bool usesBoard;
};

constexpr CommandInfo kCommands[] = {
    {"probe", Command::Probe, false, true},   {"read", Command::Read, true, true},
    {"write", Command::Write, true, true},     {"verify", Command::Verify, true, true},
    {"blank", Command::Blank, false, true},   {"erase", Command::Erase, false, true},
    {"chips", Command::Chips, false, false},
};

const CommandInfo *commandInfo(Command c)
{
    for (const CommandInfo &i : kCommands)
        if (i.command == c)
            return &i;
    return nullptr;
}

std::optional<int32_t> parsePort(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const int value = t.toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    for (const int32_t p : board::kPorts)
        if (p == value)
            return value;
    return std::nullopt;
}

} // namespace

buffer::ImageFormat Options::fileFormat() const
{
    return format ? *format : buffer::formatFromFileName(file);
}

QString commandName(Command command)
{
    const CommandInfo *i = commandInfo(command);
    return i ? QLatin1String(i->name) : QString();
}

Parsed parseArguments(const QStringList &args)
{
    Parsed out;
    out.json = args.contains(QStringLiteral("--json"));
    Options &o = out.options;
    std::optional<Command> command;
    QStringList positional;
    // Which options were given, to refuse those the command does not take.
    bool bankGiven = false, portGiven = false, waitGiven = false, formatGiven = false, maxDiffsGiven = false;

    auto fail = [&out](const QString &text) {
        out.kind = Parsed::Kind::Error;
        out.error = text;
        return out;
    };

    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
                return fail(QStringLiteral("unknown option %1").arg(arg));
            positional << arg;
            continue;
        }
        // --name=value or --name value.
        QString name = arg;
        std::optional<QString> inlineValue;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        auto value = [&](QString &v) {
            if (inlineValue) {
                v = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            v = args.at(++i);
            return true;
        };
        auto flag = [&](bool &f) {
            if (inlineValue)
                return false;
            f = true;
            return true;
        };
        QString v;
        if (name == QLatin1String("--help") || name == QLatin1String("--version")) {
            if (inlineValue)
                return fail(QStringLiteral("%1 takes no value").arg(name));
            out.kind = name == QLatin1String("--help") ? Parsed::Kind::Help : Parsed::Kind::Version;
            return out;
        } else if (name == QLatin1String("--bank")) {
            if (!value(v))
                return fail(QStringLiteral("--bank needs a bank name"));
            o.bank = banks::bankNamed(v.trimmed());
            if (!o.bank)
                return fail(QStringLiteral("unknown bank '%1': 1M, 512K-1, 512K-2, 256K-1, 256K-2, 256K-3 or 256K-4").arg(v));
            bankGiven = true;
        } else if (name == QLatin1String("--port")) {
            if (!value(v))
                return fail(QStringLiteral("--port needs a port"));
            o.port = parsePort(v);
            if (!o.port)
                return fail(QStringLiteral("unknown port '%1': 0x378 or 0x278").arg(v));
            portGiven = true;
        } else if (name == QLatin1String("--wait")) {
            if (!value(v))
                return fail(QStringLiteral("--wait needs a number of seconds"));
            bool ok = false;
            const double s = v.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(s) || s < 0 || s > 1e6)
                return fail(QStringLiteral("--wait takes seconds from 0 to 1000000, not '%1'").arg(v));
            o.wait = s;
            waitGiven = true;
        } else if (name == QLatin1String("--format")) {
            if (!value(v))
                return fail(QStringLiteral("--format needs bin, hex or srec"));
            o.format = buffer::formatFromName(v.trimmed());
            if (!o.format)
                return fail(QStringLiteral("unknown format '%1': bin, hex or srec").arg(v));
            formatGiven = true;
        } else if (name == QLatin1String("--max-diffs")) {
            if (!value(v))
                return fail(QStringLiteral("--max-diffs needs a number"));
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            if (!ok || n < 0)
                return fail(QStringLiteral("--max-diffs takes a whole number from 0 on, not '%1'").arg(v));
            o.maxDiffs = n;
            maxDiffsGiven = true;
        } else if (name == QLatin1String("--full")) {
            if (!flag(o.full))
                return fail(QStringLiteral("--full takes no value"));
        } else if (name == QLatin1String("--no-verify")) {
            if (!flag(o.noVerify))
                return fail(QStringLiteral("--no-verify takes no value"));
        } else if (name == QLatin1String("--repeat")) {
            if (!flag(o.repeat))
                return fail(QStringLiteral("--repeat takes no value"));
        } else if (name == QLatin1String("--json")) {
            if (!flag(o.json))
                return fail(QStringLiteral("--json takes no value"));
        } else if (name == QLatin1String("--quiet")) {
            if (!flag(o.quiet))
                return fail(QStringLiteral("--quiet takes no value"));
        } else {
            return fail(QStringLiteral("unknown option %1").arg(name));
        }
    }

    if (positional.isEmpty())
        return fail(QStringLiteral("no command given"));
    const QString word = positional.takeFirst();
    for (const CommandInfo &c : kCommands)
        if (word == QLatin1String(c.name))
            command = c.command;
    if (!command)
        return fail(QStringLiteral("unknown command '%1'").arg(word));
    o.command = *command;
    const CommandInfo &info = *commandInfo(o.command);

    if (info.takesFile) {
        if (positional.isEmpty())
            return fail(QStringLiteral("%1 needs a FILE").arg(word));
        o.file = positional.takeFirst();
        if (o.file.isEmpty())
            return fail(QStringLiteral("%1 needs a FILE, not an empty name").arg(word));
    }
    if (!positional.isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(positional.first()));

    // Options that would be silently ignored are refused: a typo must not go unnoticed.
    const bool isWrite = o.command == Command::Write;
    const auto only = [&](bool given, const char *option, const char *commands) -> std::optional<QString> {
        if (given)
            return QStringLiteral("%1 applies to %2 only").arg(QLatin1String(option), QLatin1String(commands));
        return std::nullopt;
    };
    std::optional<QString> refusal;
    if (!isWrite && !refusal)
        refusal = only(o.full, "--full", "write");
    if (!isWrite && !refusal)
        refusal = only(o.noVerify, "--no-verify", "write");
    if (!isWrite && !refusal)
        refusal = only(o.repeat, "--repeat", "write");
    if (!info.takesFile && !refusal)
        refusal = only(formatGiven, "--format", "read, write and verify");
    if (o.command != Command::Write && o.command != Command::Verify && o.command != Command::Blank && !refusal)
        refusal = only(maxDiffsGiven, "--max-diffs", "write, verify and blank");
    if (!info.usesBoard && !refusal && (bankGiven || portGiven || waitGiven))
        refusal = QStringLiteral("chips takes no board options");
    if (o.command == Command::Probe && !refusal)
        refusal = only(bankGiven, "--bank", "read, write, verify, blank and erase");
    if (!refusal && o.repeat && waitGiven)
        refusal = QStringLiteral("--repeat waits for boards without a limit and takes no --wait");
    if (!refusal && o.repeat && o.json)
        refusal = QStringLiteral("--repeat prints a line per board and cannot be combined with --json");
    if (refusal)
        return fail(*refusal);

    out.kind = Parsed::Kind::Run;
    return out;
}

QString helpText(const QString &programFolder)
{
    return QStringLiteral(R"(zelno [OPTIONS] COMMAND [FILE]
  probe          find the board, identify the chip, print port, driver version,
                 hardware revision, switch value, chip ID, name and sector layout
  read FILE      read the bank into FILE
  write FILE     write FILE into the bank (smart: see below), then verify
  verify FILE    compare the bank with FILE; list differing addresses
  blank          check that the bank is erased; list addresses that are not 0xFF
  erase          erase the bank (chip erase for the 1 MB bank, sector erase otherwise)
  chips          list the chip table (built-in and Zelno.ini)
Options
  --bank B       1M, 512K-1 (Block 1-2), 512K-2 (Block 3-4), 256K-1 .. 256K-4;
                 default: what the board's switches select, as the window does
  --port P       0x378 or 0x278: use only this port (one process per board)
  --wait S       seconds to wait for a board (default 10; 0: look once)
  --format F     bin, hex (Intel HEX) or srec (Motorola S-record); default from the
                 extension: .hex .ihex -> hex; .s19 .s28 .s37 .srec .mot -> srec; else bin
  --full         write: erase the whole bank and program every byte, no comparison
  --no-verify    write: skip the verify pass
  --max-diffs N  verify, blank: list at most N addresses (default 16)
  --repeat       write: after each board wait for it to be unplugged and the next one
                 plugged in, and write again, until interrupted
  --json         print one JSON object with the result on stdout
  --quiet        print nothing but errors
  --version, --help
Exit status
  0 success   1 verify found differences or blank found data   2 usage error or bad file
  (nothing was sent to the chip)   3 no board answered within --wait   4 board library or
  driver not available   5 chip unknown where its layout is needed, program failure, erase
  time-out, or the board lost during the run   130 interrupted

Smart write: sectors that already hold the image are left alone; a sector that only
needs bits cleared is programmed where it differs; any other sector is erased and
programmed. Bytes of a sector that lie outside the bank are kept. The verify pass of a
write that finds differences exits with 1; a --full write whose bank is not blank after
the erase exits with 5.
Addresses are chip addresses (0x00000..0xFFFFF) in files, messages and JSON. JSON gives
addresses, IDs, ports and byte values as hex strings ("0x40000", "0x015B", "0x378",
"0xFF"), counts and lengths as numbers, and null where a field does not apply.
--repeat (not with --json or --wait) waits for boards without a limit, prints
"board N: ok" or the failure for each, and on Ctrl-C the line
"N boards: X ok, Y failed"; it exits with 130.
Ctrl-C (or SIGTERM) lets the current byte or sector finish, leaves unlock bypass,
switches flash access off and shuts the driver down; a second Ctrl-C ends at once.
The board library (%1) and Zelno.ini are looked up in the program's own folder:
%2
)").arg(ZelnoIO::libraryFileName(), programFolder);
}

} // namespace zelno::cli
