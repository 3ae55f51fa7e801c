// The parser of `zelno`'s command line: the options each command declares, read by one
// rule, and refused where the command does not take them.
#include "cli/Options.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace zelno::cli {

namespace {

// What the walk over the arguments gathers besides the options themselves.
struct Scan {
    // Both arguments are kept by reference, so the list and the Options must outlive the scan;
    // parseArguments holds both while it runs.
    Scan(const QStringList &arguments, Options &options) : args(arguments), o(options) {}

    const QStringList &args;
    Options &o;
    qsizetype at = 0;                       // the argument being looked at
    QStringList positional;
    std::optional<Parsed::Kind> answer;     // --help or --version: nothing else counts
};

// The sets a command takes, with those of the command it keeps.
template <typename F>
void forEachSet(const CommandEntry &c, F &&f)
{
    for (const OptionSet &set : c.options)
        f(set);
    // One level only: the kept command's own sets are visited, not those of a command that it
    // keeps in turn.
    if (c.keeps)
        for (const OptionSet &set : c.keeps->options)
            f(set);
}

bool inSet(const OptionSet &set, const QString &name)
{
    return std::any_of(set.begin(), set.end(), [&](const OptionEntry &e) { return name == QLatin1String(e.name); });
}

// forEachSet cannot stop early, so `found ||` skips the search in the remaining sets once one has
// matched.
bool takes(const CommandEntry &c, const QString &name)
{
    bool found = false;
    forEachSet(c, [&](const OptionSet &set) { found = found || inSet(set, name); });
    return found;
}

// The board's options: those a command without a board is refused as a group.
bool isBoardOption(const QString &name)
{
    return inSet(kBankOptions, name) || inSet(kBoardOptions, name);
}

QString commandTitle(const CommandEntry &c)
{
    return c.subword ? QStringLiteral("%1 %2").arg(QLatin1String(c.word), QLatin1String(c.subword))
                     : QString::fromLatin1(c.word);
}

// Searches the sets of every command, because an option may stand before the command word and the
// command is not yet known. Whether the chosen command takes it is settled later, in
// refuseUnusedOptions. The first match wins, and the result points into the declaring table; null
// means that no command declares the name.
const OptionEntry *optionNamed(const QString &name)
{
    const OptionEntry *found = nullptr;
    for (const CommandEntry *c : commandEntries())
        forEachSet(*c, [&](const OptionSet &set) {
            for (const OptionEntry &e : set)
                if (!found && name == QLatin1String(e.name))
                    found = &e;
        });
    return found;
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
    // The first '=' splits, so "--log=a=b" gives the name "--log" and the value "a=b".
    if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
        name = arg.left(eq);
        // "--log=" leaves an empty value that is still present, which is how it differs from a
        // plain "--log".
        inlineValue = arg.mid(eq + 1);
    }
    if (name == QLatin1String("--help") || name == QLatin1String("--version")) {
        if (inlineValue)
            return takesNoValue(name);
        // Setting the answer makes scanArguments stop, so arguments after --help are not looked
        // at.
        s.answer = name == QLatin1String("--help") ? Parsed::Kind::Help : Parsed::Kind::Version;
        return std::nullopt;
    }
    const OptionEntry *option = optionNamed(name);
    if (!option)
        return QStringLiteral("unknown option %1").arg(name);
    // The name goes in without its value, and again for each repetition; refuseUnusedOptions reads
    // this list.
    s.o.given << name;
    // The first of take, fileName and flag that an entry sets decides how it is read; `argument`
    // counts only when none of them is set.
    if (option->take) {
        if (inlineValue)
            return option->take(s.o, *inlineValue);
        // An entry with `take` has to declare `missing` or `choices`: when `missing` is null,
        // choices() is called without a check.
        if (s.at + 1 >= s.args.size())
            return option->missing ? QString::fromLatin1(option->missing)
                                   : QStringLiteral("%1 needs %2").arg(name, option->choices());
        // Moving `at` onto the value lets the loop in scanArguments step past it. The next
        // argument is taken whatever it looks like, so a value may begin with a dash.
        return option->take(s.o, s.args.at(++s.at));
    }
    if (option->fileName) {
        if (!inlineValue && s.at + 1 < s.args.size())
            inlineValue = s.args.at(++s.at);
        // An empty name is refused in both forms, "--log=" and "--log" followed by an empty
        // argument.
        if (!inlineValue || inlineValue->isEmpty())
            return QStringLiteral("%1 needs a file name").arg(name);
        s.o.*(option->fileName) = *inlineValue;
        return std::nullopt;
    }
    if (option->flag) {
        if (inlineValue)
            return takesNoValue(name);
        s.o.*(option->flag) = true;
        return std::nullopt;
    }
    // A flag without a field leaves its only trace in `given`, put there above.
    if (!option->argument)
        return inlineValue ? Refusal(takesNoValue(name)) : std::nullopt;
    if (!inlineValue && s.at + 1 < s.args.size())
        inlineValue = s.args.at(++s.at);
    if (!inlineValue || inlineValue->isEmpty())
        return option->missing ? QString::fromLatin1(option->missing)
                               : QStringLiteral("%1 needs %2").arg(name, QLatin1String(option->argument));
    // A repeated option replaces the earlier value, so the last one counts.
    s.o.values.insert(name, *inlineValue);
    return std::nullopt;
}

// Options and positional arguments in any order; after "--" everything is positional.
Refusal scanArguments(Scan &s)
{
    bool optionsEnded = false;
    // The index lives in the Scan because scanOption advances it when a value uses up the next
    // argument.
    for (s.at = 0; s.at < s.args.size(); ++s.at) {
        const QString &arg = s.args.at(s.at);
        // The first "--" is dropped; a second one is positional. A "--" that an option took as its
        // value does not get here.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            // A lone "-" is positional, while "-x" is refused as an unknown option. After "--" a
            // name such as "-x.bin" passes as a file.
            if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
                return QStringLiteral("unknown option %1").arg(arg);
            s.positional << arg;
        } else if (Refusal refusal = scanOption(s, arg); refusal || s.answer) {
            // With an answer the refusal is empty, and the walk ends without an error. Order
            // matters: an unknown option before --help is refused, one after it is not seen.
            return refusal;
        }
    }
    return std::nullopt;
}

// The command word and, for the commands that take one, the FILE.
Refusal takeCommand(Scan &s)
{
    // Takes from the front of the positional list in turn: the word, the second word if there is
    // one, the FILE. Whatever is left over is an error.
    if (s.positional.isEmpty())
        return QStringLiteral("no command given");
    const QString word = s.positional.takeFirst();
    const CommandEntry *entry = nullptr;
    // The words in the table must differ: this loop keeps the last match, entryOf the first.
    for (const CommandEntry *c : commandEntries())
        if (word == QLatin1String(c->word))
            entry = c;
    if (!entry)
        return QStringLiteral("unknown command '%1'").arg(word);
    // Command keeps a bare pointer, so it gets the table's text and not that of the local `word`.
    s.o.command = Command{entry->word};
    // The test itself removes the second word from the list, so the FILE is next in line below.
    if (entry->subword && (s.positional.isEmpty() || s.positional.takeFirst() != QLatin1String(entry->subword)))
        return QStringLiteral("%1 needs %2: zelno %1 %3")
            .arg(word, QLatin1String(entry->subword), QLatin1String(entry->usage));
    // The job names the image.
    const bool fileFromJob = s.o.command == Command::Write && !s.o.job.isEmpty() && s.positional.isEmpty();

    // "write --job J" leaves `file` empty here; "write --job J a.bin" still takes a.bin, because a
    // positional argument is left.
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

// Options that would be silently ignored are refused: a typo must not go unnoticed.
Refusal refuseUnusedOptions(const Scan &s)
{
    // Goes through the options in the order they were typed, so the first one that does not fit is
    // the one reported.
    const CommandEntry &command = entryOf(s.o.command);
    for (const QString &name : s.o.given) {
        if (takes(command, name))
            continue;
        if (!command.usesBoard && isBoardOption(name))
            return QStringLiteral("%1 takes no board options").arg(commandTitle(command));
        return appliesOnly(name);
    }
    // The command's own rule on combinations runs last, when each given option is known to belong
    // to it. Without such a rule nothing is refused.
    return command.refuse ? command.refuse(s.o) : std::nullopt;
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

QString listText(const QStringList &items, const char *last)
{
    if (items.size() < 2)
        return items.join(QString());
    // For a, b, c and "or": the first two are joined to "a, b", then " or c" follows.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + QLatin1String(last) +
           QLatin1Char(' ') + items.last();
}

QString appliesOnly(const QString &option)
{
    QStringList commands;
    // Looks at the command's own sets and not through forEachSet, so a command that merely keeps
    // the option is not named.
    for (const CommandEntry *c : commandEntries())
        if (std::any_of(c->options.begin(), c->options.end(), [&](const OptionSet &set) { return inSet(set, option); }))
            commands << commandTitle(*c);
    return QStringLiteral("%1 applies to %2 only").arg(option, listText(commands, "and"));
}

QString commandName(Command command)
{
    return QLatin1String(command.word);
}

std::vector<OptionSet> allOptionSets()
{
    // The shared sets, each command's own options in the commands' order, the output's,
    // then --version and --help; a set several commands take once.
    std::vector<OptionSet> sets(sharedOptionSets().begin(), sharedOptionSets().end());
    // Spans have no comparison of their own; two sets are the same when they start at the same
    // table entry. The output's set is passed over here so that it can go near the end.
    for (const CommandEntry *c : commandEntries())
        for (const OptionSet &set : c->options)
            if (std::find_if(sets.begin(), sets.end(), [&](const OptionSet &known) { return known.data() == set.data(); }) ==
                    sets.end() &&
                set.data() != kOutputOptions.data())
                sets.push_back(set);
    sets.push_back(kOutputOptions);
    // Static, because the returned spans point into this table after the function has ended.
    static constexpr OptionEntry kAnswers[] = {
        {"--version", nullptr, "print the version and exit"},
        {"--help", nullptr, "print this text and exit"},
    };
    sets.push_back(kAnswers);
    return sets;
}

QString optionLines()
{
    const std::vector<OptionSet> sets = allOptionSets();
    QString out;
    for (const OptionSet &set : sets)
        for (const OptionEntry &option : set) {
            if (!option.help)
                continue;
            QString head = QStringLiteral("  ") + QLatin1String(option.name);
            if (option.argument)
                head += QLatin1Char(' ') + QLatin1String(option.argument);
            QString help = QString::fromUtf8(option.help);
            // The text is filled only when it has a place for it, since arg() on a string without
            // a marker prints a warning. helpFill wins over choices.
            if (help.contains(QLatin1String("%1")) && (option.helpFill || option.choices))
                help = help.arg(option.helpFill ? option.helpFill() : option.choices());
            out += helpEntry(head, help);
        }
    return out;
}

// A word that is not in the table gives the first entry, so the table must not be empty.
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
    // Read from the raw list before the scan, so that an error which stops the scan early still
    // carries both settings.
    out.json = args.contains(QStringLiteral("--json"));
    out.compat = args.contains(QStringLiteral("--compat"));
    Scan scan{args, out.options};
    Refusal refusal = scanArguments(scan);
    // The answer is taken before the command is checked, so "zelno --help" works without a command
    // word.
    if (!refusal && scan.answer) {
        out.kind = *scan.answer;
        return out;
    }
    // Each step runs only if the one before it refused nothing: refuseUnusedOptions needs the
    // command that takeCommand has set.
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
