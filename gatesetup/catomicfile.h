#ifndef CATOMICFILE_H
#define CATOMICFILE_H

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file whole, so that a reader, a crash or a power cut finds either the old content
// or the new one, never a mix or nothing. The text goes to a temporary file beside the old one,
// created anew (never one that stands there already), flushed to disk, renamed over the old
// file, and then the folder is flushed too: on ext4 and XFS a rename survives a power cut only
// once its folder has reached the disk. The temporary file carries a name that is this
// program's own (".NAME.gatesetup-tmp.XXXXXX"), so that what a killed run left is known for
// ours and can be removed, and nothing else is.
class CAtomicFile
{
public:
    // Gives the new, still empty file behind `fd` what it must carry besides its content (mode,
    // owner, ...). Returns false with errno set when it cannot.
    using Prepare = std::function<bool(int fd)>;

    // Replaces the file `name` of the folder `dir` with `content`; the new file gets mode 0600
    // and then whatever `prepare` gives it. Returns whether the folder holds the new file
    // durably; on failure *error says why (the debug channel's wording). A failure before the
    // rename leaves the old file and nothing beside it; a failure of the folder's flush comes
    // after the rename, so the new content may be in place without being safe yet.
    static bool replace(const QByteArray &dir, const QByteArray &name, const QByteArray &content,
                        const Prepare &prepare, QString *error = nullptr);

    // The same in the folder open at `dirFd` (kept open), named `dirName` in *error.
    static bool replace(int dirFd, const QString &dirName, const QByteArray &name,
                        const QByteArray &content, const Prepare &prepare,
                        QString *error = nullptr);

    // Whether the folder entry `entry` is a temporary file that replace() made for `name`.
    static bool isLeftover(const QByteArray &entry, const QByteArray &name);

    // Removes from `dir` the temporary files of `name` that a killed run left behind: regular
    // files of this process's user with such a name, and nothing else. Returns how many.
    static int removeLeftovers(const QByteArray &dir, const QByteArray &name);
    // The same in the folder open at `dirFd` (kept open), named `dirName` in the debug channel.
    static int removeLeftovers(int dirFd, const QString &dirName, const QByteArray &name);

    // Writes all of `content` to `fd`, going on after a short write or a signal. False, with
    // errno set, when a write fails (EIO when one writes nothing).
    static bool writeAll(int fd, const QByteArray &content);
};

#endif // CATOMICFILE_H
