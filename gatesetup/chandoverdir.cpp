#include "chandoverdir.h"

#include "cprivatefolder.h"
#include "systemerror.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using SystemError::fail;

namespace
{

QString &folder()
{
    static QString dir = QStringLiteral("/tmp/orvida");
    return dir;
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *p = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString CHandoverDir::path()
{
    return folder();
}

void CHandoverDir::setPath(const QString &dir)
{
    folder() = dir;
}

bool CHandoverDir::writeFile(const QString &name, const QByteArray &content, QString *error)
{
    const QByteArray dir = QFile::encodeName(path());
    if (!CPrivateFolder::ensure(dir, 0755, error)) return false;

    const QByteArray target = dir + '/' + QFile::encodeName(name);
    QByteArray temp = dir + "/." + QFile::encodeName(name) + ".XXXXXX";
    // mkstemp creates a new file with O_EXCL: it never opens what somebody planted.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(error, SystemError::text(QFile::decodeName(temp)));
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, content);
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : savedErrno;
        const QString why = SystemError::text(QFile::decodeName(temp));
        ::unlink(temp.constData());
        return fail(error, why);
    }
    // rename(2) replaces whatever stands at the final name, a link included, atomically.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const QString why = SystemError::text(QFile::decodeName(target));
        ::unlink(temp.constData());
        return fail(error, why);
    }
    return true;
}

bool CHandoverDir::removeFile(const QString &name, QString *error)
{
    const QByteArray dir = QFile::encodeName(path());
    struct stat st;
    if (::lstat(dir.constData(), &st) != 0 && errno == ENOENT) return true; // nothing left over
    if (!CPrivateFolder::check(dir, error)) return false;
    const QByteArray target = dir + '/' + QFile::encodeName(name);
    if (::unlink(target.constData()) != 0 && errno != ENOENT)
        return fail(error, SystemError::text(QFile::decodeName(target)));
    return true;
}

bool CHandoverDir::holds(const QString &name, const QByteArray &content)
{
    QFile file;
    // One byte more than expected, so that a longer file does not pass for the content.
    return openForRead(name, file) && file.read(content.size() + 1) == content;
}

QString CHandoverDir::writeErrorText(const QString &name)
{
    return tr("Ошибка записи файла %1/%2").arg(path(), name);
}

bool CHandoverDir::openForRead(const QString &name, QFile &file, QString *error)
{
    const QByteArray dir = QFile::encodeName(path());
    if (!CPrivateFolder::check(dir, error)) return false;
    const QByteArray target = dir + '/' + QFile::encodeName(name);
    const int fd = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(error, SystemError::text(QFile::decodeName(target)));
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, file.errorString());
    }
    return true;
}
