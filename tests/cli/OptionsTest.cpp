// The command line's arguments: what is taken, and every usage error found before
// any file or board is looked at.
#include "CliRig.h"
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

using namespace clitest;
using namespace zelno::cli;
using zelno::buffer::ImageFormat;

namespace {

// Calls parseArguments directly, with no rig and no zelno process, so names such as x.bin need not
// exist. Each row holds one mistake and the part of the message that must name it.
TEST(Options, UsageErrors)
{
    struct Case {
        const char *args;
        const char *error;   // a part of the message
    };
    // A value that begins with '-' still goes to the option before it: "--wait -1" is told as a
    // bad number of seconds, not as an unknown option -1. A value option at the end of the line
    // ("--bank") and a flag given a value ("--full=yes") have messages of their own.
    const Case cases[] = {
        {"", "no command"},
        {"flash x.bin", "unknown command 'flash'"},
        {"read", "read needs a FILE"},
        {"write a.bin b.bin", "unexpected argument 'b.bin'"},
        {"blank x.bin", "unexpected argument 'x.bin'"},
        {"probe --banks 1M", "unknown option --banks"},
        {"probe -q", "unknown option -q"},
        {"read x.bin --bank 2M", "unknown bank '2M'"},
        {"read x.bin --bank", "--bank needs"},
        {"read x.bin --port 0x3BC", "unknown port '0x3BC'"},
        {"probe --wait -1", "--wait takes seconds"},
        {"probe --wait soon", "--wait takes seconds"},
        {"read x --format elf", "unknown format 'elf'"},
        {"verify x --max-diffs -3", "--max-diffs takes"},
        {"read x --full", "--full applies to write only"},
        {"verify x --no-verify", "--no-verify applies to write only"},
        {"erase --repeat", "--repeat applies to write only"},
        {"blank --format hex", "--format applies to read, write and verify only"},
        {"read x --max-diffs 3", "--max-diffs applies to write, verify and blank only"},
        {"chips --port 0x378", "chips takes no board options"},
        {"chips --compat", "chips takes no board options"},
        {"probe --bank 1M", "--bank applies to"},
        {"write x --repeat --json", "cannot be combined with --json"},
        {"write x --repeat --wait 5", "takes no --wait"},
        {"write x --full=yes", "--full takes no value"},
    };
    for (const Case &c : cases) {
        // The checks below do not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.args);
        const Parsed p = parseArguments(split(c.args));
        EXPECT_EQ(p.kind, Parsed::Kind::Error);
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << p.error.toStdString();
    }
}

// Covers the lines that parse: both ways to give a value, the defaults, and the kinds that are
// neither a run nor an error.
TEST(Options, TakesEveryOptionInBothForms)
{
    // Values come after '=' (--bank, --max-diffs) and as the next word (--port, --wait, --format),
    // and an option may stand before the command. Letter case is free in 256k-3 and SREC.
    const Parsed p = parseArguments(split("--bank=256k-3 write --port 278 --wait 2.5 --format SREC img.bin "
                                          "--full --no-verify --max-diffs=0 --quiet"));
    // Stops here on a failed parse, since the options read below have a meaning only for a line
    // that can run.
    ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.error.toStdString();
    const Options &o = p.options;
    EXPECT_EQ(o.command, Command::Write);
    EXPECT_EQ(o.file, QStringLiteral("img.bin"));
    // Must stay an ASSERT: the next line reads through o.bank, which is null when no bank was
    // taken.
    ASSERT_TRUE(o.bank);
    EXPECT_STREQ(o.bank->name, "256K-3");
    // 278 typed without 0x is read as hexadecimal, not as decimal 278.
    EXPECT_EQ(o.port, 0x278);
    EXPECT_DOUBLE_EQ(o.wait, 2.5);
    // The given --format decides, although the file is named img.bin.
    EXPECT_EQ(o.fileFormat(), ImageFormat::Srec);
    EXPECT_TRUE(o.full && o.noVerify && o.quiet);
    EXPECT_FALSE(o.repeat || o.json);
    // Needs a line of its own, because --repeat together with --wait is a usage error.
    EXPECT_TRUE(parseArguments(split("write x --repeat")).options.repeat);
    // Zero is a value like any other and must not fall back to the default of 16.
    EXPECT_EQ(o.maxDiffs, 0);

    // Defaults, the format from the extension, and "--" before a file that looks like an option.
    const Parsed d = parseArguments(split("read -- -out.S19"));
    ASSERT_EQ(d.kind, Parsed::Kind::Run) << d.error.toStdString();
    EXPECT_EQ(d.options.file, QStringLiteral("-out.S19"));
    // The extension counts in any case: .S19 gives S-records without --format.
    EXPECT_EQ(d.options.fileFormat(), ImageFormat::Srec);
    EXPECT_FALSE(d.options.bank);
    EXPECT_FALSE(d.options.port);
    EXPECT_DOUBLE_EQ(d.options.wait, 10.0);
    EXPECT_EQ(d.options.maxDiffs, 16);

    EXPECT_EQ(parseArguments(split("write x --help")).kind, Parsed::Kind::Help);
    EXPECT_EQ(parseArguments(split("--version")).kind, Parsed::Kind::Version);
    // A usage error with --json is still reported as JSON.
    const Parsed j = parseArguments(split("--json frobnicate"));
    EXPECT_EQ(j.kind, Parsed::Kind::Error);
    EXPECT_TRUE(j.json);
}

// --help is made from the commands' and the options' declarations; help2man reads its
// layout: an entry's help from column 17, beside its head where both fit, else below.
TEST(Options, HelpEntriesKeepTheirColumns)
{
    const QString help = helpText(QStringLiteral("/opt/zelno"));
    // Each piece starts with the line break before its entry, so the indent is checked too. "
    // --max-diffs N" takes 15 characters, which leaves two spaces before column 17; "
    // --serial-last N" takes 17, so its help goes on the next line.
    for (const char *entry : {
             "\n  probe          find the board, identify the chip, print port, driver version,\n"
             "                 hardware revision, switch value, chip ID, name and sector layout\n",
             "\n  read FILE      read the bank into FILE\n",
             "\n  job create FILE --image IMAGE [OPTIONS]\n"
             "                 make the production job FILE (*.zjob): IMAGE, its SHA-256 and the\n",
             "\n  --bank B       1M, 512K-1 (Block 1-2), 512K-2 (Block 3-4), 256K-1 .. 256K-4;\n"
             "                 default: what the board's switches select, as the window does\n",
             "\n  --port P       0x378 or 0x278: use only this port (one process per board)\n",
             "\n  --max-diffs N  verify, blank: list at most N addresses (default 16)\n",
             "\n  --serial-last N\n                 write: the last number this station may give; the run stops\n",
             "\n  --help         print this text and exit\n\nExit status:\n",
         })
        EXPECT_TRUE(help.contains(QLatin1String(entry))) << entry;
    EXPECT_TRUE(help.contains(QLatin1String("for every board\n  --trace FILE")));
    // An entry of its own would show the head followed by two spaces; in job create's line a
    // single space follows IMAGE.
    EXPECT_FALSE(help.contains(QLatin1String("--image IMAGE  "))) << "--image belongs to job create's line";
    EXPECT_TRUE(help.contains(QLatin1String("folder)\n\nOptions:\n  --bank B")));
}

// Each command takes exactly the options it declares: every other option is refused
// and the refusal names only commands that do take it.
TEST(Options, EveryCommandTakesWhatItDeclaresAndNothingElse)
{
    // A value each option accepts; one that takes a value and is missing here fails below.
    const std::map<QString, QString> sample = {
        {"--bank", "1M"}, {"--port", "0x378"}, {"--wait", "1"}, {"--format", "bin"}, {"--max-diffs", "1"},
        {"--serial-at", "0x10"}, {"--serial-format", "u32le"}, {"--serial", "1"}, {"--serial-last", "2"},
    };
    // Gives the expected answer from the declarations: the command's own option sets, then those
    // of the command it keeps, if there is one. The walk goes one step only; what a kept command
    // keeps in turn is not followed.
    const auto declares = [](const CommandEntry &c, const QString &name) {
        for (const CommandEntry *e = &c; e; e = e == &c ? c.keeps : nullptr)
            for (const OptionSet &set : e->options)
                for (const OptionEntry &o : set)
                    if (name == QLatin1String(o.name))
                        return true;
        return false;
    };
    for (const CommandEntry *c : commandEntries())
        for (const OptionSet &set : allOptionSets())
            for (const OptionEntry &option : set) {
                const QString name = QLatin1String(option.name);
                // These two end in the kinds Help and Version, so they are neither taken nor
                // refused as a command's option.
                if (name == QLatin1String("--help") || name == QLatin1String("--version"))
                    continue;
                // Builds the shortest complete line for the command, so that a refusal can only be
                // about the option added last. For job create with --bank that is: job create
                // f.bin --image f.bin --bank 1M.
                QStringList args{QLatin1String(c->word)};
                if (c->subword)
                    args << QLatin1String(c->subword);
                if (c->takesFile)
                    args << QStringLiteral("f.bin");
                // Left out when --image is itself the option tried, which would otherwise be given
                // twice.
                if (c->keeps && name != QLatin1String("--image"))
                    args << QStringLiteral("--image") << QStringLiteral("f.bin");
                args << name;
                // An option for a file, or one with an argument but no take, gets a file name; one
                // with take gets its sample value; a plain flag gets nothing.
                if (option.fileName || (!option.take && option.argument))
                    args << QStringLiteral("f.txt");
                else if (option.take) {
                    // A new option with take fails here until it has a sample, and at() below is
                    // never called for a missing key.
                    ASSERT_TRUE(sample.count(name)) << "no sample value for " << name.toStdString();
                    args << sample.at(name);
                }
                const Parsed p = parseArguments(args);
                const std::string what = args.join(QLatin1Char(' ')).toStdString() + ": " + p.error.toStdString();
                // Tells "wrong command for this option" from other errors. A declared option may
                // still fail for lack of a partner, as in "--serial-at needs --serial-file", and
                // that is no refusal.
                const bool refused = p.error.contains(QLatin1String(" only")) ||
                                     p.error.contains(QLatin1String("takes no board options")) ||
                                     p.error.startsWith(QLatin1String("unknown option"));
                if (declares(*c, name)) {
                    EXPECT_FALSE(refused) << what;
                } else {
                    ASSERT_EQ(p.kind, Parsed::Kind::Error) << what;
                    EXPECT_TRUE(refused) << what;
                    // Only this form of refusal lists commands. From "--max-diffs applies to
                    // write, verify and blank only" the part after "applies to" is split into
                    // words, and the command just refused must not be among them.
                    if (p.error.contains(QLatin1String(" applies to "))) {
                        EXPECT_TRUE(p.error.startsWith(name + QLatin1String(" applies to "))) << what;
                        const QString list = p.error.section(QLatin1String(" applies to "), 1);
                        EXPECT_FALSE(list.split(QRegularExpression(QStringLiteral(",? (and )?| only$")))
                                         .contains(QLatin1String(c->word)))
                            << what;
                    }
                }
            }
}

} // namespace
