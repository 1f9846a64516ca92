#include "package/cprivatecopies.h"

#include "catomicfile.h"
#include "systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

CPrivateCopies::CPrivateCopies() = default;

CPrivateCopies::~CPrivateCopies() = default;

QVector<CPrivateCopies::Copy> CPrivateCopies::take(const QStringList &files,
                                                   const std::atomic_bool &stop)
{
    if (!dir) {
        // QTemporaryDir makes a new folder with mode 0700, never one that somebody prepared.
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/gatesetup-packages-XXXXXX"));
    }
    QVector<Copy> copies;
    for (const QString &file : files)
        copies.append(copyOne(file, stop));
    return copies;
}

// Which end of the copy failed: the operator's file, or the folder of the copies.
QString CPrivateCopies::unread(const QString &reason)
{
    return tr("файл не прочитан: %1").arg(reason);
}

QString CPrivateCopies::unwritten(const QString &reason)
{
    return tr("копия файла не записана: %1").arg(reason);
}

CPrivateCopies::Copy CPrivateCopies::copyOne(const QString &file, const std::atomic_bool &stop)
{
    Copy copy;
    if (!dir->isValid()) {
        copy.error = tr("не удалось создать временный каталог: %1").arg(dir->errorString());
        return copy;
    }
    // Opened without waiting (a FIFO would hold us) and only then looked at: what is read is
    // what was checked to be a regular file.
    const QByteArray source = QFile::encodeName(file);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        copy.error = unread(SystemError::text());
        return copy;
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        copy.error = unread(SystemError::text());
        ::close(in);
        return copy;
    }
    if (!S_ISREG(st.st_mode)) {
        copy.error = unread(S_ISDIR(st.st_mode) ? tr("это каталог") : tr("это не обычный файл"));
        ::close(in);
        return copy;
    }

    const QString sub = dir->filePath(QString::number(++taken));
    QString target = sub + QLatin1Char('/') + QFileInfo(file).fileName();
    // apt reads an argument as a package file only when it ends in ".deb"; a file whose name
    // ends in "deb" alone is one all the same.
    if (target.endsWith(QLatin1String("deb")) && !target.endsWith(QLatin1String(".deb")))
        target += QStringLiteral(".deb");
    const QByteArray targetName = QFile::encodeName(target);
    int out = -1;
    if (::mkdir(QFile::encodeName(sub).constData(), 0700) == 0)
        out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        copy.error = unwritten(SystemError::text(target));
        ::close(in);
        return copy;
    }

    std::vector<char> buffer(1 << 20);
    bool ok = true;
    QString why;
    while (ok && !stop) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = unread(SystemError::text());
            ok = false;
            break;
        }
        if (!CAtomicFile::writeAll(out, QByteArray::fromRawData(buffer.data(), int(n)))) {
            why = unwritten(SystemError::text(target));
            ok = false;
        }
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        why = unwritten(SystemError::text(target));
        ok = false;
    }
    if (!ok || stop) {
        ::unlink(targetName.constData());
        copy.error = ok ? tr("прервано") : why;
        return copy;
    }
    copy.path = target;
    return copy;
}
