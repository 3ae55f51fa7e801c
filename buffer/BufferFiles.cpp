#include "buffer/BufferFiles.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelno::buffer {

int32_t byteSum(std::span<const uint8_t> bytes)
{
    int32_t sum = 0;   // at most 0xFF * 0x100000: no overflow
    for (const uint8_t b : bytes)
        sum += b;
    return sum;
}

bool openRegularFile(const QString &path, QFile &file, qint64 &length, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A device, FIFO or folder is refused before it is opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("it is not a regular file"));
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("it is not a regular file"));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    length = qint64(st.st_size);
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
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

bool writeFileSafely(const QString &path, const char *data, qint64 length, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Renaming over a device, FIFO or folder would replace it: only regular files or new names.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("it is not a regular file"));
    QSaveFile file(path);
    // Atomic where the folder lets us create the temporary file; an existing, writable
    // file in a folder we may not write to is written in place instead.
    file.setDirectWriteFallback(true);
    // Unbuffered: a buffered short write (disk full) can be dropped unnoticed at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    for (qint64 done = 0; done < length;) {
        const qint64 n = file.write(data + done, length - done);
        if (n <= 0) {
            // A full disk or a size limit stops the write part way: say how far it got.
            const QString error = file.error() != QFileDevice::NoError ? file.errorString() : QString();
            const QString reason = QStringLiteral("only %1 of %2 bytes could be written").arg(done).arg(length);
            file.cancelWriting();
            return fail(error.isEmpty() ? reason : error + QStringLiteral(" (") + reason + QLatin1Char(')'));
        }
        done += n;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace zelno::buffer
