#ifndef CHANDOVERDIR_H
#define CHANDOVERDIR_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class QFile;

// The hand-over folder ("/tmp/orvida") whose small files the steps after this program read.
// It lies in a folder every user can write to while we run as root, so it is used only when it
// is a real directory (not a link) owned by us and not writable by group or others, and every
// file is written aside and rename(2)d into place so a planted link is replaced, never followed
// (see CAtomicFile, which also makes the rename durable). Nobody else touches the folder.
class CHandoverDir
{
    Q_DECLARE_TR_FUNCTIONS(CHandoverDir)

public:
    // The folder in use: "/tmp/orvida" unless a test moved it.
    static QString path();
    // Test seam: moves the folder for the whole process.
    static void setPath(const QString &dir);

    // Creates the folder with mode 0755 when it is missing, checks it, and replaces the file
    // `name` in it with `content`, mode 0644, whatever the umask. On failure returns false and
    // says why in *error.
    static bool writeFile(const QString &name, const QByteArray &content, QString *error = nullptr);

    // Removes the file `name` from a trusted folder (a link there itself, never what it points
    // to). A missing folder or file is fine. On failure returns false and says why in *error.
    static bool removeFile(const QString &name, QString *error = nullptr);

    // Opens the file `name` of a trusted folder read-only (never through a link).
    static bool openForRead(const QString &name, QFile &file, QString *error = nullptr);
    // Whether the file `name` of a trusted folder holds exactly `content`.
    static bool holds(const QString &name, const QByteArray &content);

    // What the operator is told when the file `name` could not be written: "Ошибка записи
    // файла" and the file's path.
    static QString writeErrorText(const QString &name);
    // The same for a file that could not be removed: "Ошибка удаления файла" and its path.
    static QString removeErrorText(const QString &name);
};

#endif // CHANDOVERDIR_H
