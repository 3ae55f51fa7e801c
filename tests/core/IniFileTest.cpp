// The INI reader and writer: syntax, sticky file name and buffer size, the 8-bit code
// page, unreadable files, and the writer keeping the rest of the file as it was.
#include "flashtable/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::flashtable;

namespace {

// Runs IniFile against real files in a temporary folder: a test writes bytes, calls GetOption or
// SetOption, and compares the text returned, the readFailed and writeFailed flags, or the bytes
// left on disk. IniDir owns the folder, which goes away with it, so a path it returned is good
// only while it lives. IniFile carries its file name and buffer size from call to call, so the
// order of calls matters wherever a test keeps one object. The table tests build a fresh IniDir
// and IniFile for each row, which keeps rows independent.
struct IniDir {
    QTemporaryDir dir;
    // Opening for writing truncates, so a second call with the same name replaces the content;
    // ChangedFileIsReadAgain depends on that. The bytes reach the disk when f is destroyed on
    // return.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Opened without text mode, so CR LF pairs come back unchanged and the writer's line ends can
    // be compared byte for byte.
    QByteArray read(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

struct SyntaxCase {
    const char *what;
    QByteArray file;
    const char *section;
    const char *key;
    QString expected;   // "<default>" when the default must come back
};

} // namespace

TEST(IniFile, ReadsThePrivateProfileSyntax)
{
    // No file in the table contains this text, so getting it back proves that the key was not
    // found, as opposed to found with an empty value.
    const QString def = QStringLiteral("<default>");
    // Several rows pin down which line wins. Only the first [S] is searched, so K under a later
    // [s] gives the default even though the first section lacks it. A bare "K" line is skipped and
    // the K=1 after it is found, while "[S" without its bracket still opens section S.
    const SyntaxCase cases[] = {
        {"plain", "[S]\r\nK=v\r\n", "S", "K", QStringLiteral("v")},
        {"names ignore letter case", "[Zelno Vostrel]\r\nActive=1\r\n", "zelno VOSTREL", "aCTIVE", QStringLiteral("1")},
        {"blanks around names and values", "  [ S ]  \r\n\t K \t=  a b  \r\n", "S", "K", QStringLiteral("a b")},
        {"semicolon comment", "[S]\r\n;K=no\r\nK=yes\r\n", "S", "K", QStringLiteral("yes")},
        {"hash comment", "[S]\r\n# K=no\r\n", "S", "K", def},
        {"first of repeated keys", "[S]\r\nK=first\r\nk=second\r\n", "S", "K", QStringLiteral("first")},
        {"first of repeated sections", "[S]\r\nA=1\r\n[T]\r\n[s]\r\nA=2\r\nK=only later\r\n", "S", "A", QStringLiteral("1")},
        {"keys of a repeated section are not seen", "[S]\r\nA=1\r\n[s]\r\nK=only later\r\n", "S", "K", def},
        {"key of another section", "[S]\r\nK=1\r\n[T]\r\n", "T", "K", def},
        {"key before every section", "K=1\r\n[S]\r\n", "S", "K", def},
        {"missing section", "[S]\r\nK=1\r\n", "X", "K", def},
        {"missing key", "[S]\r\nK=1\r\n", "S", "X", def},
        {"present but empty value", "[S]\r\nK=\r\n", "S", "K", QString()},
        {"equals sign inside the value", "[S]\r\nK=a=b\r\n", "S", "K", QStringLiteral("a=b")},
        {"quotes removed", "[S]\r\nK=\" padded \"\r\n", "S", "K", QStringLiteral(" padded ")},
        {"unmatched quote kept", "[S]\r\nK=\"open\r\n", "S", "K", QStringLiteral("\"open")},
        {"LF line ends", "[S]\nA=1\nK=2\n", "S", "K", QStringLiteral("2")},
        {"CR line ends", "[S]\rA=1\rK=2\r", "S", "K", QStringLiteral("2")},
        {"no final line break", "[S]\r\nK=last", "S", "K", QStringLiteral("last")},
        {"byte order mark", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", QStringLiteral("1")},
        {"line without equals sign", "[S]\r\nK\r\nK=1\r\n", "S", "K", QStringLiteral("1")},
        {"unclosed section line", "[S\r\nK=1\r\n", "S", "K", QStringLiteral("1")},
        {"empty file", "", "S", "K", def},
    };
    for (const SyntaxCase &c : cases) {
        IniDir d;
        IniFile ini;
        const QString path = d.write(QStringLiteral("t.ini"), c.file);
        // Size 0 on a fresh IniFile leaves the starting buffer size in force. A null and an empty
        // QString compare equal, so the empty-value row accepts either.
        EXPECT_EQ(ini.GetOption(QLatin1String(c.section), QLatin1String(c.key), def, 0, path), c.expected) << c.what;
        EXPECT_FALSE(ini.readFailed()) << c.what;
    }
}

TEST(IniFile, BufferSizeCutsAndSticks)
{
    IniDir d;
    // 1100 characters are more than the starting size can return, so the first read has to show
    // the cut.
    const QString path = d.write(QStringLiteral("t.ini"), "[S]\r\nK=" + QByteArray(1100, 'x') + "\r\nL=abcdef\r\n");
    IniFile ini;
    EXPECT_EQ(ini.BufferSize, 1024);
    // One place of the size is not available for text: 1024 gives 1023 characters, and below 4
    // gives "abc" and 1 gives nothing.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString(), 0, path), QString(1023, QLatin1Char('x')));

    // No path from here on: the file named in the first call is still the one read.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("L"), QString(), 4), QStringLiteral("abc"));
    EXPECT_EQ(ini.BufferSize, 4);
    // 0 or less keeps the size of the call before; the default is cut the same way.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("L"), QString(), 0), QStringLiteral("abc"));
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("L"), QString(), -5), QStringLiteral("abc"));
    // Leaving the size out also keeps 4, so the seven letters of the default shrink to three.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("none"), QStringLiteral("default")), QStringLiteral("def"));
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("L"), QString(), 1), QString());
}

TEST(IniFile, FileNameSticks)
{
    IniDir d;
    const QString a = d.write(QStringLiteral("a.ini"), "[S]\r\nK=from a\r\n");
    const QString b = d.write(QStringLiteral("b.ini"), "[S]\r\nK=from b\r\n");
    IniFile ini;
    // Before any file has been named there is nothing to read, and the default comes back.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-1")), QStringLiteral("-1"));
    // The result is dropped on purpose; the call is made for the file name it leaves behind.
    ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString(), 0, a);
    EXPECT_EQ(ini.FileName, a);
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("from a"));
    // Writing moves the name as well. Only X is added to b.ini, so the K read next is the one
    // already there.
    ini.SetOption(QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("1"), b);
    EXPECT_EQ(ini.FileName, b);
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("from b"));
}

TEST(IniFile, MissingAndUnreadableFiles)
{
    IniDir d;
    // One object for all the cases, so the checks also show that readFailed() speaks of the latest
    // read: it must go back to false for exact.ini after the folder has set it.
    IniFile ini;
    // Missing: the default, and not a failure.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-1"), 0,
                            d.dir.path() + QStringLiteral("/none.ini")),
              QStringLiteral("-1"));
    EXPECT_FALSE(ini.readFailed());

    // A folder in the file's place and a file over 1 MiB: the default, and a failure.
    QDir(d.dir.path()).mkdir(QStringLiteral("folder.ini"));
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-1"), 0,
                            d.dir.path() + QStringLiteral("/folder.ini")),
              QStringLiteral("-1"));
    EXPECT_TRUE(ini.readFailed());

    QByteArray big = "[S]\r\nK=1\r\n";
    // The padding fills the file to exactly kMaxFileSize, which is still accepted; the limit is
    // inclusive. The ten bytes of text plus a full kMaxFileSize of blanks then make big.ini ten
    // bytes too long.
    const QString exact = d.write(QStringLiteral("exact.ini"), big + QByteArray(IniFile::kMaxFileSize - big.size(), ' '));
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-1"), 0, exact), QStringLiteral("1"));
    EXPECT_FALSE(ini.readFailed());
    const QString over = d.write(QStringLiteral("big.ini"), big + QByteArray(IniFile::kMaxFileSize, ' '));
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-1"), 0, over), QStringLiteral("-1"));
    EXPECT_TRUE(ini.readFailed());
}

TEST(IniFile, ChangedFileIsReadAgain)
{
    IniDir d;
    const QString path = d.write(QStringLiteral("t.ini"), "[S]\r\nK=1\r\n");
    IniFile ini;
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString(), 0, path), QStringLiteral("1"));
    // The new content is one byte longer, so the file's size changes even if both writes carry the
    // same time stamp.
    d.write(QStringLiteral("t.ini"), "[S]\r\nK=22\r\n");
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("22"));
    QFile::remove(path);
    // With the file gone, the 22 read a moment ago must not be served again.
    EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("gone")), QStringLiteral("gone"));
}

TEST(IniFile, Windows1252Text)
{
    // 0x80, 0x8A and 0x9F stand for characters outside Latin-1, such as the euro sign for 0x80.
    // 0x81 has no character assigned and maps to U+0081, so it survives the way there and back.
    // From 0xA0 up, byte and code point are equal.
    const QByteArray bytes("\x80\x81\x8A\x9F\xA0\xC4\xE4\xFF", 8);
    const QString text = QString(QChar(0x20AC)) + QChar(0x0081) + QChar(0x0160) + QChar(0x0178) + QChar(0x00A0)
                         + QChar(0x00C4) + QChar(0x00E4) + QChar(0x00FF);
    EXPECT_EQ(fromCp1252(bytes), text);
    EXPECT_EQ(toCp1252(text), bytes);
    // No byte for these: one '?' each, a surrogate pair counting as one character.
    EXPECT_EQ(toCp1252(QString(QChar(0x0100)) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("a")),
              QByteArray("??a"));

    IniDir d;
    const QString path = d.write(QStringLiteral("t.ini"), "[Chips \xC4]\r\nTYPE=Vorg\xE4nger \x80\r\n");
    IniFile ini;
    // The file holds a capital \xC4 and the lookup uses the small letter, so ignoring case has to
    // work beyond ASCII, after decoding.
    EXPECT_EQ(ini.GetOption(QStringLiteral("chips ä"), QStringLiteral("type"), QString(), 0, path),
              QStringLiteral("Vorgänger €"));
}

TEST(IniFile, SetOptionKeepsTheRestOfTheFile)
{
    struct Case {
        const char *what;
        QByteArray before;   // "<none>" = no file
        const char *section, *key, *value;
        QByteArray after;
    };
    // A replaced entry is rewritten as a whole: "  k = old  " becomes "K=new", with the caller's
    // spelling and no blanks, but its LF stays. A new key goes after the last entry and before the
    // blank line that ends the section.
    const Case cases[] = {
        {"new file", "<none>", "S", "K", "v", "[S]\r\nK=v\r\n"},
        {"value replaced, other lines untouched", "; note\n[S]\nA = 1\n  k = old  \n[T]\nK=x\n", "S", "K", "new",
         "; note\n[S]\nA = 1\nK=new\n[T]\nK=x\n"},
        {"key added after the section's last entry", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "s", "K", "v",
         "[S]\r\nA=1\r\nK=v\r\n\r\n[T]\r\nB=2\r\n"},
        {"key added to a section without line break", "[S]", "S", "K", "v", "[S]\r\nK=v\r\n"},
        {"section appended", "[S]\r\nA=1", "T", "K", "v", "[S]\r\nA=1\r\n[T]\r\nK=v\r\n"},
        {"first of repeated sections", "[S]\r\nA=1\r\n[S]\r\nK=2\r\n", "S", "K", "3",
         "[S]\r\nA=1\r\nK=3\r\n[S]\r\nK=2\r\n"},
        {"line break in the value cut off", "<none>", "S", "K", "one\r\n[X]\r\nY=1", "[S]\r\nK=one\r\n"},
        {"8-bit text", "<none>", "S", "K", "\xC3\xA4\xE2\x82\xAC", "[S]\r\nK=\xE4\x80\r\n"},
    };
    for (const Case &c : cases) {
        IniDir d;
        const QString path = d.dir.path() + QStringLiteral("/t.ini");
        if (c.before != "<none>")
            d.write(QStringLiteral("t.ini"), c.before);
        IniFile ini;
        // The table's text is UTF-8, so the last row passes two characters in five bytes, and the
        // file must hold them as the two bytes E4 80.
        EXPECT_TRUE(ini.SetOption(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value), path))
            << c.what;
        EXPECT_FALSE(ini.writeFailed()) << c.what;
        EXPECT_EQ(d.read(path), c.after) << c.what;
        // What was written reads back.
        const QString expected = QString::fromUtf8(c.value).section(QLatin1Char('\r'), 0, 0);
        // The expected text stops at the first CR, so "one\r\n[X]\r\nY=1" must read back as "one".
        EXPECT_EQ(ini.GetOption(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("-1")), expected)
            << c.what;
    }

    // A write that cannot happen still reports true, as the tool's always has, and
    // leaves nothing behind; writeFailed() is what tells it.
    IniDir d;
    IniFile ini;
    const QString path = d.dir.path() + QStringLiteral("/no/such/folder/t.ini");
    EXPECT_TRUE(ini.SetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), path));
    EXPECT_TRUE(ini.writeFailed());
    EXPECT_FALSE(QFile::exists(path));
    // A file in a folder that takes no new file (the replacement is made beside it).
    const QString locked = d.dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString inside = locked + QStringLiteral("/t.ini");
    ASSERT_TRUE(ini.SetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("old"), inside));
    // Also shows that a write that succeeds clears the failure left by the one before.
    ASSERT_FALSE(ini.writeFailed());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permissions may not bind, for example for root, so a real attempt to create a file backs up
    // what isWritable() says.
    const bool enforced = !QFileInfo(locked).isWritable() && !QFile(locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    ini.SetOption(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"), inside);
    // Write permission has to return before d is destroyed, or the temporary folder could not be
    // emptied and removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (enforced) {
        EXPECT_TRUE(ini.writeFailed());
        // The failed replacement must leave the earlier file whole. No path is needed, since
        // SetOption has set the name.
        EXPECT_EQ(ini.GetOption(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("old"));
    }
}
