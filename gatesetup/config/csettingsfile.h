#ifndef CSETTINGSFILE_H
#define CSETTINGSFILE_H

#include "cboundedfile.h"
#include "config/cattributeorder.h"
#include "config/cxmlencoding.h"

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
    // Real files hold a few hundred bytes. A file beyond this is no settings file, and reading,
    // parsing and rewriting it on every keystroke would stall the program.
    static constexpr qint64 maxSize = 4 * 1024 * 1024;

    // What a store writes of the document it read: the document itself, edited (the interface
    // store), or only values taken from it into a new one (the time-sync store).
    enum class Rewrite { Document, Values };

    CSettingsFile(QString path, Texts texts);
    ~CSettingsFile();
    CSettingsFile(const CSettingsFile &) = delete;
    CSettingsFile &operator=(const CSettingsFile &) = delete;

    const QString &path() const;

    // How a refused write names the field a text comes from, given the element that holds the
    // text ("bond0, Дополнительные параметры"); without one, or when it gives nothing, the box
    // names the file alone.
    void setFieldNames(std::function<QString(const QDomElement &element)> fieldOf);

    // Reads and parses the file into `doc` (no namespace processing). The first read resolves
    // the path once (links the node's set-up laid are followed then, never later) and opens its
    // folder, which like every folder above it must belong to root and be writable by nobody
    // else (see CPrivateFolder::openTrusted); every later read and write goes through that
    // folder's descriptor, and the file itself must be root's and writable by nobody else too.
    // A refused folder or file gets the box with the open error and a line that says why
    // ("Папка /etc/orvida/gate доступна для записи другим пользователям."), and nothing is
    // written. Then it removes what a killed run left beside the file (see CAtomicFile), and
    // only that. A file that cannot be opened, is not a regular file (a FIFO, a device) or is
    // larger than maxSize gets the box with the open error, the latter two with a line that
    // says why. The box with the structure
    // error goes to a file that is not well-formed XML 1.0 (an empty file included), is not
    // valid in the encoding its mark or declaration gives (see CXmlEncoding), refers to a
    // character XML forbids or nests elements deeper than maxDepth: it could not be written
    // back as it is. With Rewrite::Document the document must also be one that the DOM writes
    // so that it reads back to what it writes again: the DOM puts a line end after an
    // instruction even inside a text, one more with every run. Returns whether `doc` now holds
    // the file.
    bool read(QDomDocument &doc, Rewrite rewrite);

    // Replaces the file with `doc` laid out with an indent of one space, the attributes of its
    // elements in the order the file read gave them (see CAttributeOrder), in the encoding, byte
    // order and byte-order mark it was read in; a document without an XML declaration gets the
    // one read when the encoding needs it. The rule of read() is checked again for the folder
    // and the file as they are now: a link, a FIFO or a file or folder that others may write
    // found in their place is refused with a box that says so, and never written through. The text
    // is written aside in the same folder, given the old file's mode, owner, group, ACL and
    // extended attributes, flushed to disk and renamed over the old file, and the folder is flushed
    // (see CAtomicFile). A document holding a text that would not read back (a character XML
    // forbids) is not written; its box names the field and the character. On failure the reason
    // goes to the debug channel and a box says what failed, once: the same failure stays quiet
    // until a write succeeds again, so that the operator can go on typing. Returns whether the
    // file was replaced.
    bool save(const QDomDocument &doc);

    // Once a save was tried, makes sure the file holds what save() would write for `document()`,
    // and writes it again where it does not or where the last write failed. A failure shows the
    // box even if an earlier one was shown. Returns whether the file holds it; without any save
    // it is left alone and counts as holding what was read.
    bool ensureSaved(const std::function<QDomDocument()> &document);
    // Refuses the document read(), as read() refuses a file that cannot be written back as read:
    // `reason` goes to the run log, the structure box is shown with `shown`, the reason in the
    // operator's words, and `doc` is cleared.
    void refuse(QDomDocument &doc, const QString &reason, const QString &shown);
    // Why the file was not taken, in the operator's words ("нет места на диске"); empty when it
    // was read.
    const QString &refusal() const { return m_refusal; }
    // Whether the last write failed (and no later one succeeded).
    bool lastWriteFailed() const { return !m_shownFailure.isEmpty(); }

    // An element `tagName` of `doc` holding `text` as its one text node, or nothing when `text`
    // is empty; not yet inserted anywhere.
    static QDomElement makeElement(QDomDocument &doc, const QString &tagName, const QString &text);

private:
    // The modal error box of the stores, titled "Инсталляция", with the reason and what comes
    // next as its informative text.
    static void showError(const QString &text, const QString &informative);
    // A read that failed: the box `head` and the path, with `reason`, which is kept as the
    // refusal.
    void refuseRead(const QString &head, const QString &reason);
    // A system error in the operator's words.
    static QString systemReason(int error);
    // A reason as a sentence of its own: "нет места на диске" is "Нет места на диске.".
    static QString sentence(const QString &reason);
    // Keeps in the run log that the file was `what` ("not read", "not written", ...) and why.
    void recordFailure(const QString &what, const QString &reason) const;
    // Resolves the path and opens its folder under the rule of read(); false with the reason
    // in the operator's words.
    bool openFolder(QString *why);
    // The file as resolved, for the texts that name it.
    QString filePath() const;
    // Opens the file in its folder for reading, never through a link; -1 with the reason for the
    // log in *reason and, for a refusal, the box's line in *refusal. errno stays ENOENT only
    // for a missing file.
    int openFile(QString *reason, QString *refusal) const;
    // The file's bytes, at most maxSize of them; reasons as openFile() gives them.
    CBoundedFile::Result readBytes(QByteArray *bytes, qint64 *size, QString *reason,
                                   QString *refusal) const;
    // `bytes` as a document in `doc`, their encoding in *encoding and the order of attributes in
    // *order, or why not in *reason.
    static bool parse(const QByteArray &bytes, QDomDocument &doc, CXmlEncoding *encoding,
                      CAttributeOrder *order, QString *reason, QString *shown = nullptr);
    // The bytes save() writes for `doc`; false when a text would not read back.
    bool serialize(const QDomDocument &doc, QByteArray *bytes) const;
    // The same for a document whose texts are known to read back; false when the file's
    // encoding cannot carry one of them.
    bool encode(const QDomDocument &doc, QByteArray *bytes) const;
    // Writes `doc`; a failure shows its box if `alwaysShow` or if it is not the one shown last
    // since the last success.
    bool write(const QDomDocument &doc, bool alwaysShow);
    // Writes `content` in place of the file; why not, in the operator's words, to *refusal.
    bool replace(const QByteArray &content, QString *refusal);
    // The box's text for a text that would not read back; `at` is the character's position in it.
    QString refusal(const QDomNode &text, int at) const;

    QString m_path;
    Texts m_texts;
    int m_dirFd = -1;  // the folder, once opened
    QString m_folder;  // its resolved path
    QByteArray m_name; // the file's name in it
    std::function<QString(const QDomElement &)> m_fieldOf;
    CXmlEncoding m_encoding;
    CAttributeOrder m_attributeOrder; // as the file read gives them
    QString m_declaration;            // the data of the XML declaration read, empty without one
    bool m_saveTried = false;
    QString m_shownFailure;
    QString m_refusal;
};

#endif // CSETTINGSFILE_H
