#include "board/PortLock.h"

#include "base/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelno::board {

namespace {

QString lockFileName(const QString &folder, int32_t port)
{
    return folder + QStringLiteral("/zelno-port-") + QString::number(port, 16).toUpper() + QStringLiteral(".lock");
}

#ifndef _WIN32
// A folder of our own in the shared temporary folder: made with mode 0700, and used only
// when it is ours and nobody else may write into it.
QString ownTempFolder()
{
    const QString path = QDir::tempPath() + QStringLiteral("/zelno-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return path;
}
#endif

} // namespace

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
    // Without a session's runtime folder Qt would pick one itself, with a warning on stderr.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return ownTempFolder();
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

void PortLocks::setFolder(const QString &folder)
{
    releaseAll();
    folder_ = folder;
    unlockable_.clear();
}

bool PortLocks::claim(int32_t port)
{
    if (folder_.isEmpty() || held_.count(port) || unlockable_.count(port))
        return true;
    auto lock = std::make_unique<QLockFile>(lockFileName(folder_, port));
    // Only a holder that is gone makes a lock stale, never its age: a production line
    // keeps its port for days.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        held_[port] = std::move(lock);
        refused_.erase(port);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        PortHolder holder;
        QString host;
        lock->getLockInfo(&holder.pid, &host, &holder.program);
        refused_[port] = holder;
        return false;
    }
    // No lock can be made there: the port is used as without locks, and that is said once.
    unlockable_.insert(port);
    if (cannotLock)
        cannotLock(port, QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(lockFileName(folder_, port))));
    return true;
}

bool PortLocks::holds(int32_t port) const
{
    return held_.count(port) != 0;
}

void PortLocks::release(int32_t port)
{
    const auto it = held_.find(port);
    if (it == held_.end())
        return;
    it->second->unlock();
    held_.erase(it);
}

void PortLocks::releaseAll()
{
    for (auto &[port, lock] : held_)
        lock->unlock();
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
