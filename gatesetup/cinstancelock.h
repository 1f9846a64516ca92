#ifndef CINSTANCELOCK_H
#define CINSTANCELOCK_H

#include <QCoreApplication>
#include <QLockFile>
#include <QString>

// One gatesetup at a time: two would edit the same files and run package tools side by side.
// The lock is held from acquire() until the object goes, for the program's whole life; a lock
// left by a process that is gone is taken over. It lives in a folder of its own that only root
// may change (see CPrivateFolder), never in one that others could fill first.
class CInstanceLock
{
    Q_DECLARE_TR_FUNCTIONS(CInstanceLock)

public:
    static constexpr int RefusedStatus = 3; // the program's status when the lock is not had

    // The lock of the installed program.
    static QString defaultPath();

    explicit CInstanceLock(const QString &path);
    CInstanceLock(const CInstanceLock &) = delete;
    CInstanceLock &operator=(const CInstanceLock &) = delete;

    // Takes the lock. When another gatesetup holds it, or it cannot be taken, the operator is
    // told in a box and false is returned.
    bool acquire();

private:
    QString lockPath;
    QLockFile lockFile;
};

#endif // CINSTANCELOCK_H
