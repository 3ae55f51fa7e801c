// The port locks without the system calls: the holder record, taking a lock file and
// the ports this process holds.
#include "board/PortLock.h"
#include "board/PortLockFile.h"

#include "base/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QVarLengthArray>

#include <cstring>
#include <utility>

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

} // namespace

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
