#ifndef CSETTINGSFILE_H
#define CSETTINGSFILE_H

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

// What the two settings stores do alike with their XML files: read and parse one, replace one
// durably, and tell the operator when either fails.
class CSettingsFile
{
    Q_DECLARE_TR_FUNCTIONS(CSettingsFile)

public:
    // Reads and parses the file at `path` into `doc` (no namespace processing). When the file
    // cannot be opened, shows the error box with `openError` followed by the path; when it is
    // not well-formed (an empty file included), the box with `structureError` and the path.
    // Returns whether `doc` now holds the file.
    static bool read(const QString &path, QDomDocument &doc, const QString &openError,
                     const QString &structureError);

    // Replaces the file at `path` with `doc` laid out with an indent of one space. The text is
    // written aside in the same folder, flushed to disk and renamed over the old file, which
    // keeps its mode, owner and group; the encoding is the one the document's XML declaration
    // names, UTF-8 when it names none, never the locale's. On failure the old file stays as it
    // was, the reason goes to the debug channel and the error box shows `writeError` followed by
    // the path. Returns whether the file was replaced.
    static bool save(const QString &path, const QDomDocument &doc, const QString &writeError);

    // An element `tagName` of `doc` holding `text` as its one text node, or nothing when `text`
    // is empty; not yet inserted anywhere.
    static QDomElement makeElement(QDomDocument &doc, const QString &tagName, const QString &text);

    // The modal error box of the stores, titled "Инсталляция".
    static void showError(const QString &text);
};

#endif // CSETTINGSFILE_H
