// The lock files on Windows: LockFileEx on a file in the user's temporary folder.
#include "board/PortLockFile.h"

#include <QDir>
#include <QStandardPaths>

#include <string>

namespace zelno::board {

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

QString PortLocks::defaultFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return QDir().mkpath(folder) ? folder : QString();
}

// No session runtime folder to look up here.
void PortLocks::provideRuntimeFolder() {}

} // namespace zelno::board
