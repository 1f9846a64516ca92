#ifndef CPRIVATECOPIES_H
#define CPRIVATECOPIES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <atomic>
#include <memory>

// Private copies of the package files to install, taken once: what is checked and installed is
// what the files held then, whoever can write to them or to their folders afterwards. The copies
// live in a folder of root's alone on disk (the copies' folder, /var/cache/gatesetup: /tmp is
// often memory, and anybody may write there), which like every folder above it must belong to
// root and be writable by nobody else (CPrivateFolder::openTrusted). Each run takes a new folder
// "packages-XXXXXX" in it, each copy a subfolder of its own under the original file name, so
// that the tools' messages name the file the operator knows. The run's folder goes with the
// object; the folders a killed run left are removed when the next run starts (one runs at a
// time).
class CPrivateCopies
{
    Q_DECLARE_TR_FUNCTIONS(CPrivateCopies)

public:
    struct Copy {
        QString path;  // the copy; empty when the file could not be copied
        QString error; // why not
    };

    // The copies' folder of the installed program.
    static QString defaultFolder();
    // Where the next objects put their copies; tests give each a folder of their own.
    static void setFolder(const QString &folder);
    static QString folder();

    CPrivateCopies();
    ~CPrivateCopies();
    CPrivateCopies(const CPrivateCopies &) = delete;
    CPrivateCopies &operator=(const CPrivateCopies &) = delete;

    // Copies each of `files` (in order; copies from earlier calls stay). Only regular files are
    // read. Before anything is copied, the files' sizes are checked against the room left in
    // the copies' folder: a set that does not fit is not copied at all, and every copy says so.
    // Blocks while it reads, and may be called from another thread; once `stop` is set, what is
    // left is not copied.
    QVector<Copy> take(const QStringList &files, const std::atomic_bool &stop);

private:
    // The run's folder, made on the first call; false with the reason when it cannot be.
    bool prepare(QString *why);
    // Why `files` do not fit in the copies' folder; empty when they do (or their sizes are
    // unknown: copying says why then).
    QString lackOfRoom(const QStringList &files) const;
    Copy copyOne(const QString &file, const std::atomic_bool &stop);
    static QString unread(const QString &reason);
    static QString unwritten(const QString &reason);

    QString base; // the copies' folder
    std::unique_ptr<QTemporaryDir> dir;
    int taken = 0;
};

#endif // CPRIVATECOPIES_H
