#include "package/cprivatecopies.h"

#include "catomicfile.h"
#include "cprivatefolder.h"
#include "systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{

QString &configuredFolder()
{
    static QString folder = CPrivateCopies::defaultFolder();
    return folder;
}

} // namespace

QString CPrivateCopies::defaultFolder()
{
    return QStringLiteral("/var/cache/gatesetup");
}

void CPrivateCopies::setFolder(const QString &folder)
{
    configuredFolder() = folder;
}

QString CPrivateCopies::folder()
{
    return configuredFolder();
}

CPrivateCopies::CPrivateCopies() : base(folder()) {}

CPrivateCopies::~CPrivateCopies() = default;

bool CPrivateCopies::prepare(QString *why)
{
    if (dir) return dir->isValid() || SystemError::fail(why, dir->errorString());
    const QByteArray native = QFile::encodeName(base);
    // Made root's alone when missing; then it and every folder above it are checked.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return SystemError::fail(why, SystemError::text(base));
    const int fd = CPrivateFolder::openTrusted(native, why);
    if (fd < 0) return false;
    const bool closed = ::fchmod(fd, 0700) == 0;
    if (!closed) *why = SystemError::text(base);
    ::close(fd);
    if (!closed) return false;
    // What a killed run left: nobody else may write here, and one run goes at a time.
    const QStringList left = QDir(base).entryList({QStringLiteral("packages-*")},
                                                  QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : left)
        QDir(base + QLatin1Char('/') + name).removeRecursively();
    // QTemporaryDir makes a new folder with mode 0700, never one that somebody prepared.
    dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/packages-XXXXXX"));
    return dir->isValid() || SystemError::fail(why, dir->errorString());
}

QString CPrivateCopies::lackOfRoom(const QStringList &files) const
{
    qint64 needed = 0;
    for (const QString &file : files) {
        struct stat st;
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            needed += st.st_size;
    }
    struct statvfs room;
    if (::statvfs(QFile::encodeName(dir->path()).constData(), &room) != 0) return QString();
    const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize);
    if (needed <= free) return QString();
    const QLocale russian(QLocale::Russian);
    const auto mebibytes = [&russian](qint64 bytes) {
        return russian.toString(double(bytes) / (1024 * 1024), 'f', 1);
    };
    return tr("нет места для копий в папке %1: файлам нужно %2 МиБ, свободно %3 МиБ")
        .arg(base, mebibytes(needed), mebibytes(free));
}

QVector<CPrivateCopies::Copy> CPrivateCopies::take(const QStringList &files,
                                                   const std::atomic_bool &stop)
{
    QString failure;
    if (!prepare(&failure))
        failure = tr("не удалось создать каталог для копий: %1").arg(failure);
    else
        failure = lackOfRoom(files);
    QVector<Copy> copies;
    for (const QString &file : files)
        copies.append(failure.isEmpty() ? copyOne(file, stop) : Copy{QString(), failure});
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
