// One process per parallel port: two programs driving the same port mix their bus
// cycles. A port is claimed by locking its lock file in a per-user folder (flock, on
// Windows LockFileEx) before the first call that touches it. The file stays when the port
// is given back and names the last holder (program and process id, written when another
// process had the file before), so the search passes of a waiting program, which take and
// give back a port each time, write nothing. The system drops the lock of a process that
// is gone (killed, crashed): its port is free at once.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zelno::board {

// Who holds a port.
struct PortHolder {
    QString program;   // the other program's name, e.g. "zelno" or "zelno-flasher"
    qint64 pid = 0;
};

// "port 0x378 is in use by zelno (process 4711)"
QString portInUseText(int32_t port, const PortHolder &holder);

class PortLocks {
public:
    // An empty folder locks nothing: every claim succeeds.
    explicit PortLocks(QString folder = QString());
    ~PortLocks();
    PortLocks(const PortLocks &) = delete;
    PortLocks &operator=(const PortLocks &) = delete;

    // The per-user folder for the lock files (created when missing; empty when it cannot
    // be made safely).
    static QString defaultFolder();
    // Without XDG_RUNTIME_DIR, sets it to the folder defaultFolder() gives then, so that
    // the window's platform start-up, which looks the session's runtime folder up, finds
    // one instead of warning on stderr. Nothing on Windows.
    static void provideRuntimeFolder();

    void setFolder(const QString &folder);

    // True when this process holds `port`, taking it now when it is free or its holder
    // is gone. False when another process holds it: holderOf() says who.
    bool claim(int32_t port);
    bool holds(int32_t port) const;
    void release(int32_t port);
    void releaseAll();
    // The holder seen by the last claim of `port` that failed.
    std::optional<PortHolder> holderOf(int32_t port) const;

    // A lock file that cannot be made or locked at all (folder not writable): the port is
    // used without a lock, and this hears why, once per port.
    std::function<void(int32_t port, const QString &why)> cannotLock;

private:
    class File;   // an open lock file

    QString folder_;
    // Opened once and kept open, locked or not: a search pass only locks and unlocks.
    std::map<int32_t, std::unique_ptr<File>> files_;
    std::set<int32_t> held_;
    std::map<int32_t, PortHolder> refused_;
    std::set<int32_t> unlockable_;   // said once to cannotLock, used without a lock
    QByteArray record_;              // what this process writes into a file it takes
};

} // namespace zelno::board
