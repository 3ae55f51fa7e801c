// The open lock file behind PortLocks: its portable part is in PortLock.cpp, the system
// calls in PortLockPosix.cpp and PortLockWindows.cpp (one of them is built).
#pragma once

#include "board/PortLock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace zelno::board {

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

} // namespace zelno::board
