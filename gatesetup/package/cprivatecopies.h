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
// live in a new folder of the temporary folder that only this process's user (root) may enter,
// each in a subfolder of its own under the original file name, so that the tools' messages name
// the file the operator knows. The folder goes with the object.
class CPrivateCopies
{
    Q_DECLARE_TR_FUNCTIONS(CPrivateCopies)

public:
    struct Copy {
        QString path;  // the copy; empty when the file could not be copied
        QString error; // why not
    };

    CPrivateCopies();
    ~CPrivateCopies();
    CPrivateCopies(const CPrivateCopies &) = delete;
    CPrivateCopies &operator=(const CPrivateCopies &) = delete;

    // Copies each of `files` (in order; copies from earlier calls stay). Only regular files are
    // read. Blocks while it reads, and may be called from another thread; once `stop` is set,
    // what is left is not copied.
    QVector<Copy> take(const QStringList &files, const std::atomic_bool &stop);

private:
    Copy copyOne(const QString &file, const std::atomic_bool &stop);
    static QString unread(const QString &reason);
    static QString unwritten(const QString &reason);

    std::unique_ptr<QTemporaryDir> dir;
    int taken = 0;
};

#endif // CPRIVATECOPIES_H
