// One process per port: the lock service, and the window's search that passes over a
// port another program holds and keeps the port of the board it found.
#include "TestFlasher.h"
#include "board/PortLock.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <tuple>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

QString lockPath(const QString &folder, const char *port)
{
    return folder + QStringLiteral("/zelno-port-") + QLatin1String(port) + QStringLiteral(".lock");
}

// Another holder, as far as the lock files go: a lock of this process that PortLocks
// does not own. The stale check compares the holder's program name with ours.
struct OtherHolder {
    explicit OtherHolder(const QString &path) : lock(path)
    {
        QCoreApplication::setApplicationName(QStringLiteral("zelno_core_tests"));
        lock.setStaleLockTime(0);
        held = lock.tryLock(0);
    }
    QLockFile lock;
    bool held = false;
};

TEST(PortLock, ClaimReleaseAndTheHolderNamed)
{
    QTemporaryDir dir;
    OtherHolder other(lockPath(dir.path(), "278"));
    ASSERT_TRUE(other.held);

    board::PortLocks locks(dir.path());
    EXPECT_TRUE(locks.claim(0x378));
    EXPECT_TRUE(locks.claim(0x378)) << "a port held already is ours";
    EXPECT_TRUE(locks.holds(0x378));
    EXPECT_FALSE(locks.claim(0x278));
    const auto holder = locks.holderOf(0x278);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(board::portInUseText(0x278, *holder),
              QStringLiteral("port 0x278 is in use by zelno_core_tests (process %1)").arg(holder->pid));

    // Held against a second PortLocks (another process's view) until released.
    board::PortLocks second(dir.path());
    EXPECT_FALSE(second.claim(0x378));
    locks.release(0x378);
    EXPECT_TRUE(second.claim(0x378));
    other.lock.unlock();
    EXPECT_TRUE(locks.claim(0x278));
    EXPECT_FALSE(locks.holderOf(0x278)) << "a claim that worked forgets the old holder";
}

// Without a folder nothing is locked; a folder that cannot hold a lock file is said once
// and the port is used as without locks.
TEST(PortLock, NoFolderOrAnUnusableOne)
{
    board::PortLocks none;
    EXPECT_TRUE(none.claim(0x378));
    EXPECT_FALSE(none.holds(0x378));

    board::PortLocks broken(QStringLiteral("/nonexistent/zelno-locks"));
    QStringList said;
    broken.cannotLock = [&](int32_t port, const QString &why) { said << QString::number(port, 16) + QLatin1Char(' ') + why; };
    EXPECT_TRUE(broken.claim(0x378));
    EXPECT_TRUE(broken.claim(0x378));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first(), QStringLiteral("378 cannot create ") +
                                QDir::toNativeSeparators(QStringLiteral("/nonexistent/zelno-locks/zelno-port-378.lock")));
}

// A file left by a holder that is gone (a crash, or a program that locked with QLockFile)
// holds no lock: it is taken, and the next taker hears who has it now. A holder that ends
// (as a process does) leaves the file for the next one, and the port free.
TEST(PortLock, AFileLeftByAGoneHolderIsTakenAndNamesTheNewHolder)
{
    QTemporaryDir dir;
    const QString path = lockPath(dir.path(), "378");
    const auto leaveGhost = [&] {
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("2147483646\nghost\nnowhere\n");
    };
    const auto expectHeldByUs = [&](const char *when) {
        SCOPED_TRACE(when);
        board::PortLocks other(dir.path());
        EXPECT_FALSE(other.claim(0x378));
        const auto holder = other.holderOf(0x378);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
        EXPECT_EQ(holder->program, QCoreApplication::applicationName());
    };
    leaveGhost();

    auto first = std::make_unique<board::PortLocks>(dir.path());
    ASSERT_TRUE(first->claim(0x378));
    expectHeldByUs("a file left behind");

    // Another holder between two passes: the next pass names this process again.
    first->release(0x378);
    leaveGhost();
    ASSERT_TRUE(first->claim(0x378));
    expectHeldByUs("taken again after another holder");

    first.reset();
    board::PortLocks second(dir.path());
    EXPECT_TRUE(second.claim(0x378));
    EXPECT_TRUE(QFileInfo::exists(path));
}

#ifndef _WIN32
// What a later write, truncation, removal or new file would change.
using Stamp = std::tuple<ino_t, off_t, time_t, long, time_t, long>;

// Puts the times back to 2001, so that any change shows however fast it follows.
Stamp backdate(const QString &path)
{
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0);
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

Stamp stampOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

size_t openFiles()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return size_t(std::distance(begin(fds), end(fds)));
}

// A waiting search takes and gives back its ports on every pass, and passes over a port
// another holds: after the first pass that writes nothing at all (lock files and folder
// unchanged) and opens no further file.
TEST(PortLock, TakingAndGivingBackAgainWritesNothing)
{
    QTemporaryDir dir;
    board::PortLocks search(dir.path());
    board::PortLocks other(dir.path());   // another open file of the same locks
    ASSERT_TRUE(other.claim(0x278));
    const auto pass = [&] {
        EXPECT_TRUE(search.claim(0x378));
        EXPECT_FALSE(search.claim(0x278));
        search.release(0x378);
    };
    pass();

    const QString free = lockPath(dir.path(), "378");
    const QString held = lockPath(dir.path(), "278");
    const Stamp freeBefore = backdate(free);
    const Stamp heldBefore = backdate(held);
    const Stamp folderBefore = backdate(dir.path());
    const size_t filesBefore = openFiles();
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_EQ(stampOf(free), freeBefore);
    EXPECT_EQ(stampOf(held), heldBefore);
    EXPECT_EQ(stampOf(dir.path()), folderBefore) << "no lock file made or removed";
    EXPECT_EQ(openFiles(), filesBefore);
}
// Without a session's runtime folder the locks go into a folder of the user's own in the
// temporary folder: made when missing, and refused when it is anything another user could
// have put there or write into.
TEST(PortLock, TheOwnFolderWithoutARuntimeFolderIsMadeAndMustBeTheUsers)
{
    struct Case {
        const char *name;
        // False: it cannot be set up here.
        std::function<bool(const QByteArray &path, const QByteArray &elsewhere)> prepare;
        bool used;
    };
    const Case cases[] = {
        {"missing: made", [](const QByteArray &, const QByteArray &) { return true; }, true},
        {"there already", [](const QByteArray &p, const QByteArray &) { return ::mkdir(p.constData(), 0700) == 0; }, true},
        {"a link to a folder of ours",
         [](const QByteArray &p, const QByteArray &e) {
             return ::mkdir(e.constData(), 0700) == 0 && ::symlink(e.constData(), p.constData()) == 0;
         },
         false},
        {"others may write into it",
         [](const QByteArray &p, const QByteArray &) {
             return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), 0755) == 0;
         },
         false},
        {"a file of ours that only we may write",
         [](const QByteArray &p, const QByteArray &) {
             const int fd = ::open(p.constData(), O_WRONLY | O_CREAT, 0600);
             return fd >= 0 && ::close(fd) == 0 && ::chmod(p.constData(), 0700) == 0;
         },
         false},
        {"another user's",
         [](const QByteArray &p, const QByteArray &) {
             // Only root can give a folder away.
             return ::mkdir(p.constData(), 0700) == 0 && ::chown(p.constData(), ::getuid() + 1, ::getgid()) == 0;
         },
         false},
    };
    // Put back as found: set, or not set at all.
    const auto restore = [](const char *name) {
        const bool set = qEnvironmentVariableIsSet(name);
        const QByteArray value = qgetenv(name);
        return [=] { set ? qputenv(name, value) : qunsetenv(name); };
    };
    const auto restoreRuntime = restore("XDG_RUNTIME_DIR");
    const auto restoreTmp = restore("TMPDIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        const QString expected = QDir::tempPath() + QStringLiteral("/zelno-") + QString::number(::getuid());
        const bool prepared =
            c.prepare(QFile::encodeName(expected), QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))));
        const QString folder = prepared ? board::PortLocks::defaultFolder() : QString();
        restoreRuntime();
        restoreTmp();
        if (!prepared) {
            std::cout << "left out here: " << c.name << '\n';
            continue;
        }
        if (!c.used) {
            EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
            continue;
        }
        EXPECT_EQ(folder, expected);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        board::PortLocks locks(folder);
        EXPECT_TRUE(locks.claim(0x378));
        EXPECT_TRUE(locks.holds(0x378));
    }
}

// A holder's record read while it is being written, or cut short, names nobody rather
// than a process number that may be another's.
TEST(PortLock, ACutShortHolderRecordNamesNobody)
{
    struct Case {
        const char *record;
        qint64 pid;
        const char *program;
    };
    const Case cases[] = {
        {"4711\nzelno\nhost\n", 4711, "zelno"},
        {"4711\nzelno", 0, ""},
        {"4711\n", 0, ""},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(lockPath(dir.path(), "378"));
        // Another process's lock: an open file of its own, locked, holding the record.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.record, std::strlen(c.record)), ssize_t(std::strlen(c.record)));
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        board::PortLocks locks(dir.path());
        EXPECT_FALSE(locks.claim(0x378));
        const auto holder = locks.holderOf(0x378);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->pid, c.pid);
        EXPECT_EQ(holder->program, QLatin1String(c.program));
        ::close(fd);
    }
}
#endif

// A new folder is a new set of locks: who held a port in the old one is not said of it.
TEST(PortLock, ANewFolderForgetsTheHoldersOfTheOldOne)
{
    QTemporaryDir first;
    QTemporaryDir second;
    OtherHolder other(lockPath(first.path(), "378"));
    ASSERT_TRUE(other.held);
    board::PortLocks locks(first.path());
    EXPECT_FALSE(locks.claim(0x378));
    ASSERT_TRUE(locks.holderOf(0x378));
    locks.setFolder(second.path());
    EXPECT_FALSE(locks.holderOf(0x378));
    EXPECT_TRUE(locks.claim(0x378));
}

// The window: a port another program holds is passed over as if no board answered there
// (not a single call on it); once it is free the board is found there and its port kept.
TEST(PortLock, WindowSearchPassesOverAHeldPortAndKeepsTheBoardsPort)
{
    Rig r;
    r.initTables();
    r.f->portLocks.setFolder(r.folder.path());
    auto other = std::make_unique<OtherHolder>(lockPath(r.folder.path(), "378"));
    ASSERT_TRUE(other->held);
    r.board.setTracing(true);
    size_t callsWhileHeld = 0;
    int passes = 0;
    r.ui.onYield = [&] {
        // A few waiting passes, then the other program ends.
        if (other && r.clock.t > 1006.0) {
            callsWhileHeld = r.board.trace().size();
            passes = int(r.clock.t - 1000.0);
            other.reset();
        }
    };
    EXPECT_TRUE(r.f->CheckConnection());
    EXPECT_GT(passes, 4);
    const std::vector<Call> trace = r.board.trace();
    for (size_t i = 0; i < callsWhileHeld; ++i)
        EXPECT_NE(trace[i].port, 0x378) << "call " << i << " went to the held port";
    EXPECT_GT(callsWhileHeld, 0u) << "0x278 was searched meanwhile";
    EXPECT_EQ(r.f->io.lptBase, 0x378);
    EXPECT_TRUE(r.f->portLocks.holds(0x378));
    EXPECT_FALSE(r.f->portLocks.holds(0x278)) << "a port without a board is not kept";
    OtherHolder late(lockPath(r.folder.path(), "378"));
    EXPECT_FALSE(late.held) << "the window keeps the port of its board";

    // The watchdog's searches keep it.
    EXPECT_TRUE(r.f->CheckConnection());
    EXPECT_TRUE(r.f->portLocks.holds(0x378));
}

} // namespace
