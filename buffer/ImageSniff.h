// Telling an Intel HEX or S-record file by its contents, whatever its name.
#pragma once

#include "buffer/ImageFormats.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelno::buffer {

// The first bytes of a file that a sniff looks at.
inline constexpr qint64 kSniffLength = 4096;

// Hex or Srec when `head` (the file's first bytes) is plain text (printable, tab, CR,
// LF) and its first non-blank line is one whole record of that format with a correct
// count and checksum; nothing otherwise. A binary image practically never passes both.
std::optional<ImageFormat> sniffImageFormat(const QByteArray &head);
// The same on the first kSniffLength bytes of a regular file; nothing when it cannot be read.
std::optional<ImageFormat> sniffImageFile(const QString &path);

} // namespace zelno::buffer
