#ifndef CSETTINGSFILE_H
#define CSETTINGSFILE_H

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <functional>

// One settings file as the two stores read and write it: a file is taken only if what the
// program writes from it reads back the same, every write replaces it durably, and every
// failure reaches the operator in a box. The stores differ only in the texts of their boxes.
class CSettingsFile
{
    Q_DECLARE_TR_FUNCTIONS(CSettingsFile)

public:
    // The texts of a store's boxes; the path follows each directly.
    struct Texts {
        QString openError;
        QString structureError;
        QString writeError;
    };

    // Real files nest three levels deep. Anything much deeper is refused before the DOM sees
    // it: the DOM's recursion overflows the stack some thousands of levels down.
    static constexpr int maxDepth = 256;

    CSettingsFile(QString path, Texts texts);

    const QString &path() const;

    // How a refused write names the field a text comes from, given the element that holds the
    // text ("bond0, Дополнительные параметры"); without one, or when it gives nothing, the box
    // names the file alone.
    void setFieldNames(std::function<QString(const QDomElement &element)> fieldOf);

    // Reads and parses the file into `doc` (no namespace processing). A file that cannot be
    // opened gets the box with the open error. The box with the structure error goes to a file
    // that is not well-formed XML 1.0 (an empty file included), declares an encoding Qt does not
    // know, holds bytes that are not valid in its encoding (UTF-8 when it declares none), refers
    // to a character XML forbids or nests elements deeper than maxDepth: the DOM would take such
    // a file, but would write it back changed or as one it refuses. Returns whether `doc` now
    // holds the file.
    bool read(QDomDocument &doc);

    // Replaces the file with `doc` laid out with an indent of one space. The text is written
    // aside in the same folder, flushed to disk and renamed over the old file, whose mode, owner
    // and group it takes; the encoding is the one the document's XML declaration names, UTF-8
    // when it names none, never the locale's. A document holding a text that would not read
    // back (a character XML forbids; beyond U+FFFF in an encoding that is not Unicode) is not
    // written; its box names the field and the character. On failure the old file stays as it
    // was, the reason goes to the debug channel and a box says what failed, once: the same
    // failure stays quiet until a write succeeds again, so that the operator can go on typing.
    // Returns whether the file was replaced.
    bool save(const QDomDocument &doc);

    // Once a save was tried, makes sure the file holds what save() would write for `document()`,
    // and writes it again where it does not. A failure shows the box even if an earlier one was
    // shown. Returns whether the file holds it; without any save it is left alone and counts as
    // holding what was read.
    bool ensureSaved(const std::function<QDomDocument()> &document);

    // An element `tagName` of `doc` holding `text` as its one text node, or nothing when `text`
    // is empty; not yet inserted anywhere.
    static QDomElement makeElement(QDomDocument &doc, const QString &tagName, const QString &text);

private:
    // The modal error box of the stores, titled "Инсталляция".
    static void showError(const QString &text);
    // Writes `doc`; a failure shows its box if `alwaysShow` or if it is not the one shown last
    // since the last success.
    bool write(const QDomDocument &doc, bool alwaysShow);
    bool replace(const QByteArray &content);
    // The box's text for a text that would not read back; `at` is the character's position in it.
    QString refusal(const QDomNode &text, int at) const;

    QString m_path;
    Texts m_texts;
    std::function<QString(const QDomElement &)> m_fieldOf;
    bool m_saveTried = false;
    QString m_shownFailure;
};

#endif // CSETTINGSFILE_H
