#ifndef CPACKAGELIST_H
#define CPACKAGELIST_H

#include <QByteArray>
#include <QString>
#include <QVector>

class QFile;

// The two package files of package mode: the offer file named on the command line and the
// package list file in the hand-over folder. Both hold one package a line, "path|caption";
// fields are split at "|" (empty fields count, further fields are ignored) and read and written
// in the system locale's encoding.
class CPackageList
{
public:
    struct Entry {
        QString file;    // the package file path, as handed to the package tool
        QString caption; // the text shown for it

        bool operator==(const Entry &other) const
        {
            return file == other.file && caption == other.caption;
        }
    };

    static const QString listFileName; // "packages.list" in the hand-over folder

    // One line of either file; a line without "|" is all path and an empty caption.
    static Entry parseLine(const QString &line);

    // Reads the offer file: one entry a line, empty lines included.
    static bool readOffer(const QString &path, QVector<Entry> *entries, QString *error = nullptr);

    // The package list file's content: "path|caption\n" for each entry.
    static QByteArray format(const QVector<Entry> &entries);

    // Replaces the package list file; it is always written through the hand-over folder.
    static bool writeList(const QVector<Entry> &entries, QString *error = nullptr);
    // Reads the package list file back, only from the trusted hand-over folder.
    static bool readList(QVector<Entry> *entries, QString *error = nullptr);

private:
    static QVector<Entry> readLines(QFile &file);
};

#endif // CPACKAGELIST_H
