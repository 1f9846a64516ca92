#include "cinstancelock.h"

#include "cprivatefolder.h"
#include "crunlog.h"
#include "systemerror.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using SystemError::fail;

QString CInstanceLock::defaultPath()
{
    // Not in /run/lock: that folder is open to every user (mode 1777), who could make the
    // folder first and so keep the program from ever starting. Only root can create in /run.
    return QStringLiteral("/run/gatesetup/instance.lock");
}

CInstanceLock::CInstanceLock(const QString &path) : lockPath(path) {}

CInstanceLock::~CInstanceLock()
{
    if (fd < 0) return;
    // Removed while still held, so that the next start finds no file of ours; take() sees to a
    // start that opened it just before.
    ::unlink(QFile::encodeName(lockPath).constData());
    ::close(fd);
}

bool CInstanceLock::take(bool *busy, QString *error)
{
    const QByteArray path = QFile::encodeName(lockPath);
    // A holder that ends removes the file: a start that opened it just before would lock a
    // file nobody else finds any more, so it tries again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Not through a link, and never waiting on a FIFO planted here.
        const int opened =
            ::open(path.constData(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (opened < 0) return fail(error, SystemError::text(lockPath));
        struct stat held, named;
        if (::fstat(opened, &held) != 0) {
            const QString why = SystemError::text(lockPath);
            ::close(opened);
            return fail(error, why);
        }
        if (!S_ISREG(held.st_mode)) {
            ::close(opened);
            return fail(error, lockPath + QStringLiteral(": ") + tr("это не обычный файл"));
        }
        if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(opened);
            if (reason == EWOULDBLOCK) {
                *busy = true;
                return false;
            }
            errno = reason;
            return fail(error, SystemError::text(lockPath));
        }
        if (::lstat(path.constData(), &named) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino) {
            ::close(opened);
            continue;
        }
        fd = opened;
        // For whoever looks: the holder's process id. Nothing reads it back; the mode is the
        // same whatever the umask.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::fchmod(fd, 0644) != 0 || ::ftruncate(fd, 0) != 0 ||
            ::write(fd, pid.constData(), size_t(pid.size())) != pid.size())
            CRunLog::record(QStringLiteral("instance lock %1 held, its process id not written: %2")
                                .arg(lockPath, SystemError::text()));
        return true;
    }
    return fail(error, lockPath + QStringLiteral(": ") + tr("файл всё время заменяется"));
}

bool CInstanceLock::acquire()
{
    QString error;
    bool busy = false;
    if (CPrivateFolder::ensure(QFile::encodeName(QFileInfo(lockPath).path()), 0755, &error) &&
        take(&busy, &error))
        return true;

    if (busy) {
        QMessageBox::information(nullptr, tr("Запуск"), tr("Программа уже запущена."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    QMessageBox::critical(nullptr, tr("Запуск"),
                          tr("Не удалось создать файл блокировки %1").arg(lockPath) +
                              QLatin1Char('\n') + error,
                          QMessageBox::Ok);
    return false;
}
