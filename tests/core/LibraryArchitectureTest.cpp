// The word size of a library file from its header, and the sentence for one that does not fit.
#include "board/LibraryArchitecture.h"

#include <gtest/gtest.h>

#include "Portable.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zelno;
using namespace zelno::board;

namespace {

// Builds a 64-byte header that is zero except for the identification bytes and the type, so a test
// can vary one field at a time. An order of 2 means big-endian.
QByteArray elf(char cls, char order, uint16_t type)
{
    QByteArray b(64, '\0');
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    b.replace(0, 4, QByteArray("\x7f" "ELF", 4));
    b[4] = cls;
    b[5] = order;
    b[6] = 1;
    // Type 3 is stored as 03 00 in order 1 and as 00 03 in order 2. Type 0x0300 in order 2 also
    // gives 03 00, which passes for a shared object only if the order byte is ignored.
    b[order == 2 ? 17 : 16] = char(type & 0xFF);
    b[order == 2 ? 16 : 17] = char(type >> 8);
    return b;
}

// A DOS header pointing at "PE\0\0" at `at`, followed by the machine field.
QByteArray pe(uint16_t machine, uint32_t at = 0x80, int size = 0x200)
{
    QByteArray b(size, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // The offset is stored low byte first: 0x80 becomes 80 00 00 00.
    for (int i = 0; i < 4; ++i)
        b[0x3C + i] = char(at >> (8 * i));
    // Signature and machine need six bytes. With 0x1FC the end would be 0x202, past 0x200, so only
    // the offset is written and it points at a header that is not there.
    if (at + 6 <= uint32_t(size)) {
        // The explicit length keeps the two NULs, at which a plain C string would end.
        b.replace(int(at), 4, QByteArray("PE\0\0", 4));
        b[int(at) + 4] = char(machine & 0xFF);
        b[int(at) + 5] = char(machine >> 8);
    }
    return b;
}

TEST(LibraryArchitecture, WordSizeFromTheHeader)
{
    struct Case { const char *name; QByteArray head; int elfBits; int peBits; };
    const Case cases[] = {
        {"ELF 32-bit shared object", elf(1, 1, 3), 32, 0},
        {"ELF 64-bit shared object", elf(2, 1, 3), 64, 0},
        {"ELF 32-bit big-endian shared object", elf(1, 2, 3), 32, 0},
        {"ELF type read in the file's byte order", elf(1, 2, 0x0300), 0, 0},
        {"ELF executable, not a library", elf(2, 1, 2), 0, 0},
        {"ELF of no kind", elf(1, 1, 0), 0, 0},
        {"ELF of an unknown class", elf(3, 1, 3), 0, 0},
        {"ELF cut short", elf(1, 1, 3).left(17), 0, 0},
        {"PE i386", pe(0x014C), 0, 32},
        {"PE x64", pe(0x8664), 0, 64},
        {"PE ARM64", pe(0xAA64), 0, 64},
        {"PE of an unknown machine", pe(0x0200), 0, 0},
        {"PE header beyond the bytes read", pe(0x014C, 0x1FC), 0, 0},
        {"PE offset far out", pe(0x014C, 0xFFFFFFF0u), 0, 0},
        {"DOS program without PE header", pe(0x014C, 0x40).replace(0x40, 2, "NE"), 0, 0},
        {"text", QByteArray("MZ is a text that starts like a DOS program").leftJustified(0x80, ' '), 0, 0},
        {"empty", QByteArray(), 0, 0},
    };
    // Both readers get every header, so each must also answer 0 for the other's format.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elfLibraryBits(c.head), c.elfBits);
        EXPECT_EQ(peLibraryBits(c.head), c.peBits);
    }
}

TEST(LibraryArchitecture, SentenceOnlyForTheOtherWordSize)
{
    const QString path = QStringLiteral("/opt/zelno/libZelno.so");
    const QString guide = QLatin1String(testkit::realBoardGuide());
    // The advice follows the library's word size, not the program's.
    EXPECT_EQ(architectureMismatch(path, 32, 64),
              QStringLiteral("/opt/zelno/libZelno.so is a 32-bit library and this program is 64-bit; use a 32-bit "
                             "build of the program (see ") + guide + QStringLiteral(")"));
    EXPECT_EQ(architectureMismatch(QStringLiteral("C:\\Zelno\\Zelno.dll"), 64, 32),
              QStringLiteral("C:\\Zelno\\Zelno.dll is a 64-bit library and this program is 32-bit; use a 64-bit "
                             "build of the program (see ") + guide + QStringLiteral(")"));
    EXPECT_TRUE(architectureMismatch(path, 64, 64).isEmpty());
    EXPECT_TRUE(architectureMismatch(path, 32, 32).isEmpty());
    // 0 stands for an unknown word size, which gives no sentence although it differs from 64.
    EXPECT_TRUE(architectureMismatch(path, 0, 64).isEmpty());
}

// This platform's own format, from a file; a file that is not there has no word size.
TEST(LibraryArchitecture, FromAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
#ifdef Q_OS_WIN
    f.write(pe(0x014C));
#else
    f.write(elf(1, 1, 3));
#endif
    // Closing flushes the buffered bytes before the file is read back by path.
    f.close();
    EXPECT_EQ(libraryFileBits(path), 32);
    EXPECT_EQ(libraryFileBits(dir.filePath(QStringLiteral("missing"))), 0);
}

} // namespace
