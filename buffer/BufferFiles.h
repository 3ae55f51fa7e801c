// The buffer's pieces that need no window: which blocks a bank entry covers, the
// byte-sum checksum, and reading and writing image files safely.
#pragma once

#include "banks/Banks.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace zelno::buffer {

// Blocks (0-based, 256 KB each) of a bank list entry 0 to 6: the banks' own.
using banks::BlockSpan;
using banks::blocksOf;

// The window's checksum: the sum of the bytes.
int32_t byteSum(std::span<const uint8_t> bytes);

// Opens `path` for reading when it is a regular file and gives its length. A FIFO, a
// device or a folder is refused before it is opened, and the open itself never waits
// (a path swapped for a FIFO in between is caught by the check on the open handle).
// `why`, when given, receives the reason of a failure.
bool openRegularFile(const QString &path, QFile &file, qint64 &length, QString *why = nullptr);
// Reads exactly `count` bytes from the start of `file` into `out`.
bool readExactly(QFile &file, qint64 count, QByteArray &out);
// Writes `length` bytes to `path` through a temporary file renamed into place, or in
// place where the folder allows no temporary file; never over a folder, FIFO or device.
bool writeFileSafely(const QString &path, const char *data, qint64 length, QString *why = nullptr);

} // namespace zelno::buffer
