#ifndef CBOUNDEDFILE_H
#define CBOUNDEDFILE_H

#include <QByteArray>
#include <QString>

// Reads a file that must be small, whatever stands at its place: a FIFO does not hold the
// program until somebody writes to it, a device such as /dev/zero is not read without end, and a
// file that grows while it is read is cut off at the limit.
class CBoundedFile
{
public:
    enum class Result { Read, CannotOpen, NotRegular, TooLarge };

    // The bytes of the file at `path` (links followed) in *bytes when it is a regular file of at
    // most `maxSize` bytes. TooLarge puts the size found in *size; CannotOpen puts the system's
    // reason in *reason.
    static Result read(const QString &path, qint64 maxSize, QByteArray *bytes, qint64 *size,
                       QString *reason);
    // The same for the file open at `fd` (opened without waiting, O_NONBLOCK; left open).
    static Result read(int fd, qint64 maxSize, QByteArray *bytes, qint64 *size, QString *reason);
};

#endif // CBOUNDEDFILE_H
