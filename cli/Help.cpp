// The text of zelno --help.
#include "cli/Options.h"

#include "banks/Banks.h"
#include "base/Text.h"
#include "board/ZelnoIO.h"

#include <QStringList>

namespace zelno::cli {

namespace {

// %1: the board library's file name, %2: the program's folder, %3: the options' lines,
// %4: the commands' lines, %5: the chip's size, %6: its addresses.
constexpr char kHelpText[] = R"(Usage: zelno [OPTIONS] COMMAND [FILE]
Reads, blank-checks, erases, programs and verifies the %5 flash chip of a Zelno
board on the PC's parallel port.

Commands:
%4
Options:
%3
Exit status:
  0  success
  1  verify found differences, or blank found data
  2  usage error or bad file: nothing was sent to the chip
  3  no board answered within --wait
  4  board library or driver not available
  5  chip unknown where its layout is needed, program failure, erase time-out,
     a protected sector in the way, the board lost during the run, or a wrong
     step of check
  6  the port is in use by another process
  130 interrupted  (Ctrl-C or SIGTERM; also the end of --repeat)

Smart write: sectors that already hold the image are left alone; a sector that only
needs bits cleared is programmed where it differs; any other sector is erased and
programmed. Bytes of a sector that lie outside the bank are kept. The verify pass of a
write that finds differences exits with 1; a --full write whose bank is not blank after
the erase exits with 5.
Addresses are chip addresses (%6) in files, messages and JSON. JSON gives
addresses, IDs, ports and byte values as hex strings ("0x40000", "0x015B", "0x378",
"0xFF"), counts and lengths as numbers, and null where a field does not apply.
--repeat (not with --json or --wait) waits for boards without a limit, prints
"board N: ok" (with " serial V" when numbering) or the failure for each, and on
Ctrl-C the line "N boards: X ok, Y failed"; it exits with 130. A serial number
replaces the image's bytes at its address; a failed board's number goes to the next
board; a number that does not fit the format stops the run with 2.
A job (job create, write --job) is a text file of "key = value" lines, the keys being
the long options of write without their dashes, plus image, image-sha256 and
serial-last; "#" starts a comment, relative paths count from the job's folder:
  image = firmware.hex
  image-sha256 = 3f1c...(64 hex digits)
  bank = 512K-1
  serial-at = 0x7FFF0
  serial-file = next-serial.txt
  serial = 1000
  serial-last = 1999
  log = boards.jsonl
An unknown key, a bad value or a key given twice is refused with 2 and its line number.
A write or erase that is interrupted or fails after its first erase or program cycle
says that the bank is partly written and must be written again (JSON "bank_state":
"unchanged", "partly written" or "written").
Every run holds a lock on its port, so two programs never drive one port at once;
a lock left by a killed process is taken over.
Ctrl-C (or SIGTERM) lets the current byte or sector finish, leaves unlock bypass,
switches flash access off and shuts the driver down; a second Ctrl-C ends at once.
The board library (%1) and Zelno.ini are looked up in the program's own folder:
%2
)";

// Each entry becomes a head of two blanks, the word and its usage, which helpEntry sets beside the
// help. The text ends with a newline, and the one after %4 in the template then makes the empty
// line before "Options:".
QString commandLines()
{
    QString out;
    for (const CommandEntry *c : commandEntries()) {
        QString head = QStringLiteral("  ") + QLatin1String(c->word);
        // Tests the first character, so a command without a usage must give "" and not a null
        // pointer.
        if (*c->usage)
            head += QLatin1Char(' ') + QLatin1String(c->usage);
        out += helpEntry(head, QString::fromUtf8(c->help));
    }
    return out;
}

} // namespace

// Puts the first help line beside the head when there is room, else on a line of its own below it;
// every further line is indented to the same column.
QString helpEntry(const QString &head, const QString &help)
{
    // A head may have at most 15 characters to share its line, which leaves two blanks or more
    // before column 17. "  blank" has 7 and is padded by 10; the long head of job gets its own
    // line.
    constexpr qsizetype kHelpColumn = 17;
    const QString indent(kHelpColumn, QLatin1Char(' '));
    // Splitting an empty help still gives one empty string, so lines.first() is valid for it too.
    const QStringList lines = help.split(QLatin1Char('\n'));
    QString out = head.size() < kHelpColumn - 1 ? head.leftJustified(kHelpColumn) + lines.first() + QLatin1Char('\n')
                                                : head + QLatin1Char('\n') + indent + lines.first() + QLatin1Char('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        out += indent + lines.at(i) + QLatin1Char('\n');
    return out;
}

QString helpText(const QString &programFolder)
{
    // All six texts go in with one call, in a single pass: a "%1" inside the folder's path or an
    // option's help is not taken for a place marker, as it would be with chained calls. The
    // arguments are matched to the markers in ascending order of number, so removing one marker
    // from the template without its argument would shift those after it. The shift by 20 turns
    // bytes into MB: 0x100000 gives 1.
    return QString::fromUtf8(kHelpText)
        .arg(board::ZelnoIO::libraryFileName(), programFolder, optionLines(), commandLines(),
             QStringLiteral("%1 MB").arg(banks::kChipSize >> 20), hexRange(0, banks::kChipSize));
}

} // namespace zelno::cli
