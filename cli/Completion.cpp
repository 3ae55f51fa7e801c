// The bash completion's words, from the commands' and options' declarations and the homes
// of banks, ports and formats, so that a new command or option is completed without an edit.
#include "cli/Completion.h"

#include "cli/Options.h"

#include <QStringList>

namespace zelno::cli {

QString completionScript(QString script)
{
    QStringList commands, options, valueOptions, fileOptions, otherValueOptions, fileCommands;
    for (const CommandEntry *c : commandEntries()) {
        commands << QLatin1String(c->word);
        if (c->takesFile && !c->subword)
            fileCommands << QLatin1String(c->word);
    }
    for (const OptionSet &set : allOptionSets())
        for (const OptionEntry &e : set) {
            const QString name = QLatin1String(e.name);
            options << name;
            if (!e.take && !e.fileName)
                continue;
            valueOptions << name;
            if (e.fileName)
                fileOptions << name;
            else if (!e.choices)
                otherValueOptions << name;
        }
    QStringList serialFormats = line::serialFormatNames();
    // "ascii:N": the digits are the user's to type.
    for (QString &f : serialFormats)
        if (f.endsWith(QLatin1String(":N")))
            f.chop(1);

    const std::pair<const char *, QString> words[] = {
        {"@COMMANDS@", commands.join(QLatin1Char(' '))},
        {"@OPTIONS@", options.join(QLatin1Char(' '))},
        {"@VALUE_OPTIONS@", valueOptions.join(QLatin1Char('|'))},
        {"@FILE_OPTIONS@", fileOptions.join(QLatin1Char('|'))},
        {"@OTHER_VALUE_OPTIONS@", otherValueOptions.join(QLatin1Char('|'))},
        {"@FILE_COMMANDS@", fileCommands.join(QLatin1Char('|'))},
        {"@BANKS@", bankNames().join(QLatin1Char(' '))},
        {"@PORTS@", portNames().join(QLatin1Char(' '))},
        {"@FORMATS@", formatNames().join(QLatin1Char(' '))},
        {"@SERIAL_FORMATS@", serialFormats.join(QLatin1Char(' '))},
    };
    for (const auto &[key, value] : words)
        script.replace(QLatin1String(key), value);
    return script;
}

} // namespace zelno::cli
