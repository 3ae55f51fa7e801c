#include "board/LibraryArchitecture.h"

#include <QFile>

#include <cstdint>

namespace zelno::board {

namespace {

uint32_t littleEndian(const QByteArray &b, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b.at(at + i));
    return v;
}

} // namespace

int elfLibraryBits(const QByteArray &head)
{
    // e_ident, then e_type at 16 (2 bytes, in the file's byte order): 3 = shared object.
    if (head.size() < 18 || !head.startsWith("\x7f" "ELF"))
        return 0;
    const char cls = head.at(4);
    const char order = head.at(5);
    if ((cls != 1 && cls != 2) || (order != 1 && order != 2))
        return 0;
    const uint32_t type = order == 1 ? littleEndian(head, 16, 2)
                                     : uint32_t(uint8_t(head.at(16))) << 8 | uint8_t(head.at(17));
    if (type != 3)
        return 0;
    return cls == 1 ? 32 : 64;
}

int peLibraryBits(const QByteArray &head)
{
    // The DOS header's e_lfanew at 0x3C points at "PE\0\0", then the machine field.
    if (head.size() < 0x40 || !head.startsWith("MZ"))
        return 0;
    const uint32_t pe = littleEndian(head, 0x3C, 4);
    if (pe > uint32_t(head.size()) - 6 || head.mid(int(pe), 4) != QByteArray("PE\0\0", 4))
        return 0;
    switch (littleEndian(head, int(pe) + 4, 2)) {
    case 0x014C:   // i386
    case 0x01C4:   // ARM Thumb-2
        return 32;
    case 0x8664:   // x64
    case 0xAA64:   // ARM64
        return 64;
    default:
        return 0;
    }
}

int libraryFileBits(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The PE header follows a DOS stub, within the first kilobytes.
    const QByteArray head = f.read(4096);
#ifdef Q_OS_WIN
    return peLibraryBits(head);
#else
    return elfLibraryBits(head);
#endif
}

QString realBoardGuide()
{
#ifdef Q_OS_WIN
    return QStringLiteral("README-Windows.txt, \"Using a real board\"");
#else
    return QStringLiteral("README, \"Using a real board\"");
#endif
}

QString architectureMismatch(const QString &path, int libraryBits, int ownBits)
{
    if (libraryBits == 0 || libraryBits == ownBits)
        return {};
    return QStringLiteral("%1 is a %2-bit library and this program is %3-bit; use a %2-bit build of the "
                          "program (see %4)")
        .arg(path)
        .arg(libraryBits)
        .arg(ownBits)
        .arg(realBoardGuide());
}

} // namespace zelno::board
