#include "cprivatefolder.h"

#include "systemerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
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

CPrivateFolder::Fault CPrivateFolder::faultOf(const struct stat &st, bool folder, bool rootToo,
                                              bool sticky)
{
    if (folder && !S_ISDIR(st.st_mode)) return Fault::Kind;
    if (!folder && !S_ISREG(st.st_mode)) return Fault::Kind;
    if (st.st_uid != ::geteuid() && !(rootToo && st.st_uid == 0)) return Fault::Owner;
    // Writable by all but sticky: nobody else can remove or rename what is not theirs there.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) &&
        !(sticky && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH)))
        return Fault::Writable;
    return Fault::None;
}

bool CPrivateFolder::check(const struct stat &st, bool folder, const QString &name, QString *error,
                           bool rootToo)
{
    QString why;
    switch (faultOf(st, folder, rootToo, false)) {
    case Fault::None:
        return true;
    case Fault::Kind:
        why = folder ? tr("это не каталог") : tr("это не обычный файл");
        break;
    case Fault::Owner:
        why = tr("принадлежит другому пользователю");
        break;
    case Fault::Writable:
        why = tr("доступен для записи другим пользователям");
        break;
    }
    return fail(error, name.isEmpty() ? why : name + QStringLiteral(": ") + why);
}

bool CPrivateFolder::checkProgram(const QString &file, QString *resolved, QString *error)
{
    // The folders resolved first: a link among them is as safe as what it leads to, and the
    // program is then run through the checked path, not through the links.
    const QFileInfo info(file);
    char *real = ::realpath(QFile::encodeName(info.absolutePath()).constData(), nullptr);
    if (!real) return fail(error, SystemError::text(info.absolutePath()));
    const QByteArray folder(real);
    ::free(real);

    // Every folder from "/" down to the program's own, then the program itself.
    QList<QByteArray> paths{QByteArrayLiteral("/")};
    QByteArray path;
    for (const QByteArray &part : (folder + '/' + QFile::encodeName(info.fileName())).split('/')) {
        if (part.isEmpty()) continue;
        path += '/' + part;
        paths << path;
    }
    for (int i = 0; i < paths.size(); ++i) {
        const QString name = QFile::decodeName(paths.at(i));
        struct stat st;
        // lstat: a link planted in place of the program must not be followed.
        if (::lstat(paths.at(i).constData(), &st) != 0) return fail(error, SystemError::text(name));
        if (!check(st, i + 1 < paths.size(), name, error, true)) return false;
    }
    *resolved = QFile::decodeName(paths.constLast());
    return true;
}

bool CPrivateFolder::trusted(const struct stat &st, bool folder, const QString &name,
                             QString *error, bool sticky)
{
    QString why;
    switch (faultOf(st, folder, true, sticky)) {
    case Fault::None:
        return true;
    case Fault::Kind:
        why = folder ? tr("%1 не является папкой").arg(name)
                     : tr("%1 не является обычным файлом").arg(name);
        break;
    case Fault::Owner:
        why = folder ? tr("Папка %1 принадлежит другому пользователю").arg(name)
                     : tr("Файл %1 принадлежит другому пользователю").arg(name);
        break;
    case Fault::Writable:
        why = folder ? tr("Папка %1 доступна для записи другим пользователям").arg(name)
                     : tr("Файл %1 доступен для записи другим пользователям").arg(name);
        break;
    }
    return fail(error, why);
}

int CPrivateFolder::openTrusted(const QByteArray &dir, QString *error)
{
    if (!dir.startsWith('/')) {
        errno = EINVAL;
        fail(error, SystemError::text(QFile::decodeName(dir)));
        return -1;
    }
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray path;
    const QList<QByteArray> parts = dir.split('/');
    for (int i = 0;; ++i) {
        const QString name = QFile::decodeName(path.isEmpty() ? QByteArrayLiteral("/") : path);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            fail(error, SystemError::text(name));
            if (fd >= 0) ::close(fd);
            return -1;
        }
        // The folders of the path that are left; ".." would lead elsewhere than it says.
        while (i < parts.size() && (parts.at(i).isEmpty() || parts.at(i) == "."))
            ++i;
        const bool last = i >= parts.size();
        if (!trusted(st, true, name, error, !last)) {
            ::close(fd);
            return -1;
        }
        if (last) return fd;
        if (parts.at(i) == "..") {
            ::close(fd);
            errno = EINVAL;
            fail(error, SystemError::text(QFile::decodeName(dir)));
            return -1;
        }
        path += '/' + parts.at(i);
        const int next =
            ::openat(fd, parts.at(i).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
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
