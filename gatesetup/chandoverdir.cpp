/*
 * Writes, removes and reads back small files in one folder whose path is held in a process-wide
 * string. Before a file is touched, CPrivateFolder checks the folder, or creates it when writing.
 * Writing and removing leave a record in the run log, while openForRead() and holds(), which is
 * built on it, leave none. Failures come back as false with a reason, and the two text methods
 * word them for the operator.
 */
#include "chandoverdir.h"

#include "catomicfile.h"
#include "cprivatefolder.h"
#include "crunlog.h"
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
    // Handed out by reference, so that setPath() changes the string that later path() calls copy.
    static QString dir = QStringLiteral("/tmp/orvida");
    return dir;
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
    // Collected here and not straight in *error, because the log line needs the reason even when
    // the caller passed no pointer.
    QString why;
    // Readable by the services that run after us, whatever the umask.
    const bool written =
        CPrivateFolder::ensure(dir, 0755, &why) &&
        CAtomicFile::replace(
            dir, QFile::encodeName(name), content, [](int fd) { return ::fchmod(fd, 0644) == 0; },
            &why);
    // What the steps after us were handed, as they will read it.
    if (!written)
        CRunLog::record(QStringLiteral("not handed over %1/%2: %3").arg(path(), name, why));
    else if (content.isEmpty())
        CRunLog::record(QStringLiteral("handed over %1/%2: (empty)").arg(path(), name));
    else
        CRunLog::record(CRunLog::entry(QStringLiteral("handed over %1/%2:").arg(path(), name),
                                       QString::fromLocal8Bit(content)));
    return written || fail(error, why);
}

bool CHandoverDir::removeFile(const QString &name, QString *error)
{
    const QByteArray dir = QFile::encodeName(path());
    const QByteArray target = dir + '/' + QFile::encodeName(name);
    QString why;
    struct stat st;
    // lstat() does not follow a link, so a link in the folder's place is judged as a link by the
    // check below.
    if (::lstat(dir.constData(), &st) != 0) {
        if (errno == ENOENT) return true; // nothing left over
        why = SystemError::text(path());
    } else if (CPrivateFolder::check(st, true, path(), &why)) {
        if (::unlink(target.constData()) == 0) {
            CRunLog::record(QStringLiteral("removed ") + QFile::decodeName(target));
            return true;
        }
        // The file was already gone, which is success too, but nothing was removed and so nothing
        // is logged.
        if (errno == ENOENT) return true;
        why = SystemError::text(QFile::decodeName(target));
    }
    CRunLog::record(QStringLiteral("not removed %1: %2").arg(QFile::decodeName(target), why));
    return fail(error, why);
}

bool CHandoverDir::holds(const QString &name, const QByteArray &content)
{
    // With 3 bytes expected, up to 4 are read: a file of 4 or more bytes yields 4 and differs, a
    // shorter one differs as well. A file that cannot be opened counts as not holding the content,
    // and the reason is dropped.
    QFile file;
    // One byte more than expected, so that a longer file does not pass for the content.
    return openForRead(name, file) && file.read(content.size() + 1) == content;
}

QString CHandoverDir::writeErrorText(const QString &name)
{
    return tr("Ошибка записи файла %1/%2").arg(path(), name);
}

QString CHandoverDir::removeErrorText(const QString &name)
{
    return tr("Ошибка удаления файла %1/%2").arg(path(), name);
}

bool CHandoverDir::openForRead(const QString &name, QFile &file, QString *error)
{
    const QByteArray dir = QFile::encodeName(path());
    if (!CPrivateFolder::check(dir, error)) return false;
    const QByteArray target = dir + '/' + QFile::encodeName(name);
    // O_NOFOLLOW makes the open fail when the name is a link; O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd = ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(error, SystemError::text(QFile::decodeName(target)));
    // With AutoCloseHandle the caller's QFile owns the descriptor and closes it. If the open fails
    // it is still ours, hence the close below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, file.errorString());
    }
    return true;
}
