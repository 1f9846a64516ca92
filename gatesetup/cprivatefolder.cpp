#include "cprivatefolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool fail(QString *error, const QString &why)
{
    if (error) *error = why;
    return false;
}

QString systemError(const QByteArray &path)
{
    return QFile::decodeName(path) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool CPrivateFolder::check(const QByteArray &dir, QString *error)
{
    const QString name = QFile::decodeName(dir);
    struct stat st;
    // lstat: a link planted in place of the folder must not be followed.
    if (::lstat(dir.constData(), &st) != 0) return fail(error, systemError(dir));
    if (!S_ISDIR(st.st_mode)) return fail(error, name + QStringLiteral(" is not a directory"));
    if (st.st_uid != ::geteuid())
        return fail(error, name + QStringLiteral(" belongs to another user"));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, name + QStringLiteral(" is writable by others"));
    return true;
}

bool CPrivateFolder::ensure(const QByteArray &dir, mode_t mode, QString *error)
{
    if (::mkdir(dir.constData(), mode) != 0 && errno != EEXIST)
        return fail(error, systemError(dir));
    return check(dir, error);
}
