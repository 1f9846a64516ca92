/*
 * Puts new content in place through a temporary sibling, and clears away siblings that were left
 * behind. The overloads that take a path open the folder and pass its descriptor to those that
 * take one, where the work is done relative to that descriptor. Names are made and recognised from
 * the same marker, alphabet and length, so a change to one of these also changes which old files
 * are still found. Failures travel in errno until they are turned into text.
 */
#include "catomicfile.h"

#include "systemerror.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using SystemError::fail;

namespace
{

const QByteArray marker = QByteArrayLiteral(".gatesetup-tmp.");
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const int randomLength = 6;

QByteArray prefixOf(const QByteArray &name)
{
    return '.' + name + marker;
}

QByteArray temporaryName(const QByteArray &name)
{
    QByteArray result = prefixOf(name);
    // sizeof counts the closing NUL of the alphabet: 63 - 1 = 62, so the index runs from 0 to 61
    // and the NUL is not drawn.
    for (int i = 0; i < randomLength; ++i)
        result += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)];
    return result;
}

// Closes a descriptor when it goes, keeping errno as it was.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd < 0) return;
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    // A copy would close the same descriptor a second time, by then perhaps reused for another
    // file.
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;

private:
    int m_fd;
};

} // namespace

bool CAtomicFile::writeAll(int fd, const QByteArray &content)
{
    const char *p = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool CAtomicFile::replace(const QByteArray &dir, const QByteArray &name, const QByteArray &content,
                          const Prepare &prepare, QString *error)
{
    // Everything below goes through the folder's descriptor: the folder that is flushed at the
    // end is the one the file went into.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return fail(error, SystemError::text(QFile::decodeName(dir)));
    const FdGuard dirGuard(dirFd);
    return replace(dirFd, QFile::decodeName(dir), name, content, prepare, error);
}

bool CAtomicFile::replace(int dirFd, const QString &dirName, const QByteArray &name,
                          const QByteArray &content, const Prepare &prepare, QString *error)
{
    const auto where = [&dirName](const QByteArray &entry) {
        return entry.isEmpty() ? dirName : dirName + QLatin1Char('/') + QFile::decodeName(entry);
    };
    QByteArray temp;
    int fd = -1;
    // O_EXCL: a new file of our own, never one somebody planted under the name.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = temporaryName(name);
        fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        // Only a name already taken is worth another draw; any other error would come back each
        // time. After 100 taken names fd is still -1 and errno still EEXIST.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(error, SystemError::text(where(temp)));

    // The order matters: prepare() sets mode and owner before any content is in the file, and
    // fsync() comes before the rename, or a power cut could leave the final name on a file without
    // its data. The chain stops at the first failure, so errno belongs to that step.
    bool written = (!prepare || prepare(fd)) && writeAll(fd, content) && ::fsync(fd) == 0;
    int reason = errno;
    // The descriptor is closed in either case, but a failing close() gives the reason only when
    // nothing failed before it.
    if (::close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (!written) {
        errno = reason;
        // The text is built before unlinkat(), which may overwrite errno.
        const QString why = SystemError::text(where(temp));
        ::unlinkat(dirFd, temp.constData(), 0);
        return fail(error, why);
    }
    // rename(2) replaces whatever stands at the final name, a link included, in one step.
    if (::renameat(dirFd, temp.constData(), dirFd, name.constData()) != 0) {
        const QString why = SystemError::text(where(name));
        ::unlinkat(dirFd, temp.constData(), 0);
        return fail(error, why);
    }
    // The empty entry makes where() name the folder itself. The temporary name is gone by now, so
    // there is nothing to remove.
    if (::fsync(dirFd) != 0) return fail(error, SystemError::text(where(QByteArray())));
    return true;
}

bool CAtomicFile::isLeftover(const QByteArray &entry, const QByteArray &name)
{
    const QByteArray prefix = prefixOf(name);
    // For the name "a" the prefix has 17 bytes, so only entries of exactly 23 go on to the check
    // of the random part.
    if (entry.size() != prefix.size() + randomLength || !entry.startsWith(prefix)) return false;
    for (int i = prefix.size(); i < entry.size(); ++i) {
        // strchr() also finds the closing NUL of the alphabet, so a NUL byte has to be ruled out
        // first.
        if (entry.at(i) == '\0' || !std::strchr(alphabet, entry.at(i))) return false;
    }
    return true;
}

int CAtomicFile::removeLeftovers(const QByteArray &dir, const QByteArray &name)
{
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    const FdGuard dirGuard(dirFd);
    return removeLeftovers(dirFd, QFile::decodeName(dir), name);
}

int CAtomicFile::removeLeftovers(int dirFd, const QString &dirName, const QByteArray &name)
{
    // A descriptor of its own for the listing, which closedir() closes; the caller's stays open.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Opening "." anew gives the listing its own read position, which a dup() would share with the
    // caller. Once fdopendir() succeeds the stream owns listFd, so it is closed by hand only on
    // failure.
    DIR *folder = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!folder) {
        if (listFd >= 0) ::close(listFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray entryName(entry->d_name);
        if (!isLeftover(entryName, name)) continue;
        struct stat st;
        // The entry itself is examined, so a symbolic link fails the regular-file test whatever it
        // points to.
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) {
            ++removed;
            qDebug().noquote() << "removed"
                               << dirName + QLatin1Char('/') + QFile::decodeName(entryName)
                               << "left by an earlier run";
        }
    }
    ::closedir(folder);
    return removed;
}
