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
    return check(st, true, name, error);
}

bool CPrivateFolder::check(const struct stat &st, bool folder, const QString &name,
                           QString *error)
{
    QString why;
    if (folder && !S_ISDIR(st.st_mode))
        why = tr("это не каталог");
    else if (!folder && !S_ISREG(st.st_mode))
        why = tr("это не обычный файл");
    else if (st.st_uid != ::geteuid())
        why = tr("принадлежит другому пользователю");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = tr("доступен для записи другим пользователям");
    else
        return true;
    return fail(error, name.isEmpty() ? why : name + QStringLiteral(": ") + why);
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
