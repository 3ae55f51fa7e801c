// The texts of Open File and Save File for Intel HEX and S-record files.
#pragma once

#include "base/Text.h"
#include "buffer/ImageFormats.h"

#include <QString>

#include <cstdint>

namespace zelno {
inline namespace app {
namespace texts {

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

// The question before a text file is loaded.
inline const QString loadAsTitle = QStringLiteral("Open File");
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
           QStringLiteral("     Buffer: 0x") + hexN(start, 6) + QStringLiteral(" to 0x") + hexN(end, 6);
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
