#ifndef CINSTANCELOCK_H
#define CINSTANCELOCK_H

#include <QCoreApplication>
#include <QString>

// One gatesetup at a time: two would edit the same files and run package tools side by side.
// The lock is a kernel lock (flock(2)) on a file, held from acquire() until the object goes, for
// the program's whole life; the kernel lets it go when the process ends, however it ends, so
// neither a killed run nor whatever the file holds can keep the program from starting. It
// lives in a folder of its own that only root may change (see CPrivateFolder), never in one
// that others could fill first.
class CInstanceLock
{
    Q_DECLARE_TR_FUNCTIONS(CInstanceLock)

public:
    static constexpr int RefusedStatus = 3; // the program's status when the lock is not had

    // The lock of the installed program.
    static QString defaultPath();

    explicit CInstanceLock(const QString &path);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock &) = delete;
    CInstanceLock &operator=(const CInstanceLock &) = delete;

    // Takes the lock. When another gatesetup holds it, or it cannot be taken (the folder is not
    // ours, the file is not a regular file), the operator is told in a box and false is
    // returned.
    bool acquire();

private:
    // Opens and locks the file; false with *busy set when another process holds it, with
    // *error set when it cannot be had at all.
    bool take(bool *busy, QString *error);

    QString lockPath;
    int fd = -1;
};

#endif // CINSTANCELOCK_H
