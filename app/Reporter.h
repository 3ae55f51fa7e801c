// Every text of the log and the status lines, and the shapes they are written in. The
// texts are the tool's own, byte for byte: misspellings and German included.
#pragma once

#include "app/Controls.h"
#include "base/Text.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace zelno {
// Inline, so zelno::Reporter and zelno::app::Reporter name the same class.
inline namespace app {

namespace texts {
// Inline variables are one object for the whole program, so the source files can bind references
// to these texts instead of copying them.
inline const QString busy = QStringLiteral("Busy: please wait until the running operation has finished");
inline const QString noBank = QStringLiteral("No bank selected: choose a bank in the list first");
inline const QString noLibrary =
    QStringLiteral("Error, the Zelno board library can't be used, the board was not accessed");
inline const QString noConnection = QStringLiteral("No connection!! Try connect to Zelno ....");
// Starts with a space because it is made to follow other text on the same line.
inline const QString connectionEstablished = QStringLiteral(" connection established!");
inline const QString reading = QStringLiteral("Reading...");
inline const QString verifying = QStringLiteral("Verifying...");
inline const QString programming = QStringLiteral("Programming...");
inline const QString erasing = QStringLiteral("Erasing...");
inline const QString blankChecking = QStringLiteral("Blankcheck in progress...");
inline const QString blankOk = QStringLiteral("Blankcheck OK, Zelno Board is empty");
inline const QString notBlank = QStringLiteral("Zelno Board ist not Blank");
inline const QString verifyOk = QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data");
// The refusals for a range that isn't filled. Verify and Program hand theirs to takeFilledRange()
// before the run and again to frameBeginFilled() when it starts; Save File uses saveEmpty for the
// first check only.
inline const QString verifyEmpty = QStringLiteral("Buffer is empty, first open a file for verifying with Zelno Board data");
inline const QString programEmpty =
    QStringLiteral("Buffer is empty, first open a file to program, or read back data from Zelno Board");
inline const QString saveEmpty = QStringLiteral(
    "Buffer is empty or full filled, first open a file to program, or read back data from Zelno Board");
// Holds a line end of its own, so closing() puts two lines into the log and on the status display.
inline const QString programDone = QStringLiteral("programing finished without error. Please do now a Verify to make sure") +
                                   CRLF + QStringLiteral("the content in the Zelno Board is same as in Buffer");
// After a failed byte this goes to the status line and follows the error in the log, while logText
// keeps the error alone.
inline const QString programHint =
    QStringLiteral("please make sure that the Zelno Board is erased before you try to program !");
inline const QString eraseTimeout = QStringLiteral("Error, timeout during erase process, please try again");
inline const QString erasingStatus = QStringLiteral("Erasing ");
inline const QString bankEraseStart = QStringLiteral("Start bank erase ... ");
inline const QString unknownChip = QStringLiteral("Unbekanntes Flash Device!!");
// One text for several causes: loadFailed() shows it for a file that can't be opened, is empty or
// reads short, and for a range that goes past the buffer.
inline const QString readError = QStringLiteral("Error reading selected File");
inline const QString saveError = QStringLiteral("Error saving File");
// refuseLoad() stores this in crcText and shows it on the CRC line, replacing the sums shown there
// before.
inline const QString noCrc = QStringLiteral("Checksum calculation not possible");
inline const QString noFile = QStringLiteral("no File loaded");
inline const QString noCrcShort = QStringLiteral("no CRC");

// Takes the address on the chip, not the offset in the run; programX() adds the range's start
// before it calls.
inline QString programError(int64_t address)
{
    return QStringLiteral("programing Error, on Adresse: 0x") + hexN(address, 6);
}
// Brings its own leading space, so it can be joined directly to a word such as the one in
// erasedWithin().
inline QString doneWithin(const QString &seconds)
{
    return QStringLiteral(" Done within ") + seconds + QStringLiteral(" seconds");
}
// `what` has to fit after "during the", as the run names below do: runRead gives "stopped
// answering during the read, the result is not valid".
inline QString lostBoard(const QString &what)
{
    return QStringLiteral("Error, the Zelno Board stopped answering during the ") + what +
           QStringLiteral(", the result is not valid: please check the connection and try again");
}
// Compare with chip, from the Buffer View: lines unlike those of any other run.
inline const QString comparing = QStringLiteral("Comparing with chip...");
// Only a count of exactly 1 takes the singular: 0 gives "0 bytes differ in 0x" and 1 gives "1 byte
// differs in 0x".
inline QString compared(int64_t count, int64_t start, int64_t end)
{
    return QStringLiteral("Compare: ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" byte differs in 0x") : QStringLiteral(" bytes differ in 0x")) +
           hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6);
}
// Ends its own line, so it suits append(); line() would add an empty line after it.
inline QString unknownChipId(int32_t id)
{
    return QStringLiteral("Unbekanntes Flash Device ") + hexAll(id) + CRLF;
}

// The runs a lost board names.
inline const QString runRead = QStringLiteral("read");
inline const QString runVerify = QStringLiteral("verify");
inline const QString runBlankCheck = QStringLiteral("blank check");
inline const QString runProgramming = QStringLiteral("programming");
inline const QString runErase = QStringLiteral("erase");
inline const QString runIdentification = QStringLiteral("identification");
inline const QString runCompare = QStringLiteral("compare");
inline const QString runDebugRead = QStringLiteral("debug read");
inline const QString runDebugProgram = QStringLiteral("debug program");

// Start-up and the connection report.
inline QString foundBoard(int64_t port)
{
    // The last line is left open here, unlike in driverVersion() and hardwareRevision(), so
    // whoever logs it has to supply the line end.
    return QStringLiteral("Found Zelno Board on LPT (0x") + hexAll(port) + QStringLiteral(")") + CRLF +
           QStringLiteral("Setup LPT Port ... Done");
}
inline QString driverVersion(int32_t version)
{
    return QStringLiteral("Driver Version: V") + QString::number(version) + CRLF;
}
inline QString hardwareRevision(int32_t revision)
{
    return QStringLiteral("Hardware Revision: V") + QString::number(revision) + CRLF;
}
// Left without a line end so that flashDeviceName() can follow on the same line when a name is
// known.
inline QString flashDevice(int32_t id) { return QStringLiteral("Flash Device : 0x") + hexN(id, 4); }
inline QString flashDeviceName(const QString &name) { return QStringLiteral(" - ") + name; }
inline QString noDriver(const QString &programFolder)
{
    // The backslash after the folder is added here, so the folder should come without a trailing
    // separator. On Windows, "C:/Tools" is shown as "C:\Tools\".
    return QStringLiteral("Error, can't initialize the LPT Port Driver, please make sure that the folder") + CRLF +
           QDir::toNativeSeparators(programFolder) + QStringLiteral("\\ contains Zelno.vxd, Zelno.sys and Zelno.dll") + CRLF + CRLF;
}
// Carries its two final line ends itself, as noDriver() does, so it belongs in append(); closing()
// would add two more.
inline const QString wrongDriver = QStringLiteral("Error, wrong Zelno Driver Version") + CRLF +
                                   QStringLiteral("Please install the Zelno.dll Version 220") + CRLF + CRLF;

// The bank selection.
inline const QString bankSelectLocked =
    QStringLiteral("Bank select is only available at hardware revision V8 or higher AND known Flashtype!");
inline const QString userSelectConfig = QStringLiteral("User select Configuration");
inline const QString configFromBoard = QStringLiteral("Configuration read from Zelno");

// The runs' progress and results.
inline QString percentDone(int pct) { return QStringLiteral("%1% Done ...").arg(pct, 3, 10, QLatin1Char('0')); }
inline QString checksums(const QString &sumFile, const QString &sumBuffer)
{
    const auto line = [](const QString &sum, const QString &of) { return QStringLiteral("Checksum: 0x") + sum + of; };
    return line(sumFile, QStringLiteral("  (File)")) + CRLF + line(sumBuffer, QStringLiteral("  (Buffer)"));
}
inline QString readDone(int64_t length)
{
    return QStringLiteral("Read Done, 0x") + hexN(length, 6) + QStringLiteral(" Bytes read from Zelno Board to Buffer");
}
inline QString verifyError(int64_t address, int32_t bufferByte, int32_t boardByte)
{
    return QStringLiteral("Verify Error on Adresse 0x") + hexN(address, 6) + QStringLiteral(" Buffer data is 0x") +
           hexN(bufferByte, 2) + QStringLiteral(", Zelno board data is 0x") + hexN(boardByte, 2);
}
inline QString checkingRange(int64_t start, int64_t end)
{
    return QStringLiteral("checking range from 0x") + hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6);
}
inline QString blankError(int64_t address, int32_t data)
{
    return QStringLiteral("Blankcheck Error, on Adresse: 0x") + hexN(address, 6) + QStringLiteral(", data = 0x") +
           hexN(data, 2) + QStringLiteral(" (empty state = 0xff)");
}
inline QString erasedWithin(const QString &within) { return QStringLiteral("Erasing") + within; }

// The debug panel.
inline QString debugAddressOutside(const QString &digits)
{
    // Repeats the digits as they were passed instead of formatting a number. The limit is plain
    // text here, so a change to the accepted address range has to be made in this message too.
    return QStringLiteral("Debug: address ") + digits + QStringLiteral(" is outside the flash (0 to FFFFF)") + CRLF;
}
inline QString debugValueNotByte(const QString &digits)
{
    return QStringLiteral("Debug: value ") + digits + QStringLiteral(" is not a byte (0 to FF)") + CRLF;
}
// The trailing space leaves room for text to be joined on.
inline const QString debugProgramOk = QStringLiteral("programing OK ");

// Write to chip, from the Buffer View.
inline const QString runWrite = QStringLiteral("write");
inline QString writingChanges(const QString &bank) { return QStringLiteral("Writing changes to ") + bank + QStringLiteral("..."); }
inline const QString writeUnchanged = QStringLiteral("Write: the chip already holds the buffer, nothing written");
inline QString written(const std::vector<uint32_t> &sectors, uint64_t bytes)
{
    QString erased;
    if (sectors.empty()) {
        erased = QStringLiteral("no sector erased");
    } else {
        QStringList at;
        for (const uint32_t s : sectors)
            at << hexAddress6(s);
        erased = (sectors.size() == 1 ? QStringLiteral("1 sector erased (")
                                      : QString::number(sectors.size()) + QStringLiteral(" sectors erased (")) +
                 at.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return QStringLiteral("Write: ") + erased + QStringLiteral(", ") + QString::number(bytes) +
           (bytes == 1 ? QStringLiteral(" byte programmed") : QStringLiteral(" bytes programmed")) +
           QStringLiteral(", verify ok");
}
// Check board..., from the log's menu; the step lines and the closing line are the check's own.
inline const QString checkingBoard = QStringLiteral("Checking the board...");
inline QString writeProtected(const QString &which) { return QStringLiteral("Write refused: ") + which; }
inline QString unusableLayout(const QString &problem)
{
    return QStringLiteral("Error, the sector layout of the Flash Device can't be used: ") + problem;
}
} // namespace texts

// Writes to the log view and the three status lines of the control model.
class Reporter {
public:
    // Keeps references to both arguments and owns neither, so the controls and the string must
    // outlive the reporter.
    Reporter(Controls &ctl, QString &logText) : ctl_(ctl), logText_(logText) {}

    // The one routine for the log view and the three status lines; an empty text
    // leaves its output unchanged.
    void DoText(const QString &LogText, const QString &StatusText, const QString &FileText, const QString &CRCText);
    // The closing message of a run: logged with an empty line after it and shown on
    // the status line; also the record's logText.
    void closing(const QString &text, const QString &crc = QString());
    // A closing message that leaves the status line as it is.
    void closingLogOnly(const QString &text);
    // A line of the log (CR LF added); also the record's logText.
    void line(const QString &text);
    // Text appended to the log as it stands.
    void append(const QString &text) { DoText(text, QString(), QString(), QString()); }
    // The status line alone.
    void status(const QString &text) { DoText(QString(), text, QString(), QString()); }

private:
    Controls &ctl_;
    // The record's own string, not a copy: closing(), closingLogOnly() and line() overwrite it.
    // append(), status() and a direct DoText() leave it alone, so a caller that needs it after
    // those has to set it itself.
    QString &logText_;
};

} // namespace app
} // namespace zelno
