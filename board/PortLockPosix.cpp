// The lock files on POSIX systems: flock on a file in a private per-user folder.
#include "board/PortLockFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelno::board {

namespace {

// `path` made with mode 0700 when missing, and used only when it is a folder (not a link)
// of ours that nobody else may write into; empty otherwise.
QString privateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return path;
}

// A folder of our own in the shared temporary folder.
QString ownTempFolder()
{
    return privateFolder(QDir::tempPath() + QStringLiteral("/zelno-") + QString::number(::getuid()));
}

} // namespace

std::unique_ptr<PortLocks::File> PortLocks::File::open(const QString &path, bool &busy)
{
    busy = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<File>(new File(fd));
}

PortLocks::File::~File()
{
    ::close(fd_);
}

PortLocks::File::Lock PortLocks::File::lock()
{
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Failed;
}

void PortLocks::File::unlock()
{
    ::flock(fd_, LOCK_UN);
}

bool PortLocks::File::linked()
{
    return ::fstat(fd_, &now_) == 0 && now_.st_nlink > 0;
}

void PortLocks::File::name(const QByteArray &record)
{
    // Any write of another holder changes the size or the times.
    const auto same = [](const struct stat &a, const struct stat &b) {
        return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    if (named_ && same(now_, namedAs_))
        return;
    named_ = false;
    if (!holds(record)) {
        write(record);
        if (::fstat(fd_, &now_) != 0)
            return;
    }
    namedAs_ = now_;
    named_ = true;
}

qint64 PortLocks::File::readInto(char *data, qint64 size) const
{
    return qint64(::pread(fd_, data, size_t(size), 0));
}

void PortLocks::File::write(const QByteArray &record)
{
    // A record that cannot be written leaves the lock held: a refused claim then names
    // "another program".
    if (::ftruncate(fd_, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, record.constData(), size_t(record.size()), 0);
}

QString PortLocks::defaultFolder()
{
    // The session's runtime folder, checked here rather than by Qt, which warns on stderr
    // when there is none; without a usable one, a folder of our own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        if (const QString folder = privateFolder(runtime); !folder.isEmpty())
            return folder;
    return ownTempFolder();
}

void PortLocks::provideRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    if (const QString folder = ownTempFolder(); !folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

} // namespace zelno::board
