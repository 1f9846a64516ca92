#include "cprivatefolder.h"

#include "systemerror.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using SystemError::fail;

bool CPrivateFolder::check(const QByteArray &dir, QString *error)
{
    const QString name = QFile::decodeName(dir);
    struct stat st;
    // lstat: a link planted in place of the folder must not be followed.
    if (::lstat(dir.constData(), &st) != 0) return fail(error, SystemError::text(name));
    if (!S_ISDIR(st.st_mode)) return fail(error, name + QStringLiteral(" is not a directory"));
    if (st.st_uid != ::geteuid())
        return fail(error, name + QStringLiteral(" belongs to another user"));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, name + QStringLiteral(" is writable by others"));
    return true;
}

bool CPrivateFolder::ensure(const QByteArray &dir, mode_t mode, QString *error)
{
    if (::mkdir(dir.constData(), mode) == 0) {
        // mkdir(2) leaves out what the umask says; the folder gets `mode` all the same. Not
        // through the name: that could be a link by now.
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool given = fd >= 0 && ::fchmod(fd, mode) == 0;
        if (fd >= 0) ::close(fd);
        if (!given) return fail(error, SystemError::text(QFile::decodeName(dir)));
    } else if (errno != EEXIST) {
        return fail(error, SystemError::text(QFile::decodeName(dir)));
    }
    return check(dir, error);
}
