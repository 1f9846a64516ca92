#ifndef CPACKAGELIST_H
#define CPACKAGELIST_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVector>

// The two package files of package mode: the offer file named on the command line and the
// package list file in the hand-over folder. Both hold one package a line, "path|caption";
// fields are split at "|" (empty fields count, further fields are ignored) and read and written
// in the system locale's encoding.
class CPackageList
{
    Q_DECLARE_TR_FUNCTIONS(CPackageList)

public:
    struct Entry {
        QString file;    // the package file path, as handed to the package tool
        QString caption; // the text shown for it

        // The file's name, without its folder.
        QString fileName() const;
        // What a box or a row shows for it: the caption, or the file's name when it has none.
        QString shownCaption() const;

        bool operator==(const Entry &other) const
        {
            return file == other.file && caption == other.caption;
        }
    };

    // The offer file as read.
    struct Offer {
        QVector<Entry> entries;
        QList<int> refusedLines; // numbers, from 1, of the lines that are not offered
    };

    static const QString listFileName; // "packages.list" in the hand-over folder

    // An offer lists a few packages; beyond these it is no offer file, and reading it would stall
    // the start or exhaust the memory.
    static constexpr qint64 maxOfferSize = 16 * 1024 * 1024;
    static constexpr int maxLineLength = 64 * 1024; // bytes, without the line end

    // One line of either file; a line without "|" is all path and an empty caption.
    static Entry parseLine(const QString &line);

    // Reads the offer file: one entry a line. Blank and white-space-only lines are no packages.
    // A line holding a NUL byte is refused: the tool would be handed only the part before it,
    // which is not the path that is shown. A file that is not a regular file (a FIFO, a device),
    // is larger than maxOfferSize or has a line longer than maxLineLength is not read; *error
    // then says so in the operator's words.
    static bool readOffer(const QString &path, Offer *offer, QString *error = nullptr);

    // The package list file's content: "path|caption\n" for each entry.
    static QByteArray format(const QVector<Entry> &entries);

    // The entries as the lines of the list file, for the run log.
    static QString toText(const QVector<Entry> &entries);

    // Replaces the package list file, for whatever runs after this program; it is always written
    // through the hand-over folder. The run itself never reads it back.
    static bool writeList(const QVector<Entry> &entries, QString *error = nullptr);

private:
    // The file's bytes, within the limits above.
    static bool readBounded(const QString &path, QByteArray *bytes, QString *error);
};

#endif // CPACKAGELIST_H
