// The text of zelno --help.
#include "cli/Options.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "board/ZelnoIO.h"

#include <QStringList>

namespace zelno::cli {

namespace {

// %1: the board library's file name, %2: the program's folder, %3: the ports, %4: the
// commands' lines.
constexpr char kHelpText[] = R"(Usage: zelno [OPTIONS] COMMAND [FILE]
Reads, blank-checks, erases, programs and verifies the 1 MB flash chip of a Zelno
board on the PC's parallel port.

Commands:
%4
Options:
  --bank B       1M, 512K-1 (Block 1-2), 512K-2 (Block 3-4), 256K-1 .. 256K-4;
                 default: what the board's switches select, as the window does
  --port P       %3: use only this port (one process per board)
  --wait S       seconds to wait for a board (default 10; 0: look once)
  --format F     bin, hex (Intel HEX) or srec (Motorola S-record); default from the
                 extension: .hex .ihex -> hex; .s19 .s28 .s37 .srec .mot -> srec; else bin
  --full         write: erase the whole bank and program every byte, no comparison
  --no-verify    write: skip the verify pass
  --max-diffs N  verify, blank: list at most N addresses (default 16)
  --repeat       write: after each board wait for it to be unplugged and the next one
                 plugged in, and write again, until interrupted
  --serial-at A  write: put a serial number at chip address A (hex) of every board;
                 needs --serial-file
  --serial-format F
                 u32le (default), u32be, u16le, u16be, or ascii:N (N decimal digits,
                 zero-padded, N from 1 to 20)
  --serial-file FILE
                 the file holding the next serial number as decimal text (one run
                 at a time); a board that ends ok uses it up and the file is
                 rewritten before the next
  --serial N     the first number (decimal, or hex after 0x) when FILE does not exist
                 yet; FILE is then created. Not allowed when FILE exists
  --serial-over-data
                 write: let the serial number replace image bytes that are not 0xFF
                 (without it such an image is refused before anything is written)
  --log FILE     write: append one JSON line per board (time, board, port, chip_id,
                 bank, image, image_sha256, crc32, serial, ok, error, seconds)
  --serial-last N
                 write: the last number this station may give; the run stops
                 with 2 before a board would get a later one
  --job FILE     write: the settings of the job FILE (its image too, no FILE then);
                 refused with 2 before any board call when the image's SHA-256
                 differs from the job's, or an option given here is set by the job
  --compat       compatibility mode 1 in every board call (as the window's "enable
                 compatibility mode"), for boards that need it; --repeat keeps it
                 for every board
  --trace FILE   write every board library call into FILE (as ZELNO_TRACE=FILE does);
                 bounded: the first 32 MiB of calls and the last 65536 calls
  --json         print one JSON object with the result on stdout
  --quiet        print nothing but errors
  --version      print the version and exit
  --help         print this text and exit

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
Addresses are chip addresses (0x00000..0xFFFFF) in files, messages and JSON. JSON gives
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

// "  word USAGE" and the help beside it from column 17; below it when the two do not fit.
QString commandLines()
{
    constexpr qsizetype kHelpColumn = 17;
    const QString indent(kHelpColumn, QLatin1Char(' '));
    QString out;
    for (const CommandSpec *c : commandSpecs()) {
        QString head = QStringLiteral("  ") + QLatin1String(c->word);
        if (*c->usage)
            head += QLatin1Char(' ') + QLatin1String(c->usage);
        const QStringList help = QString::fromUtf8(c->help).split(QLatin1Char('\n'));
        if (head.size() + 1 < kHelpColumn)
            out += head.leftJustified(kHelpColumn) + help.first() + QLatin1Char('\n');
        else
            out += head + QLatin1Char('\n') + indent + help.first() + QLatin1Char('\n');
        for (qsizetype i = 1; i < help.size(); ++i)
            out += indent + help.at(i) + QLatin1Char('\n');
    }
    return out;
}

} // namespace

QString helpText(const QString &programFolder)
{
    QStringList ports;
    for (const int32_t p : board::kPorts)
        ports << hexPort(p);
    return QString::fromUtf8(kHelpText)
        .arg(board::ZelnoIO::libraryFileName(), programFolder, ports.join(QStringLiteral(" or ")), commandLines());
}

} // namespace zelno::cli
