#include "board/PortLock.h"

#include "base/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QVarLengthArray>

#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelno::board {

namespace {

QString lockFileName(const QString &folder, int32_t port)
{
    return folder + QStringLiteral("/zelno-port-") + QString::number(port, 16).toUpper() + QStringLiteral(".lock");
}

// The first lines of a QLockFile's contents (process id, program, host), so that programs
// that still lock ports with QLockFile and this read each other's holder.
QByteArray holderRecord()
{
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty() && QCoreApplication::instance())
        program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

std::optional<PortHolder> holderIn(const QByteArray &record)
{
    const QList<QByteArray> lines = record.split('\n');
    bool ok = false;
    PortHolder holder;
    holder.pid = lines.value(0).toLongLong(&ok);
    if (!ok || lines.size() < 3)   // not written yet, or cut short
        return std::nullopt;
    holder.program = QString::fromUtf8(lines.at(1));
    return holder;
}

constexpr qint64 kRecordMax = 4096;

#ifndef _WIN32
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
#endif

} // namespace

// Open until the port's locks are given up for good (a new folder, the end): locking and
// unlocking it is all a search pass does. The system ties the lock to the open file, so it
// ends with the process too.
class PortLocks::File {
public:
    enum class Take { Taken, Held, CannotOpen, CannotLock };

    // Locks the port's file in `folder` without waiting, opening it (made when missing)
    // into `file` first when it is not open. Held: another open file has it locked, and
    // `record` is what its holder wrote. A failure leaves `file` closed.
    static Take take(std::unique_ptr<File> &file, const QString &folder, int32_t port, QByteArray &record);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    void unlock();
    QByteArray read() const;
    // Makes a file just taken hold `record`: written only when it names another holder,
    // and not even read again while the file is as this left it. Nothing is synced: the
    // record only names the holder.
    void name(const QByteArray &record);

private:
    enum class Lock { Taken, Held, Failed };
    // Null when it cannot be opened; `busy` when that is because another program keeps it
    // open without sharing it (QLockFile on Windows).
    static std::unique_ptr<File> open(const QString &path, bool &busy);
    Lock lock();
    // Not removed: a holder of the QLockFile kind removes the file when it lets go (and a
    // cleaner may remove old files), and a lock on a removed file keeps nobody out.
    bool linked();
    // Reads up to `size` bytes from the start; the count read, -1 on failure.
    qint64 readInto(char *data, qint64 size) const;
    // The file holds exactly `record`: read without a copy on the heap.
    bool holds(const QByteArray &record) const;
    void write(const QByteArray &record);

#ifdef _WIN32
    explicit File(HANDLE h) : h_(h) {}
    HANDLE h_;
#else
    explicit File(int fd) : fd_(fd) {}
    int fd_;
    struct stat now_ {};       // as seen by the last linked()
    struct stat namedAs_ {};   // as it was when it last held our record
    bool named_ = false;
#endif
};

PortLocks::File::Take PortLocks::File::take(std::unique_ptr<File> &file, const QString &folder, int32_t port,
                                            QByteArray &record)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!file) {
            const QString path = lockFileName(folder, port);
            bool busy = false;
            file = open(path, busy);
            if (!file) {
                if (!busy)
                    return Take::CannotOpen;
                QFile shared(path);
                if (shared.open(QIODevice::ReadOnly))
                    record = shared.read(kRecordMax);
                return Take::Held;
            }
        }
        switch (file->lock()) {
        case Lock::Held:
            record = file->read();
            return Take::Held;
        case Lock::Failed:
            file.reset();
            return Take::CannotLock;
        case Lock::Taken:
            if (file->linked())
                return Take::Taken;
            file.reset();   // its lock goes with it; the file now at the path is tried
            break;
        }
    }
    return Take::CannotLock;
}

QByteArray PortLocks::File::read() const
{
    QByteArray data(int(kRecordMax), '\0');
    const qint64 got = readInto(data.data(), data.size());
    data.truncate(got > 0 ? int(got) : 0);
    return data;
}

bool PortLocks::File::holds(const QByteArray &record) const
{
    QVarLengthArray<char, 256> data(record.size() + 1);   // one more: a longer file differs
    return readInto(data.data(), data.size()) == record.size() &&
           std::memcmp(data.constData(), record.constData(), size_t(record.size())) == 0;
}

#ifdef _WIN32

namespace {

// One byte far past any record is locked: a locked range cannot be read through other
// handles, and the holder's record must stay readable.
constexpr DWORD kLockOffsetHigh = 0x40000000;

} // namespace

std::unique_ptr<PortLocks::File> PortLocks::File::open(const QString &path, bool &busy)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // No sharing of deletion: the file cannot go while it is open here.
    const HANDLE h = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        busy = GetLastError() == ERROR_SHARING_VIOLATION;
        return nullptr;
    }
    return std::unique_ptr<File>(new File(h));
}

PortLocks::File::~File()
{
    CloseHandle(h_);
}

PortLocks::File::Lock PortLocks::File::lock()
{
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Lock::Taken;
    const DWORD why = GetLastError();
    return why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING ? Lock::Held : Lock::Failed;
}

void PortLocks::File::unlock()
{
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h_, 0, 1, 0, &at);
}

bool PortLocks::File::linked()
{
    // Open here, it shares no deletion: nobody removes it.
    return true;
}

void PortLocks::File::name(const QByteArray &record)
{
    if (!holds(record))
        write(record);
}

qint64 PortLocks::File::readInto(char *data, qint64 size) const
{
    OVERLAPPED at{};
    DWORD got = 0;
    return ReadFile(h_, data, DWORD(size), &got, &at) ? qint64(got) : -1;
}

void PortLocks::File::write(const QByteArray &record)
{
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (SetFilePointerEx(h_, start, nullptr, FILE_BEGIN) && SetEndOfFile(h_))
        WriteFile(h_, record.constData(), DWORD(record.size()), &written, nullptr);
}

#else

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

#endif

QString portInUseText(int32_t port, const PortHolder &holder)
{
    return QStringLiteral("port %1 is in use by %2 (process %3)")
        .arg(hexPort(port), holder.program.isEmpty() ? QStringLiteral("another program") : holder.program)
        .arg(holder.pid);
}

PortLocks::PortLocks(QString folder) : folder_(std::move(folder)) {}

PortLocks::~PortLocks()
{
    releaseAll();
}

QString PortLocks::defaultFolder()
{
#ifdef _WIN32
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return QDir().mkpath(folder) ? folder : QString();
#else
    // The session's runtime folder, checked here rather than by Qt, which warns on stderr
    // when there is none; without a usable one, a folder of our own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        if (const QString folder = privateFolder(runtime); !folder.isEmpty())
            return folder;
    return ownTempFolder();
#endif
}

void PortLocks::provideRuntimeFolder()
{
#ifndef _WIN32
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    if (const QString folder = ownTempFolder(); !folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
#endif
}

void PortLocks::setFolder(const QString &folder)
{
    releaseAll();
    files_.clear();
    folder_ = folder;
    // Who held a port there, and which ports could not be locked, says nothing of the new folder.
    refused_.clear();
    unlockable_.clear();
}

bool PortLocks::claim(int32_t port)
{
    if (folder_.isEmpty() || held_.count(port) || unlockable_.count(port))
        return true;
    std::unique_ptr<File> &file = files_[port];
    QByteArray record;
    const File::Take took = File::take(file, folder_, port, record);
    // A holder that has just taken the port writes its record a moment later.
    for (int retry = 0; took == File::Take::Held && file && !holderIn(record) && retry < 10; ++retry) {
        QThread::msleep(2);
        record = file->read();
    }
    switch (took) {
    case File::Take::Taken:
        // A search pass that takes the port again, after giving it back, writes nothing.
        if (record_.isEmpty())
            record_ = holderRecord();
        file->name(record_);
        held_.insert(port);
        refused_.erase(port);
        return true;
    case File::Take::Held:
        refused_[port] = holderIn(record).value_or(PortHolder{});
        return false;
    case File::Take::CannotOpen:
    case File::Take::CannotLock:
        break;
    }
    // No lock can be had there: the port is used as without locks, and that is said once.
    files_.erase(port);
    unlockable_.insert(port);
    if (cannotLock)
        cannotLock(port, (took == File::Take::CannotOpen ? QStringLiteral("cannot create %1") : QStringLiteral("cannot lock %1"))
                             .arg(QDir::toNativeSeparators(lockFileName(folder_, port))));
    return true;
}

bool PortLocks::holds(int32_t port) const
{
    return held_.count(port) != 0;
}

void PortLocks::release(int32_t port)
{
    if (held_.erase(port))
        files_.at(port)->unlock();
}

void PortLocks::releaseAll()
{
    for (const int32_t port : held_)
        files_.at(port)->unlock();
    held_.clear();
}

std::optional<PortHolder> PortLocks::holderOf(int32_t port) const
{
    const auto it = refused_.find(port);
    if (it == refused_.end())
        return std::nullopt;
    return it->second;
}

} // namespace zelno::board
