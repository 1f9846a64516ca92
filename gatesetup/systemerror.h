#ifndef SYSTEMERROR_H
#define SYSTEMERROR_H

#include <QString>

#include <cerrno>
#include <cstring>

// How the classes that call the C library word a failure for the debug channel and for their
// callers' error strings.
namespace SystemError
{

// The C library's text for the current errno, after "`what`: " when `what` is given.
inline QString text(const QString &what = QString())
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return what.isEmpty() ? reason : what + QStringLiteral(": ") + reason;
}

// Hands `why` to a caller that asked for it in *error; false, so that `return fail(...)` ends a
// function that reports failure so.
inline bool fail(QString *error, const QString &why)
{
    if (error) *error = why;
    return false;
}

} // namespace SystemError

#endif // SYSTEMERROR_H
