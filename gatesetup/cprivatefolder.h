#ifndef CPRIVATEFOLDER_H
#define CPRIVATEFOLDER_H

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A folder of our own, perhaps inside one that every user may write to ("/tmp"): it is used
// only when it is a real directory (not a link) owned by this process's user and not writable by
// group or others, so nobody else can plant, replace or remove what we keep in it.
class CPrivateFolder
{
public:
    // Whether `dir` is such a folder; if not, says why in *error.
    static bool check(const QByteArray &dir, QString *error = nullptr);
    // Creates `dir` (one level) with exactly `mode`, whatever the umask, when it is missing; then
    // checks it.
    static bool ensure(const QByteArray &dir, mode_t mode, QString *error = nullptr);
};

#endif // CPRIVATEFOLDER_H
