#include "buffer/BufferFiles.h"

#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelno::buffer {

std::optional<BlockSpan> blocksOf(int32_t selection)
{
    constexpr BlockSpan kBlocksOf[7] = {{0, 3}, {0, 1}, {2, 3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}};
    if (selection < 0 || selection > 6)
        return std::nullopt;
    return kBlocksOf[selection];
}

int32_t byteSum(std::span<const uint8_t> bytes)
{
    int32_t sum = 0;   // at most 0xFF * 0x100000: no overflow
    for (const uint8_t b : bytes)
        sum += b;
    return sum;
}

bool openRegularFile(const QString &path, QFile &file, qint64 &length)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    length = qint64(st.st_size);
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    length = file.size();
#endif
    return true;
}

bool readExactly(QFile &file, qint64 count, QByteArray &out)
{
    out.resize(count);
    qint64 got = 0;
    while (got < count) {
        const qint64 r = file.read(out.data() + got, count - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool writeFileSafely(const QString &path, const char *data, qint64 length)
{
    // Renaming over a device, FIFO or folder would replace it: only regular files or new names.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return false;
    QSaveFile file(path);
    // Atomic where the folder lets us create the temporary file; an existing, writable
    // file in a folder we may not write to is written in place instead.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data, length) != length) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace zelno::buffer
