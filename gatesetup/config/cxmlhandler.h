#ifndef CXMLHANDLER_H
#define CXMLHANDLER_H

#include "config/csettingsfile.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QString>

#include <memory>

// The interface settings store: reads "ether.xml" once, at construction, into one map per IFACE
// element (key element name -> text), and writes the whole file back from those maps whenever
// the pages ask. Of the keys written once the first in map order is the file's later element;
// the APPEND lines run in file order. It never creates the file: without a readable,
// well-formed file holding IFACE elements it has no interfaces and never writes.
class CXmlHandler : public QObject
{
    Q_OBJECT

public:
    explicit CXmlHandler(QString path, QObject *parent = nullptr);
    ~CXmlHandler() override;

    // The store's own interface list, in the file's IFACE order; callers edit the maps in place.
    QList<QMultiMap<QString, QString> *> *getList();

    const QString &filePath() const;
    // Why the file was not taken, in the operator's words; empty when it was read.
    const QString &refusal() const { return file.refusal(); }

    // The interface the map at `index` of the interface list stands for, as the operator knows
    // it: the first is bond0, the second bond1.
    static QString interfaceName(int index);

    // Reads the file into the document and the interface list; the constructor calls it.
    void load();

    // Rebuilds the IFACE elements from the interface list (appended after the other children of
    // their parent) and replaces the file with the whole document. Returns whether it did; a
    // failure has been shown to the operator (once, until a write succeeds again).
    bool writeToXmlFile();

    // Makes sure the file holds the interface list once a write was tried, writing it again
    // where it does not; a failure is shown every time. Returns whether the file holds it.
    bool ensureSaved();
    // Whether the last write of the file failed, so that it lacks the latest edits.
    bool lastWriteFailed() const { return file.lastWriteFailed(); }

    QDomElement makeElement(QDomDocument &doc, QString tagName, QString text);

    // Walks below `node` in document order: each IFACE element opens a new map in `list`, each
    // key element adds its text to the map opened last.
    void traverseNode(const QDomNode &node, QList<QMultiMap<QString, QString> *> *list);
    // Collects every IFACE element below `node`, in document order.
    void traverseNodeFillDellList(const QDomNode &node);
    // Takes every IFACE element below `node` out of the document and remembers its parent.
    void traverseNodeDell(const QDomNode &node);

private:
    // The document with its IFACE elements rebuilt from the interface list.
    QDomDocument document();
    // The interfaces of `document` into `ifaces`, their APPEND lines in file order.
    void readInterfaces(const QDomDocument &document, QList<QMultiMap<QString, QString> *> *ifaces);
    // Whether the interfaces read would read back the same once written.
    bool writtenReadsBack();

    CSettingsFile file;
    std::unique_ptr<QList<QMultiMap<QString, QString> *>> list;
    QMultiMap<QString, QString> *currentMap = nullptr;
    QList<QDomElement> dellList;
    QDomDocument doc;
    QDomElement ifaceParent;
};

#endif // CXMLHANDLER_H
