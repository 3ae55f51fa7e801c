#include "cli/Options.h"

#include "base/Text.h"
#include "board/BoardConnection.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace zelno::cli {

namespace {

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

using Refusal = std::optional<QString>;

// "a, b or c"
QString choiceText(const QStringList &items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + items.last();
}

QString bankChoices()
{
    QStringList names;
    for (const banks::Bank &b : banks::kBanks)
        names << QLatin1String(b.name);
    return choiceText(names);
}

// As --help shows them: a bank of several blocks with its blocks, the single blocks as a run.
QString bankHelpChoices()
{
    QStringList parts;
    QStringList blocks;
    for (const banks::Bank &b : banks::kBanks) {
        const banks::BlockSpan span = banks::blocksOf(b);
        if (span.first == span.last)
            blocks << QLatin1String(b.name);
        else if (banks::isWholeChip(b))
            parts << QLatin1String(b.name);
        else
            parts << QStringLiteral("%1 (Block %2-%3)").arg(QLatin1String(b.name)).arg(span.first + 1).arg(span.last + 1);
    }
    if (!blocks.isEmpty())
        parts << (blocks.size() > 1 ? blocks.first() + QStringLiteral(" .. ") + blocks.last() : blocks.first());
    return parts.join(QStringLiteral(", "));
}

QString formatChoices()
{
    QStringList names;
    for (const buffer::ImageFormat f : buffer::kImageFormats)
        names << buffer::formatName(f);
    return choiceText(names);
}

// What the walk over the arguments gathers besides the options themselves.
struct Scan {
    Scan(const QStringList &arguments, Options &options) : args(arguments), o(options) {}

    const QStringList &args;
    Options &o;
    qsizetype at = 0;                       // the argument being looked at
    QStringList positional;
    std::optional<Parsed::Kind> answer;     // --help or --version: nothing else counts
    // Which options were given, to refuse those the command does not take.
    bool bankGiven = false, waitGiven = false, formatGiven = false, maxDiffsGiven = false;
    bool serialFormatGiven = false;
};

Refusal takeBank(Scan &s, const QString &v)
{
    s.o.bank = banks::bankNamed(v.trimmed());
    if (!s.o.bank)
        return QStringLiteral("unknown bank '%1': %2").arg(v, bankChoices());
    s.bankGiven = true;
    return std::nullopt;
}

QString portChoices()
{
    QStringList names;
    for (const int32_t p : board::kPorts)
        names << hexPort(p);
    return choiceText(names);
}

Refusal takePort(Scan &s, const QString &v)
{
    s.o.port = parsePort(v);
    if (!s.o.port)
        return QStringLiteral("unknown port '%1': %2").arg(v, portChoices());
    return std::nullopt;
}

Refusal takeWait(Scan &s, const QString &v)
{
    bool ok = false;
    const double seconds = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6)
        return QStringLiteral("--wait takes seconds from 0 to 1000000, not '%1'").arg(v);
    s.o.wait = seconds;
    s.waitGiven = true;
    return std::nullopt;
}

Refusal takeFormat(Scan &s, const QString &v)
{
    s.o.format = buffer::formatFromName(v.trimmed());
    if (!s.o.format)
        return QStringLiteral("unknown format '%1': %2").arg(v, formatChoices());
    s.formatGiven = true;
    return std::nullopt;
}

Refusal takeMaxDiffs(Scan &s, const QString &v)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return QStringLiteral("--max-diffs takes a whole number from 0 on, not '%1'").arg(v);
    s.o.maxDiffs = n;
    s.maxDiffsGiven = true;
    return std::nullopt;
}

Refusal takeSerialAt(Scan &s, const QString &v)
{
    // A chip address, hex as every address of the tool, "0x" optional.
    // Five digits at most, so the chip's last address 0xFFFFF is the largest.
    const std::optional<uint64_t> address = parseHexNumber(v.trimmed(), 5);
    if (!address)
        return QStringLiteral("--serial-at takes a chip address from 0x00000 to 0xFFFFF, not '%1'").arg(v);
    s.o.serialAt = uint32_t(*address);
    return std::nullopt;
}

Refusal takeSerialFormat(Scan &s, const QString &v)
{
    const std::optional<SerialFormat> f = serialFormatNamed(v);
    if (!f)
        return QStringLiteral("unknown serial format '%1': u32le, u32be, u16le, u16be or ascii:N (N from 1 to 20)")
            .arg(v);
    s.o.serialFormat = *f;
    s.serialFormatGiven = true;
    return std::nullopt;
}

Refusal takeSerial(Scan &s, const QString &v)
{
    s.o.serial = parseSerialNumber(v.trimmed());
    if (!s.o.serial)
        return QStringLiteral("--serial takes a whole number (decimal, or hex after 0x) below 2^64, not '%1'").arg(v);
    return std::nullopt;
}

Refusal takeSerialLast(Scan &s, const QString &v)
{
    s.o.serialLast = parseSerialNumber(v.trimmed());
    if (!s.o.serialLast)
        return QStringLiteral("--serial-last takes a whole number (decimal, or hex after 0x) below 2^64, not '%1'").arg(v);
    return std::nullopt;
}

struct OptionEntry {
    const char *name;
    const char *argument;   // shown in --help after the name; null for a flag
    const char *help;
    Refusal (*take)(Scan &, const QString &value) = nullptr;   // an option with a value
    bool Options::*flag = nullptr;                             // a flag
    const char *missing = nullptr;   // the error when no value follows; null: "NAME needs " + choices()
    QString (*choices)() = nullptr;  // the values it takes, also for a "%1" in `help`
    bool board = false;              // one of the set every board command takes
    QString Options::*fileName = nullptr;   // an option that names a file
};

// Every option, in the order --help lists them. `help` holds its lines in --help ('\n'
// between them; "%1" stands for `choices`), null for one that --help leaves to its command.
constexpr OptionEntry kOptions[] = {
    {"--bank", "B",
         "%1;\n"
         "default: what the board's switches select, as the window does",
         takeBank, nullptr, "--bank needs a bank name", bankHelpChoices, true},
    {"--port", "P",
         "%1: use only this port (one process per board)",
         takePort, nullptr, "--port needs a port", portChoices, true},
    {"--wait", "S",
         "seconds to wait for a board (default 10; 0: look once)",
         takeWait, nullptr, "--wait needs a number of seconds", nullptr, true},
    {"--format", "F",
         "bin, hex (Intel HEX) or srec (Motorola S-record); default from the\n"
         "extension: .hex .ihex -> hex; .s19 .s28 .s37 .srec .mot -> srec; else bin",
         takeFormat, nullptr, nullptr, formatChoices},
    {"--full", nullptr,
         "write: erase the whole bank and program every byte, no comparison",
         nullptr, &Options::full},
    {"--no-verify", nullptr,
         "write: skip the verify pass",
         nullptr, &Options::noVerify},
    {"--max-diffs", "N",
         "verify, blank: list at most N addresses (default 16)",
         takeMaxDiffs, nullptr, "--max-diffs needs a number", nullptr},
    {"--repeat", nullptr,
         "write: after each board wait for it to be unplugged and the next one\n"
         "plugged in, and write again, until interrupted",
         nullptr, &Options::repeat},
    {"--serial-at", "A",
         "write: put a serial number at chip address A (hex) of every board;\n"
         "needs --serial-file",
         takeSerialAt, nullptr, "--serial-at needs a chip address", nullptr},
    {"--serial-format", "F",
         "u32le (default), u32be, u16le, u16be, or ascii:N (N decimal digits,\n"
         "zero-padded, N from 1 to 20)",
         takeSerialFormat, nullptr, "--serial-format needs u32le, u32be, u16le, u16be or ascii:N", nullptr},
    {"--serial-file", "FILE",
         "the file holding the next serial number as decimal text (one run\n"
         "at a time); a board that ends ok uses it up and the file is\n"
         "rewritten before the next",
         nullptr, nullptr, nullptr, nullptr, false, &Options::serialFile},
    {"--serial", "N",
         "the first number (decimal, or hex after 0x) when FILE does not exist\n"
         "yet; FILE is then created. Not allowed when FILE exists",
         takeSerial, nullptr, "--serial needs a number", nullptr},
    {"--serial-over-data", nullptr,
         "write: let the serial number replace image bytes that are not 0xFF\n"
         "(without it such an image is refused before anything is written)",
         nullptr, &Options::serialOverData},
    {"--log", "FILE",
         "write: append one JSON line per board (time, board, port, chip_id,\n"
         "bank, image, image_sha256, crc32, serial, ok, error, seconds)",
         nullptr, nullptr, nullptr, nullptr, false, &Options::log},
    {"--serial-last", "N",
         "write: the last number this station may give; the run stops\n"
         "with 2 before a board would get a later one",
         takeSerialLast, nullptr, "--serial-last needs a number", nullptr},
    {"--job", "FILE",
         "write: the settings of the job FILE (its image too, no FILE then);\n"
         "refused with 2 before any board call when the image's SHA-256\n"
         "differs from the job's, or an option given here is set by the job",
         nullptr, nullptr, nullptr, nullptr, false, &Options::job},
    {"--compat", nullptr,
         "compatibility mode 1 in every board call (as the window's \"enable\n"
         "compatibility mode\"), for boards that need it; --repeat keeps it\n"
         "for every board",
         nullptr, &Options::compat, nullptr, nullptr, true},
    {"--trace", "FILE",
         "write every board library call into FILE (as ZELNO_TRACE=FILE does);\n"
         "bounded: the first 32 MiB of calls and the last 65536 calls",
         nullptr, nullptr, nullptr, nullptr, true, &Options::trace},
    {"--json", nullptr,
         "print one JSON object with the result on stdout",
         nullptr, &Options::json},
    {"--quiet", nullptr,
         "print nothing but errors",
         nullptr, &Options::quiet},
    {"--version", nullptr, "print the version and exit"},
    {"--help", nullptr, "print this text and exit"},
    {"--image", "IMAGE",
         nullptr,
         nullptr, nullptr, nullptr, nullptr, false, &Options::image},
};

const OptionEntry *optionNamed(const QString &name)
{
    for (const OptionEntry &e : kOptions)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

bool boardOptionGiven(const Options &o)
{
    for (const OptionEntry &e : kOptions)
        if (e.board && o.given.contains(QLatin1String(e.name)))
            return true;
    return false;
}

QString takesNoValue(const QString &name)
{
    return QStringLiteral("%1 takes no value").arg(name);
}

// "--name=value", "--name value" or "--name"; a value may use up the next argument.
Refusal scanOption(Scan &s, const QString &arg)
{
    QString name = arg;
    std::optional<QString> inlineValue;
    if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
        name = arg.left(eq);
        inlineValue = arg.mid(eq + 1);
    }
    if (name == QLatin1String("--help") || name == QLatin1String("--version")) {
        if (inlineValue)
            return takesNoValue(name);
        s.answer = name == QLatin1String("--help") ? Parsed::Kind::Help : Parsed::Kind::Version;
        return std::nullopt;
    }
    const OptionEntry *option = optionNamed(name);
    if (option && option->take) {
        s.o.given << name;
        if (inlineValue)
            return option->take(s, *inlineValue);
        if (s.at + 1 >= s.args.size())
            return option->missing ? QString::fromLatin1(option->missing)
                                   : QStringLiteral("%1 needs %2").arg(name, option->choices());
        return option->take(s, s.args.at(++s.at));
    }
    if (option && option->fileName) {
        s.o.given << name;
        if (!inlineValue && s.at + 1 < s.args.size())
            inlineValue = s.args.at(++s.at);
        if (!inlineValue || inlineValue->isEmpty())
            return QStringLiteral("%1 needs a file name").arg(name);
        s.o.*(option->fileName) = *inlineValue;
        return std::nullopt;
    }
    if (option && option->flag) {
        s.o.given << name;
        if (inlineValue)
            return takesNoValue(name);
        s.o.*(option->flag) = true;
        return std::nullopt;
    }
    return QStringLiteral("unknown option %1").arg(name);
}

// Options and positional arguments in any order; after "--" everything is positional.
Refusal scanArguments(Scan &s)
{
    bool optionsEnded = false;
    for (s.at = 0; s.at < s.args.size(); ++s.at) {
        const QString &arg = s.args.at(s.at);
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
                return QStringLiteral("unknown option %1").arg(arg);
            s.positional << arg;
        } else if (Refusal refusal = scanOption(s, arg); refusal || s.answer) {
            return refusal;
        }
    }
    return std::nullopt;
}

// The command word and, for the commands that take one, the FILE.
Refusal takeCommand(Scan &s)
{
    if (s.positional.isEmpty())
        return QStringLiteral("no command given");
    const QString word = s.positional.takeFirst();
    const CommandEntry *entry = nullptr;
    for (const CommandEntry *c : commandEntries())
        if (word == QLatin1String(c->word))
            entry = c;
    if (!entry)
        return QStringLiteral("unknown command '%1'").arg(word);
    s.o.command = Command{entry->word};
    if (entry->subword && (s.positional.isEmpty() || s.positional.takeFirst() != QLatin1String(entry->subword)))
        return QStringLiteral("%1 needs %2: zelno %1 %3")
            .arg(word, QLatin1String(entry->subword), QLatin1String(entry->usage));
    // The job names the image.
    const bool fileFromJob = s.o.command == Command::Write && !s.o.job.isEmpty() && s.positional.isEmpty();

    if (entry->takesFile && !fileFromJob) {
        if (s.positional.isEmpty())
            return QStringLiteral("%1 needs a FILE").arg(word);
        s.o.file = s.positional.takeFirst();
        if (s.o.file.isEmpty())
            return QStringLiteral("%1 needs a FILE, not an empty name").arg(word);
    }
    if (!s.positional.isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(s.positional.first());
    return std::nullopt;
}

QString appliesOnly(const char *option, const char *commands)
{
    return QStringLiteral("%1 applies to %2 only").arg(QLatin1String(option), QLatin1String(commands));
}

// The serial number needs its place and its file; each of its options needs the others.
Refusal refuseSerialOptions(const Scan &s)
{
    const Options &o = s.o;
    if (o.command != Command::Write && o.command != Command::JobCreate) {
        if (o.serialLast)
            return appliesOnly("--serial-last", "write");
        if (o.serialAt)
            return appliesOnly("--serial-at", "write");
        if (!o.serialFile.isEmpty())
            return appliesOnly("--serial-file", "write");
        if (o.serial)
            return appliesOnly("--serial", "write");
        if (s.serialFormatGiven)
            return appliesOnly("--serial-format", "write");
        if (!o.log.isEmpty())
            return appliesOnly("--log", "write");
        if (o.serialOverData)
            return appliesOnly("--serial-over-data", "write");
        return std::nullopt;
    }
    if (o.serialAt && o.serialFile.isEmpty())
        return QStringLiteral("--serial-at needs --serial-file, the file that holds the next number");
    if (!o.serialAt && (!o.serialFile.isEmpty() || o.serial || s.serialFormatGiven || o.serialOverData))
        return QStringLiteral("%1 needs --serial-at, the address of the serial number")
            .arg(QLatin1String(!o.serialFile.isEmpty() ? "--serial-file"
                               : o.serial              ? "--serial"
                               : s.serialFormatGiven   ? "--serial-format"
                                                       : "--serial-over-data"));
    if (!o.serialAt && o.serialLast)
        return QStringLiteral("--serial-last needs --serial-at, the address of the serial number");
    if (o.serialLast && o.serial && *o.serialLast < *o.serial)
        return QStringLiteral("--serial-last %1 lies below the first number %2").arg(*o.serialLast).arg(*o.serial);
    if (o.serialAt) {
        // Against the chip now; against the bank as soon as it is known.
        const QString outside = serialOutsideBank(o, o.bank ? *o.bank : banks::kBanks[0]);
        if (!outside.isEmpty())
            return outside;
    }
    return std::nullopt;
}

// job create keeps what a write takes, except what belongs to one run.
Refusal refuseJobOptions(const Scan &s)
{
    const Options &o = s.o;
    if (o.image.isEmpty())
        return QStringLiteral("job create needs --image IMAGE, the image the job writes");
    for (const char *option : {"--repeat", "--wait", "--format", "--json", "--job"})
        if (o.given.contains(QLatin1String(option)))
            return QStringLiteral("%1 cannot be kept in a job").arg(QLatin1String(option));
    return refuseSerialOptions(s);
}

// Options that would be silently ignored are refused: a typo must not go unnoticed.
Refusal refuseUnusedOptions(const Scan &s)
{
    const Options &o = s.o;
    if (o.command == Command::JobCreate)
        return refuseJobOptions(s);
    if (!o.image.isEmpty())
        return appliesOnly("--image", "job create");
    if (!o.job.isEmpty() && o.command != Command::Write)
        return appliesOnly("--job", "write");
    const CommandEntry &info = entryOf(o.command);
    const bool isWrite = o.command == Command::Write;
    if (!isWrite && o.full)
        return appliesOnly("--full", "write");
    if (!isWrite && o.noVerify)
        return appliesOnly("--no-verify", "write");
    if (!isWrite && o.repeat)
        return appliesOnly("--repeat", "write");
    if (!info.takesFile && s.formatGiven)
        return appliesOnly("--format", "read, write and verify");
    if (o.command != Command::Write && o.command != Command::Verify && o.command != Command::Blank && s.maxDiffsGiven)
        return appliesOnly("--max-diffs", "write, verify and blank");
    if (!info.usesBoard && boardOptionGiven(o))
        return QStringLiteral("%1 takes no board options").arg(QLatin1String(info.word));
    if (o.command == Command::Probe && s.bankGiven)
        return appliesOnly("--bank", "read, write, verify, blank and erase");
    if (o.repeat && s.waitGiven)
        return QStringLiteral("--repeat waits for boards without a limit and takes no --wait");
    if (o.repeat && o.json)
        return QStringLiteral("--repeat prints a line per board and cannot be combined with --json");
    return refuseSerialOptions(s);
}

} // namespace

buffer::ImageFormat Options::fileFormat() const
{
    return format ? *format : buffer::formatFromFileName(file);
}

QString serialOutsideBank(const Options &o, const banks::Bank &bank)
{
    return o.serialAt ? line::serialOutsideBank(*o.serialAt, o.serialFormat, bank) : QString();
}

QString serialOverData(const Options &o, const banks::Bank &bank, std::span<const uint8_t> bytes)
{
    if (!o.serialAt || o.serialOverData)
        return QString();
    return line::serialOverData(*o.serialAt, o.serialFormat, bank, bytes);
}

QString commandName(Command command)
{
    return QLatin1String(command.word);
}

QString optionLines()
{
    QString out;
    for (const OptionEntry &option : kOptions) {
        if (!option.help)
            continue;
        QString head = QStringLiteral("  ") + QLatin1String(option.name);
        if (option.argument)
            head += QLatin1Char(' ') + QLatin1String(option.argument);
        QString help = QString::fromUtf8(option.help);
        if (option.choices && help.contains(QLatin1String("%1")))
            help = help.arg(option.choices());
        out += helpEntry(head, help);
    }
    return out;
}

const CommandEntry &entryOf(Command command)
{
    for (const CommandEntry *c : commandEntries())
        if (Command{c->word} == command)
            return *c;
    return *commandEntries().front();
}

Parsed parseArguments(const QStringList &args)
{
    Parsed out;
    out.json = args.contains(QStringLiteral("--json"));
    out.compat = args.contains(QStringLiteral("--compat"));
    Scan scan{args, out.options};
    Refusal refusal = scanArguments(scan);
    if (!refusal && scan.answer) {
        out.kind = *scan.answer;
        return out;
    }
    if (!refusal)
        refusal = takeCommand(scan);
    if (!refusal)
        refusal = refuseUnusedOptions(scan);
    if (refusal) {
        out.kind = Parsed::Kind::Error;
        out.error = *refusal;
        return out;
    }
    out.kind = Parsed::Kind::Run;
    return out;
}

} // namespace zelno::cli
