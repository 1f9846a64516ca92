/*
 * Reads a regular file into memory up to a size limit. Type and size are taken from the open
 * descriptor, not from the path, so the file examined is the file read even if the path is
 * replaced meanwhile.
 */
#include "cboundedfile.h"

#include "systemerror.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CBoundedFile::Result CBoundedFile::read(const QString &path, qint64 maxSize, QByteArray *bytes,
                                        qint64 *size, QString *reason)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = SystemError::text();
        return Result::CannotOpen;
    }
    const Result result = read(fd, maxSize, bytes, size, reason);
    ::close(fd);
    return result;
}

CBoundedFile::Result CBoundedFile::read(int fd, qint64 maxSize, QByteArray *bytes, qint64 *size,
                                        QString *reason)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *reason = SystemError::text();
        return Result::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) return Result::NotRegular;
    *size = st.st_size;
    if (st.st_size > maxSize) return Result::TooLarge;
    bytes->clear();
    bytes->reserve(int(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            *reason = SystemError::text();
            return Result::CannotOpen;
        }
        if (n == 0) break;
        // The limit is tested after each piece, so *bytes can exceed maxSize by at most one
        // buffer, 65536 bytes, and on that return it still holds what was read.
        bytes->append(buffer, int(n));
        // It may have grown since fstat().
        if (bytes->size() > maxSize) {
            *size = bytes->size();
            return Result::TooLarge;
        }
    }
    // A file that shrank since fstat() also ends here: *bytes is then shorter than *size.
    return Result::Read;
}
