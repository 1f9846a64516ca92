#ifndef CXMLNTPHANDLER_H
#define CXMLNTPHANDLER_H

#include "config/csettingsfile.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>

#include <memory>

// The time-sync settings store: reads "ntp.xml" once, at construction, into one settings map
// (key element name -> text, several entries per key, equal keys in file order), and writes a
// fresh document from that map whenever the page asks. It never creates the file: without a
// readable, well-formed file holding a key element its map is empty and it never writes.
class CXmlNtpHandler : public QObject
{
    Q_OBJECT

public:
    explicit CXmlNtpHandler(QString path, QObject *parent = nullptr);
    ~CXmlNtpHandler() override;

    // The store's own settings map; callers edit it in place. The object is a QMultiMap, so
    // static_cast<QMultiMap<QString, QString> *>(getMap())->insert() adds an entry ahead of the
    // others of its key, as QMap::insertMulti did.
    QMap<QString, QString> *getMap();

    const QString &filePath() const;
    // Why the file was not taken, in the operator's words; empty when it was read.
    const QString &refusal() const { return file.refusal(); }

    // Reads the file into the document and the settings map; the constructor calls it.
    void load();

    // Replaces the file with a document of type "ntp" holding one element per map entry, in map
    // order. Returns whether it did; a failure has been shown to the operator (once, until a
    // write succeeds again).
    bool writeToXmlFile();

    // Makes sure the file holds the settings map once a write was tried, writing it again where
    // it does not; a failure is shown every time. Returns whether the file holds it.
    bool ensureSaved();
    // Whether the last write of the file failed, so that it lacks the latest edits.
    bool lastWriteFailed() const { return file.lastWriteFailed(); }

    QDomElement makeElement(QDomDocument &doc, QString tagName, QString text);

    // Walks below `node` in document order, adding an entry for every key element met.
    void traverseNode(const QDomNode &node);

private:
    // A document of type "ntp" holding one element per map entry, in map order.
    QDomDocument document();

    CSettingsFile file;
    QDomDocument doc;
    std::unique_ptr<QMultiMap<QString, QString>> map;
};

#endif // CXMLNTPHANDLER_H
