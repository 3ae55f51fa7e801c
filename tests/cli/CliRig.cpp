/*
 * Runs the built zelno program as a child process against the simulated board and hands its exit
 * status, output, chip contents and counters back to the tests. A Rig holds the environment, the
 * program path and a folder of its own; start() applies them to a process, and run() adds waiting
 * and collecting. The board lives inside the child, so a test talks to it only through environment
 * variables and files: settings and chip contents go in before a run, and the image and counters
 * are read after it. Tests that must act in mid-run use start() with waitForOutput() and
 * interrupt().
 */
#include "CliRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "Portable.h"
#include "SimStats.h"

#include <filesystem>
#include <random>

#ifndef _WIN32
#include <csignal>
#endif

namespace clitest {

namespace {

// The folder of the running test program; zelno and the board library have to be built into the
// same one.
QString binFolder()
{
    return QDir::fromNativeSeparators(QString::fromStdU16String(testkit::selfPath().parent_path().u16string()));
}

} // namespace

QString programFile(const QString &name)
{
#ifdef _WIN32
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

QString libraryFile()
{
    return QString::fromLatin1(testkit::boardLibraryName());
}

// Line ends become "\n" on Windows too, so tests can split and compare output alike on both
// platforms.
QString outputText(const QByteArray &bytes)
{
    QString s = QString::fromLocal8Bit(bytes);
#ifdef _WIN32
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return s;
}

// The process must still be running: processId() is 0 otherwise, and kill() with 0 signals the
// caller's whole process group. On Windows the id also names a process group, which holds only
// because start() creates one.
void interrupt(QProcess &p)
{
#ifdef _WIN32
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, DWORD(p.processId()));
#else
    ::kill(pid_t(p.processId()), SIGINT);
#endif
}

// Output that is no JSON object gives an empty one, so a test's lookups yield undefined values and
// its expectations fail without a crash.
QJsonObject CliRun::json() const
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(out.toUtf8(), &e);
    return e.error == QJsonParseError::NoError && d.isObject() ? d.object() : QJsonObject();
}

Rig::Rig()
{
    program = binFolder() + QLatin1Char('/') + programFile(QStringLiteral("zelno"));
    env = QProcessEnvironment::systemEnvironment();
#ifdef _WIN32
    // A copy of zelno in a folder of its own still finds Qt's DLLs in the build's folder.
    env.insert(QStringLiteral("PATH"), QDir::toNativeSeparators(binFolder()) + QLatin1Char(';') +
                                           env.value(QStringLiteral("PATH")));
#endif
    // Only what a test sets reaches the simulated board.
    for (const QString &k : env.keys())
        if (k.startsWith(QLatin1String("ZELNO_SIM_")))
            env.remove(k);
    set("ZELNO_SIM_IMAGE", imagePath());
    set("ZELNO_SIM_STATS", statsPath());
    // The port locks of the test's own processes, apart from any other test's.
    QDir().mkpath(lockFolder());
    // The folder must exist by now for its mode to change; mkpath() leaves the mode to the umask,
    // while a runtime folder is meant for its owner alone.
    QFile::setPermissions(lockFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("XDG_RUNTIME_DIR", lockFolder());
    // Windows keeps the port locks in the temporary folder.
    set("TMP", lockFolder());
    set("TEMP", lockFolder());
}

// The environment is copied at this point, so a later set() affects the next process and not one
// already running.
void Rig::start(QProcess &p, const QStringList &args) const
{
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
#ifdef _WIN32
    // The console's events reach only processes of the same console: the test program
    // takes one when it has none (run from CTest it has none), which zelno then shares.
    static const bool console = GetConsoleWindow() != nullptr || AllocConsole();
    (void)console;
    // A group of its own, so that interrupt() can send it the console's break event alone.
    p.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *a) { a->flags |= CREATE_NEW_PROCESS_GROUP; });
#endif
    p.start(program, args);
}

CliRun Rig::run(const QStringList &args, int timeoutMs) const
{
    QProcess p;
    start(p, args);
    CliRun r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "zelno did not end within " << timeoutMs << " ms: " << args.join(' ').toStdString();
    }
    // A crashed or killed process gives -1, which keeps it apart from the statuses that zelno
    // returns itself.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = outputText(p.readAllStandardOutput());
    r.err = outputText(p.readAllStandardError());
    return r;
}

// Without an image file the chip counts as erased: 0x100000 bytes (1 MiB) of 0xFF.
std::vector<uint8_t> Rig::chip() const
{
    QFile f(imagePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::vector<uint8_t>(0x100000, 0xFF);
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Takes effect at the next start, and only while imagePath() names this same file.
void Rig::setChip(const std::vector<uint8_t> &bytes) const
{
    writeFile(QStringLiteral("chip.bin"), asBytes(bytes));
}

std::map<QString, QString> Rig::stats() const
{
    return zelno::test::readSimStats(statsPath());
}

// The file is closed when f goes out of scope on return, so the contents are written out before a
// caller passes the name on.
QString Rig::writeFile(const QString &name, const QByteArray &contents) const
{
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
    return f.fileName();
}

// Call it once per rig: QFile::copy() does not overwrite, so a second call fails its expectations.
// An empty ini leaves the file out, and later runs use the copied program.
void Rig::ownFolder(const QByteArray &ini, bool withLibrary)
{
    const QString folder = path(QStringLiteral("program"));
    QDir().mkpath(folder);
    const QString bin = binFolder();
    const QString zelno = QLatin1Char('/') + programFile(QStringLiteral("zelno"));
    const QString library = QLatin1Char('/') + libraryFile();
    EXPECT_TRUE(QFile::copy(bin + zelno, folder + zelno));
    if (withLibrary)
        EXPECT_TRUE(QFile::copy(bin + library, folder + library));
    if (!ini.isEmpty()) {
        QFile f(folder + QStringLiteral("/Zelno.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    program = folder + zelno;
}

// Text is gathered in seen, so a match split over two reads is still found, and text that seen
// already holds counts at once. A process that has ended with nothing left to read gives false
// without using up the time.
bool waitForOutput(QProcess &p, QProcess::ProcessChannel channel, const QString &text, QString &seen, int ms)
{
    QElapsedTimer t;
    t.start();
    // bytesAvailable() and readAll() below work on the current channel only.
    p.setReadChannel(channel);
    while (t.elapsed() < ms) {
        if (seen.contains(text))
            return true;
        if (p.state() != QProcess::Running && p.bytesAvailable() == 0)
            return false;
        p.waitForReadyRead(100);
        seen += outputText(p.readAll());
    }
    return seen.contains(text);
}

// True only if the text appeared and the process then ended within 10 s of the interrupt. Output
// from before and after it is gathered in out; the exit status is not passed on.
bool runUntilThenInterrupt(const Rig &r, const QStringList &args, const QString &text, QString &out, int ms)
{
    QProcess p;
    r.start(p, args);
    if (!p.waitForStarted() || !waitForOutput(p, QProcess::StandardOutput, text, out, ms))
        return false;
    interrupt(p);
    const bool ended = p.waitForFinished(10000);
    out += outputText(p.readAllStandardOutput());
    return ended;
}

QStringList split(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The C++ standard fixes the mt19937 sequence, so a seed gives the same bytes on every platform;
// each byte is the low end of one draw.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = uint8_t(gen());
    return v;
}

// Copies the bytes, so the result may outlive v.
QByteArray asBytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

} // namespace clitest
