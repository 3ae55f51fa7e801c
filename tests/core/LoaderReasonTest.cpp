// Why the board library could not be used: the loader's reason goes to the log, as one
// line after the unchanged start-up failure report, and to stderr.
#include "TestFlasher.h"
#include "board/LibraryArchitecture.h"

#include <gtest/gtest.h>

#include "Portable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

using namespace zelno;
using namespace zelno::test;

namespace {

QString reportF(const Rig &r)
{
    return QStringLiteral("Error, can't initialize the LPT Port Driver, please make sure that the folder\r\n") +
           QDir::toNativeSeparators(r.f->programFolder) + QStringLiteral("\\ contains Zelno.vxd, Zelno.sys and Zelno.dll\r\n\r\n");
}

const QString kLibrary = QString::fromLatin1(testkit::boardLibraryName());

QString libraryIn(const QString &folder)
{
    return QDir::toNativeSeparators(QFileInfo(folder + QLatin1Char('/') + kLibrary).absoluteFilePath());
}

// Start-up with stderr captured; returns what went to stderr.
std::string startUpCapturingStderr(Rig &r)
{
    testing::internal::CaptureStderr();
    r.startUp();
    return testing::internal::GetCapturedStderr();
}

// The log holds the report, then exactly the reason line; the status line only the report.
void expectReasonAfterReport(const Rig &r, const std::string &err, const QString &reasonStart)
{
    const QString report = reportF(r);
    ASSERT_TRUE(r.log().startsWith(report)) << r.log().toStdString();
    const QString line = r.log().mid(report.size());
    EXPECT_TRUE(line.startsWith(reasonStart)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(line.count(QStringLiteral("\r\n")), 1) << line.toStdString();
    EXPECT_EQ(r.status(), report);
    EXPECT_EQ(r.f->io.failureReason() + QStringLiteral("\r\n"), line);
    EXPECT_NE(err.find(line.chopped(2).toStdString() + "\n"), std::string::npos) << err;
}

// What the loader says of the other word size: Linux names the class; Windows' words
// differ between its versions (and Wine), so nothing is asked of them there.
#ifdef _WIN32
constexpr const char *kOtherClassName = nullptr;
#else
constexpr const char *kOtherClassName = sizeof(void *) == 8 ? "ELFCLASS32" : "ELFCLASS64";
#endif

QByteArray otherWordSizeLibrary(bool known)
{
    return QByteArray::fromStdString(testkit::otherWordSizeLibrary(known));
}

TEST(LoaderReason, LibraryThatCannotBeLoaded)
{
    // An ELF header of the other class, but no library: the loader's own error names the class.
    // A package keeps its simulated board in simulated-board/, never beside the program:
    // a missing library then says how to try it.
    const QString tryIt = QStringLiteral("; to try the program without a board, copy ") +
                          QDir::toNativeSeparators(QStringLiteral("simulated-board/") + kLibrary) +
                          QStringLiteral(" into the program's folder");
    struct Case { const char *name; QByteArray content; bool present; const char *mustMention; bool simulatedApart; };
    const Case cases[] = {
        {"missing file", {}, false, "file not found", false},
        {"missing file, simulated board apart", {}, false, "file not found", true},
        {"not a library", QByteArray("just text\n"), true, nullptr, true},
        {"wrong architecture", otherWordSizeLibrary(false), true, kOtherClassName, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        QTemporaryDir dir;
        if (c.present) {
            QFile f(dir.path() + QLatin1Char('/') + kLibrary);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        if (c.simulatedApart) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("simulated-board")));
            QFile sim(dir.path() + QStringLiteral("/simulated-board/") + kLibrary);
            ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
        }
        r.f->programFolder = dir.path();
        EXPECT_FALSE(r.f->io.load(dir.path()));
        const std::string err = startUpCapturingStderr(r);
        const QString start = QStringLiteral("Board library: cannot load ") + libraryIn(dir.path()) + QStringLiteral(": ");
        expectReasonAfterReport(r, err, start);
        // The loader's explanation follows the file name: its own words for a file that is
        // there, plain words for one that is not.
        const QString why = r.f->io.failureReason().mid(start.size());
        EXPECT_FALSE(why.trimmed().isEmpty());
        if (c.present) {
            EXPECT_TRUE(r.f->io.loadError().endsWith(why)) << r.f->io.loadError().toStdString();
        } else {
            EXPECT_EQ(why, QStringLiteral("file not found") + (c.simulatedApart ? tryIt : QString()));
            // The path once: the loader's own words for a missing file repeat it.
            EXPECT_EQ(r.f->io.failureReason().count(libraryIn(dir.path())), 1);
        }
        if (c.mustMention)
            EXPECT_TRUE(why.contains(QLatin1String(c.mustMention))) << why.toStdString();
        EXPECT_FALSE(why.startsWith(QLatin1String("Cannot load library"))) << why.toStdString();
    }
}

// A library of the other word size: one plain sentence with the way out, then the loader's reason.
TEST(LoaderReason, LibraryOfTheOtherWordSizeIsNamedPlainly)
{
    Rig r;
    QTemporaryDir dir;
    {
        QFile f(dir.path() + QLatin1Char('/') + kLibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(otherWordSizeLibrary(true));
    }
    r.f->programFolder = dir.path();
    EXPECT_FALSE(r.f->io.load(dir.path()));
    const std::string err = startUpCapturingStderr(r);
    const QString own = sizeof(void *) == 8 ? QStringLiteral("64") : QStringLiteral("32");
    const QString lib = sizeof(void *) == 8 ? QStringLiteral("32") : QStringLiteral("64");
    const QString sentence = QStringLiteral("Board library: ") + libraryIn(dir.path()) + QStringLiteral(" is a ") + lib +
                             QStringLiteral("-bit library and this program is ") + own +
                             QStringLiteral("-bit; use a ") + lib +
                             QStringLiteral("-bit build of the program (see ") +
                             QLatin1String(testkit::realBoardGuide()) + QStringLiteral("): ");
    expectReasonAfterReport(r, err, sentence);
    const QString why = r.f->io.failureReason().mid(sentence.size());
    EXPECT_FALSE(why.trimmed().isEmpty());
    if (kOtherClassName)
        EXPECT_TRUE(why.contains(QLatin1String(kOtherClassName))) << why.toStdString();
    // The loader's lead-in, which names the file again, is left out.
    EXPECT_FALSE(why.startsWith(QLatin1String("Cannot load library"))) << why.toStdString();
    EXPECT_TRUE(r.f->io.loadError().endsWith(why)) << r.f->io.loadError().toStdString();
}

// The function named is the one the start-up could not call.
TEST(LoaderReason, MissingFunctionIsNamed)
{
    struct Case { const char *function; ZelnoInstallFn ZelnoApi::*install; ZelnoVoidFn ZelnoApi::*voidFn;
                  ZelnoGetFn ZelnoApi::*getFn; };
    const Case cases[] = {
        {"InstallZelnoDriver", &ZelnoApi::InstallZelnoDriver, nullptr, nullptr},
        {"InitializeZelno", nullptr, &ZelnoApi::InitializeZelno, nullptr},
        {"GetDrvVer", nullptr, &ZelnoApi::GetDrvVer, nullptr},
        {"GetHWVer", nullptr, nullptr, &ZelnoApi::GetHWVer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        Rig r;
        ZelnoApi api = zelnosim::api();
        if (c.install)
            api.*c.install = nullptr;
        if (c.voidFn)
            api.*c.voidFn = nullptr;
        if (c.getFn)
            api.*c.getFn = nullptr;
        r.f->io.setApi(api);
        const std::string err = startUpCapturingStderr(r);
        expectReasonAfterReport(r, err, QStringLiteral("Board library: no function ") + QLatin1String(c.function));
        EXPECT_EQ(r.f->io.failureReason(), QStringLiteral("Board library: no function ") + QLatin1String(c.function));
    }
}

// A real file that loads but lacks the entry points: the reason names file and function.
TEST(LoaderReason, LoadedFileWithoutTheFunctions)
{
    // A small system library with none of the board functions (nor in its dependencies),
    // of this program's word size: a 64-bit host may hold both.
    QString donor;
#ifdef _WIN32
    // A runtime DLL beside this test program, of its word size.
    const QString runtime = QString::fromStdU16String(
        (testkit::selfPath().parent_path() / "libwinpthread-1.dll").u16string());
    if (QFileInfo::exists(runtime))
        donor = runtime;
#endif
    for (const char *p : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2",
                          "/lib/i386-linux-gnu/libdl.so.2", "/usr/lib/i386-linux-gnu/libdl.so.2",
                          "/lib64/libdl.so.2", "/usr/lib64/libdl.so.2", "/usr/lib/libdl.so.2", "/lib/libdl.so.2"})
        if (QFileInfo::exists(QLatin1String(p)) && board::libraryFileBits(QLatin1String(p)) == board::programBits()) {
            donor = QLatin1String(p);
            break;
        }
    if (donor.isEmpty())
        GTEST_SKIP() << "no small system library to stand in for a foreign library";
    Rig r;
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(donor, dir.path() + QLatin1Char('/') + kLibrary));
    r.f->programFolder = dir.path();
    ASSERT_TRUE(r.f->io.load(dir.path())) << r.f->io.loadError().toStdString();
    EXPECT_TRUE(r.f->io.failureReason().isEmpty());
    const std::string err = startUpCapturingStderr(r);
    const QString want = QStringLiteral("Board library: ") + libraryIn(dir.path()) +
                         QStringLiteral(" has no function InstallZelnoDriver");
    expectReasonAfterReport(r, err, want);
    EXPECT_EQ(r.f->io.failureReason(), want);
}

// No reason, no extra line: a driver that never starts is not a loading problem.
TEST(LoaderReason, NoLineWhenEveryFunctionIsThere)
{
    zelnosim::Settings s;
    s.initFailures = 100;
    Rig r(s);
    const std::string err = startUpCapturingStderr(r);
    EXPECT_EQ(r.log(), reportF(r));
    EXPECT_TRUE(r.f->io.failureReason().isEmpty());
    EXPECT_EQ(err.find("Board library"), std::string::npos) << err;
}

} // namespace
