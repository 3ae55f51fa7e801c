// Which word size a library file was built for, read from its header, so that a library
// the loader refuses for that reason can be explained in plain words.
#pragma once

#include <QByteArray>
#include <QString>

namespace zelno::board {

// 32 or 64 for an ELF shared object (Linux) or a PE file (Windows) of a known machine;
// 0 when the bytes are neither, or too short to tell.
int elfLibraryBits(const QByteArray &head);
int peLibraryBits(const QByteArray &head);
// The same for this platform's library format, from the start of the file at `path`.
int libraryFileBits(const QString &path);
// 32 or 64: this program.
constexpr int programBits() { return int(sizeof(void *) * 8); }

// Where a user reads how to put a board's library in place: the README's section, which on
// Windows is in the README-Windows.txt that comes with the program.
QString realBoardGuide();

// "<path> is a 32-bit library and this program is 64-bit; use a 32-bit build of the
// program (see <realBoardGuide()>)", or empty when the bits are not known or match.
QString architectureMismatch(const QString &path, int libraryBits, int ownBits = programBits());

} // namespace zelno::board
