// Runs the built zelno program against the simulated board library: a temporary folder
// for files, the chip's contents in an image file, and the board's counters.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <vector>

namespace clitest {

struct CliRun {
    int exit = -1;
    QString out;
    QString err;
    // stdout as one JSON object; empty when it is not exactly that.
    QJsonObject json() const;
};

class Rig {
public:
    Rig();

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString program;   // zelno in the build's bin folder

    QString path(const QString &name) const { return dir.filePath(name); }
    QString imagePath() const { return path(QStringLiteral("chip.bin")); }
    QString statsPath() const { return path(QStringLiteral("stats.txt")); }
    // Where zelno keeps its port locks (the session's runtime folder).
    QString lockFolder() const { return path(QStringLiteral("run")); }
    void set(const char *name, const QString &value) { env.insert(QLatin1String(name), value); }

    CliRun run(const QStringList &args, int timeoutMs = 60000) const;
    // Started, not waited for.
    void start(QProcess &p, const QStringList &args) const;

    // The chip as the board library keeps it (missing file: erased).
    std::vector<uint8_t> chip() const;
    void setChip(const std::vector<uint8_t> &bytes) const;
    // What the board counted, name -> value; empty when ShutdownZelno never came.
    std::map<QString, QString> stats() const;
    QString writeFile(const QString &name, const QByteArray &contents) const;

    // A program folder of its own: zelno and the board library copied (or zelno alone), with a
    // Zelno.ini when `ini` is not empty. `program` then runs from there.
    void ownFolder(const QByteArray &ini, bool withLibrary = true);
};

// File names on this platform: the program's and the board library's.
QString programFile(const QString &name);
QString libraryFile();

// Ctrl-C for a process that `Rig::start` started: SIGINT, or on Windows the console's break
// event to the process group that start gave it.
void interrupt(QProcess &p);
// What zelno wrote, with the CR LF line ends of Windows read as the "\n" the tests expect.
QString outputText(const QByteArray &bytes);

// Reads a running process's output until `text` shows up on the channel or `ms` pass.
bool waitForOutput(QProcess &p, QProcess::ProcessChannel channel, const QString &text, QString &seen, int ms);

// Runs zelno with `args` until `text` shows on its stdout, then interrupts it as Ctrl-C
// does. `out` gets all of its stdout; false when the text never came or zelno did not end.
bool runUntilThenInterrupt(const Rig &r, const QStringList &args, const QString &text, QString &out, int ms = 40000);

// A command line written as one string: its words.
QStringList split(const char *text);

std::vector<uint8_t> randomBytes(size_t n, unsigned seed);
QByteArray asBytes(const std::vector<uint8_t> &v);

} // namespace clitest
