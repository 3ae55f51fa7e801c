// The texts of Open File and Save File for Intel HEX and S-record files.
#pragma once

#include "base/Text.h"
#include "buffer/ImageFormats.h"

#include <QString>

#include <cstdint>

namespace zelno {
inline namespace app {
namespace texts {

// The names of Open File and Save File: the buttons' captions, their dialogs' titles.
inline const QString openFile = QStringLiteral("Open File");
inline const QString saveFile = QStringLiteral("Save File");
// The open and save dialogs' filters, in the old "label|patterns|" form.
inline const QString openFilter = QString::fromUtf8("Bin\u00e4r Datei (*.bin)|*.bin|all Files (*.*)|*.*|");
inline const QString saveFilter = QStringLiteral("Binary File (*.bin)|*.bin|all Files (*.*)|*.*|");
inline const QString binSuffix = QStringLiteral("bin");
// What the dialogs give for every way of not choosing a file.
inline const QString noFileChosen = QStringLiteral("false");

// The size boxes of Open File.
inline const QString shorterTitle = QStringLiteral("Filesize will be fixed on Banksize!!!");
inline const QString shorterText = QStringLiteral("Warning: Filesize is different than Banksize!") + CRLF;
inline const QString longerTitle = QStringLiteral("Filesize Problem !!!");
inline QString longerQuestion(const QString &path, int64_t fileLength, int64_t rangeLength)
{
    return QStringLiteral("'") + path + QStringLiteral("' with Filesize 0x") + hexN(fileLength, 6) +
           QStringLiteral(" don't fit into Buffer (Buffer max. = 0x") + hexAll(rangeLength) + QStringLiteral(")") +
           CRLF + QStringLiteral("Do you wish to load the lower 0x") + hexAll(rangeLength) +
           QStringLiteral(" bytes from file into the Buffer ?");
}
inline QString longerRefused(const QString &path, int64_t rangeLength)
{
    return QStringLiteral("File '") + path + QStringLiteral("' doesn't fit into Buffer (Buffer max. = 0x") +
           hexAll(rangeLength) + QStringLiteral(")");
}

// The size and the range a load or save report names.
inline QString fileSize(int64_t size) { return QStringLiteral("Filesize : 0x") + hexN(size, 6); }
inline QString loadedRange(int64_t start, int64_t end)
{
    return QStringLiteral("     Buffer: 0x") + hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6);
}

// The raw load's report; a longer file's has no leading line end.
inline QString rawLoaded(const QString &path, bool longer, int64_t size, int64_t start, int64_t end)
{
    const QString done = QStringLiteral("File '") + path + QStringLiteral("' loaded into Buffer") + CRLF +
                         fileSize(size) + loadedRange(start, end);
    return longer ? done : CRLF + done;
}
// Save Log in the log's menu; a failure is shown in a message box under the path and reason.
inline const QString saveLogTitle = QStringLiteral("Save Log");
inline const QString saveLogFilter = QStringLiteral("Log files (*.log *.txt)|*.log;*.txt|all Files (*.*)|*.*|");
inline const QString logSuffix = QStringLiteral("log");
inline const QString saveLogError = QStringLiteral("Error saving Log");

inline QString fileInBuffer(const QString &path) { return QStringLiteral("File in Buffer: ") + path; }

// Save File's report, `as` naming a text format, and the file line it may set.
inline QString savedAs(const QString &formatTitle) { return QStringLiteral(" as ") + formatTitle; }
inline QString saved(int64_t start, int64_t end, const QString &path, const QString &as, int64_t size)
{
    return QStringLiteral("Buffer (0x") + hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6) +
           QStringLiteral(") written to '") + path + QStringLiteral("'") + as + CRLF +
           fileSize(size) + QStringLiteral(" Bytes") + CRLF + CRLF;
}
inline QString savedFileLine(const QString &path)
{
    return QStringLiteral("File '") + path + QStringLiteral("' in Buffer") + CRLF;
}

// The dialogs' entries for the text formats, between the binary and the all-files entry.
inline const QString imageFilters =
    QStringLiteral("Intel HEX (*.hex *.ihex)|*.hex;*.ihex|"
                   "S-record (*.s19 *.s28 *.s37 *.srec *.mot)|*.s19;*.s28;*.s37;*.srec;*.mot|");

inline QString formatTitle(buffer::ImageFormat format)
{
    switch (format) {
    case buffer::ImageFormat::Hex: return QStringLiteral("Intel HEX");
    case buffer::ImageFormat::Srec: return QStringLiteral("S-record");
    case buffer::ImageFormat::Bin: break;
    }
    return QStringLiteral("raw bytes");
}

// The question before a text file is loaded, under Open File's name.
inline QString loadAsQuestion(const QString &path, buffer::ImageFormat format)
{
    return QStringLiteral("'") + path + QStringLiteral("' is an ") + formatTitle(format) +
           QStringLiteral(" file.") + CRLF +
           QStringLiteral("Load its data at the chip addresses it gives, or load the file as raw bytes "
                          "into the selected bank?");
}
inline QString loadAsYes(buffer::ImageFormat format) { return QStringLiteral("as ") + formatTitle(format); }
inline const QString loadAsNo = QStringLiteral("as raw bytes");

// The load report: the raw load's shape, naming the format and counting the data bytes.
inline QString textLoaded(const QString &path, buffer::ImageFormat format, int64_t dataBytes, int64_t start,
                          int64_t end)
{
    return CRLF + QStringLiteral("File '") + path + QStringLiteral("' loaded into Buffer as ") +
           formatTitle(format) + CRLF + QStringLiteral("Data bytes : 0x") + hexN(dataBytes, 6) +
           loadedRange(start, end);
}
inline QString textOutsideBank(const QString &path, int64_t address, int64_t start, int64_t end)
{
    return QStringLiteral("File '") + path + QStringLiteral("' doesn't fit into Buffer: address 0x") +
           hexN(address, 6) + QStringLiteral(" lies outside the selected bank 0x") + hexN(start, 6) +
           QStringLiteral(" to 0x") + hexN(end, 6);
}
inline QString textFileError(const QString &path, buffer::ImageFormat format, const QString &why)
{
    return QStringLiteral("Error in ") + formatTitle(format) + QStringLiteral(" file '") + path +
           QStringLiteral("': ") + why;
}
inline const QString noDataRecords = QStringLiteral("it holds no data records");

} // namespace texts
} // namespace app
} // namespace zelno
