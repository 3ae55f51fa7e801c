// One process per parallel port: two programs driving the same port mix their bus
// cycles. A port is claimed through a lock file in a per-user folder before the first
// call that touches it; a lock whose process is gone (killed, crashed) is taken over.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QLockFile;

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

    void setFolder(const QString &folder);

    // True when this process holds `port`, taking it now when it is free or its holder
    // is gone. False when another process holds it: holderOf() says who.
    bool claim(int32_t port);
    bool holds(int32_t port) const;
    void release(int32_t port);
    void releaseAll();
    // The holder seen by the last claim of `port` that failed.
    std::optional<PortHolder> holderOf(int32_t port) const;

    // A lock file that cannot be made at all (folder not writable): the port is used
    // without a lock, and this hears why, once per port.
    std::function<void(int32_t port, const QString &why)> cannotLock;

private:
    QString folder_;
    std::map<int32_t, std::unique_ptr<QLockFile>> held_;
    std::map<int32_t, PortHolder> refused_;
    std::set<int32_t> unlockable_;   // said once to cannotLock, used without a lock
};

} // namespace zelno::board
