#ifndef CPRIVATEFOLDER_H
#define CPRIVATEFOLDER_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <sys/types.h>

struct stat;

// A folder of our own, perhaps inside one that every user may write to ("/tmp"): it is used
// only when it is a real directory (not a link) owned by this process's user and not writable by
// group or others, so nobody else can plant, replace or remove what we keep in it.
class CPrivateFolder
{
    Q_DECLARE_TR_FUNCTIONS(CPrivateFolder)

public:
    // Whether `dir` is such a folder; if not, says why in *error.
    static bool check(const QByteArray &dir, QString *error = nullptr);
    // Whether what `st` describes is ours in the same way: a folder, or with `folder` false a
    // regular file, owned by this process's user (or, with `rootToo`, by root) and not writable
    // by group or others. If not, says why in *error, after "`name`: " when a name is given.
    static bool check(const struct stat &st, bool folder, const QString &name, QString *error,
                      bool rootToo = false);
    // Whether the program `file` may be run as root: a regular file (not a link) that it and
    // every folder above it, up to "/", belong to root or this process's user and are not
    // writable by group or others, so that nobody else can have planted or changed it. The path
    // to run, its folders resolved, goes to *resolved; if not, says why in *error.
    static bool checkProgram(const QString &file, QString *resolved, QString *error);
    // Opens the folder `dir` (an absolute path) for writing in it as root, walking down from "/"
    // without following a link: the folder must belong to root (or this process's user) and be
    // writable by nobody else, and so must every folder above it, except that a folder writable
    // by all may lie above when it is sticky (as /tmp): nobody else can remove or rename root's
    // entries there. Returns the folder's descriptor, or -1 with *error saying in the operator's
    // words which folder failed and why ("Папка /etc/orvida/gate доступна для записи другим
    // пользователям").
    static int openTrusted(const QByteArray &dir, QString *error);
    // The rule of openTrusted() for what `st` describes: the folder, or with `folder` false the
    // regular file, `name`; with `sticky` a folder writable by all passes when it is sticky. If
    // it fails, says why in *error in the same words.
    static bool trusted(const struct stat &st, bool folder, const QString &name, QString *error,
                        bool sticky = false);

private:
    // What makes a folder or file unsafe for root, by the rule both wordings share.
    enum class Fault { None, Kind, Owner, Writable };
    static Fault faultOf(const struct stat &st, bool folder, bool rootToo, bool sticky);

public:
    // Creates `dir` (one level) with exactly `mode`, whatever the umask, when it is missing; then
    // checks it.
    static bool ensure(const QByteArray &dir, mode_t mode, QString *error = nullptr);
};

#endif // CPRIVATEFOLDER_H
