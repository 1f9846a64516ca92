#include "cinstancelock.h"

#include "cprivatefolder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

QString CInstanceLock::defaultPath()
{
    // Not in /run/lock: that folder is open to every user (mode 1777), who could make the
    // folder first and so keep the program from ever starting. Only root can create in /run.
    return QStringLiteral("/run/gatesetup/instance.lock");
}

CInstanceLock::CInstanceLock(const QString &path) : lockPath(path), lockFile(path)
{
    // Only a holder that is gone makes the lock stale, never its age: a run may take hours.
    lockFile.setStaleLockTime(0);
}

bool CInstanceLock::acquire()
{
    QString error;
    if (CPrivateFolder::ensure(QFile::encodeName(QFileInfo(lockPath).path()), 0755, &error) &&
        lockFile.tryLock(0))
        return true;

    if (error.isEmpty() && lockFile.error() == QLockFile::LockFailedError) {
        QMessageBox::information(nullptr, tr("Запуск"), tr("Программа уже запущена."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    if (error.isEmpty()) error = QStringLiteral("QLockFile error %1").arg(int(lockFile.error()));
    qDebug() << "instance lock" << lockPath << "not taken:" << error;
    QMessageBox::critical(nullptr, tr("Запуск"),
                          tr("Не удалось создать файл блокировки %1").arg(lockPath),
                          QMessageBox::Ok);
    return false;
}
