// Every text of the log and the status lines, and the shapes they are written in. The
// texts are the tool's own, byte for byte: misspellings and German included.
#pragma once

#include "app/Controls.h"
#include "base/Text.h"

#include <QString>

#include <cstdint>

namespace zelno {
inline namespace app {

namespace texts {
inline const QString busy = QStringLiteral("Busy: please wait until the running operation has finished");
inline const QString noBank = QStringLiteral("No bank selected: choose a bank in the list first");
inline const QString noLibrary =
    QStringLiteral("Error, the Zelno board library can't be used, the board was not accessed");
inline const QString noConnection = QStringLiteral("No connection!! Try connect to Zelno ....");
inline const QString connectionEstablished = QStringLiteral(" connection established!");
inline const QString reading = QStringLiteral("Reading...");
inline const QString verifying = QStringLiteral("Verifying...");
inline const QString programming = QStringLiteral("Programming...");
inline const QString erasing = QStringLiteral("Erasing...");
inline const QString blankChecking = QStringLiteral("Blankcheck in progress...");
inline const QString blankOk = QStringLiteral("Blankcheck OK, Zelno Board is empty");
inline const QString notBlank = QStringLiteral("Zelno Board ist not Blank");
inline const QString verifyOk = QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data");
inline const QString verifyEmpty = QStringLiteral("Buffer is empty, first open a file for verifying with Zelno Board data");
inline const QString programEmpty =
    QStringLiteral("Buffer is empty, first open a file to program, or read back data from Zelno Board");
inline const QString saveEmpty = QStringLiteral(
    "Buffer is empty or full filled, first open a file to program, or read back data from Zelno Board");
inline const QString programDone = QStringLiteral("programing finished without error. Please do now a Verify to make sure") +
                                   CRLF + QStringLiteral("the content in the Zelno Board is same as in Buffer");
inline const QString programHint =
    QStringLiteral("please make sure that the Zelno Board is erased before you try to program !");
inline const QString eraseTimeout = QStringLiteral("Error, timeout during erase process, please try again");
inline const QString erasingStatus = QStringLiteral("Erasing ");
inline const QString bankEraseStart = QStringLiteral("Start bank erase ... ");
inline const QString unknownChip = QStringLiteral("Unbekanntes Flash Device!!");
inline const QString readError = QStringLiteral("Error reading selected File");
inline const QString saveError = QStringLiteral("Error saving File");
inline const QString noCrc = QStringLiteral("Checksum calculation not possible");
inline const QString noFile = QStringLiteral("no File loaded");
inline const QString noCrcShort = QStringLiteral("no CRC");

inline QString programError(int64_t address)
{
    return QStringLiteral("programing Error, on Adresse: 0x") + hexN(address, 6);
}
inline QString doneWithin(const QString &seconds)
{
    return QStringLiteral(" Done within ") + seconds + QStringLiteral(" seconds");
}
inline QString lostBoard(const QString &what)
{
    return QStringLiteral("Error, the Zelno Board stopped answering during the ") + what +
           QStringLiteral(", the result is not valid: please check the connection and try again");
}
// Compare with chip, from the Buffer View: lines unlike those of any other run.
inline const QString comparing = QStringLiteral("Comparing with chip...");
inline QString compared(int64_t count, int64_t start, int64_t end)
{
    return QStringLiteral("Compare: ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" byte differs in 0x") : QStringLiteral(" bytes differ in 0x")) +
           hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6);
}
inline QString unknownChipId(int32_t id)
{
    return QStringLiteral("Unbekanntes Flash Device ") + hexAll(id) + CRLF;
}
} // namespace texts

// Writes to the log view and the three status lines of the control model.
class Reporter {
public:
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
    QString &logText_;
};

} // namespace app
} // namespace zelno
