#include "config/cxmlhandler.h"

#include "config/settingslines.h"

#include <QDebug>

namespace
{

const QString ifaceTag = QStringLiteral("IFACE");
const QString appendTag = QStringLiteral("APPEND");
// Written back once each, in this order, ahead of the APPEND lines.
const QString singleKeys[] = {QStringLiteral("NAME"), QStringLiteral("ADDRESS"),
                              QStringLiteral("NETMASK"), QStringLiteral("GATEWAY")};

bool isKey(const QString &tag)
{
    if (tag == appendTag) return true;
    for (const QString &key : singleKeys) {
        if (tag == key) return true;
    }
    return false;
}

// Whether a key element stands anywhere below `node`: the reader takes those for the
// interface's, so they are written as its keys, not kept where they stood.
bool holdsKey(const QDomNode &node)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (isKey(child.tagName()) || holdsKey(child)) return true;
    }
    return false;
}

bool isIface(const QDomNode &node)
{
    return node.isElement() && node.toElement().tagName() == ifaceTag;
}

// The field of the bond pages that a key element of a written document comes from
// ("bond0, Дополнительные параметры"), for the box of a write that was refused.
QString fieldOf(const QDomElement &key)
{
    const QDomElement iface = key.parentNode().toElement();
    if (!isIface(iface)) return QString();
    int index = 0;
    for (QDomElement before = iface.previousSiblingElement(ifaceTag); !before.isNull();
         before = before.previousSiblingElement(ifaceTag))
        ++index;
    const QString tag = key.tagName();
    QString field = tag;
    if (tag == QLatin1String("ADDRESS"))
        field = CXmlHandler::tr("IP-адрес");
    else if (tag == QLatin1String("NETMASK"))
        field = CXmlHandler::tr("Маска сети");
    else if (tag == QLatin1String("GATEWAY"))
        field = CXmlHandler::tr("Шлюз");
    else if (tag == appendTag)
        field = CXmlHandler::tr("Дополнительные параметры");
    return CXmlHandler::tr("%1, %2").arg(CXmlHandler::interfaceName(index), field);
}

} // namespace

CXmlHandler::CXmlHandler(QString path, QObject *parent)
    : QObject(parent),
      file(std::move(path), {tr("Ошибка открытия файла : "), tr("Ошибка в структуре файла : "),
                             tr("Ошибка записи файла ")}),
      list(std::make_unique<QList<QMultiMap<QString, QString> *>>())
{
    file.setFieldNames(fieldOf);
    load();
}

CXmlHandler::~CXmlHandler()
{
    qDeleteAll(*list);
}

QList<QMultiMap<QString, QString> *> *CXmlHandler::getList()
{
    return list.get();
}

const QString &CXmlHandler::filePath() const
{
    return file.path();
}

QString CXmlHandler::interfaceName(int index)
{
    return QStringLiteral("bond%1").arg(index);
}

void CXmlHandler::load()
{
    if (!file.read(doc, CSettingsFile::Rewrite::Document)) return;
    readInterfaces(doc, list.get());
    // A setting outside its IFACE element stays where it is when the IFACE elements are
    // rebuilt, and would then be read a second time: such a file is refused as any other that
    // cannot be written back as read.
    if (!writtenReadsBack()) {
        qDeleteAll(*list);
        list->clear();
        file.refuse(doc, QStringLiteral("written, its interfaces would read back otherwise"),
                    tr("записанный программой, файл читался бы иначе: настройка стоит вне "
                       "элемента IFACE"));
    }
}

void CXmlHandler::readInterfaces(const QDomDocument &document,
                                 QList<QMultiMap<QString, QString> *> *ifaces)
{
    currentMap = nullptr;
    traverseNode(document.documentElement(), ifaces);
    for (QMultiMap<QString, QString> *map : qAsConst(*ifaces))
        SettingsLines::reverseEntries(*map, appendTag);
}

bool CXmlHandler::writtenReadsBack()
{
    // Written on a copy, so that the document read stays as it is.
    const QDomDocument read = doc;
    doc = read.cloneNode(true).toDocument();
    QList<QMultiMap<QString, QString> *> again;
    readInterfaces(document(), &again);
    doc = read;
    bool same = again.size() == list->size();
    for (int i = 0; same && i < again.size(); ++i) {
        // What a write keeps: the first value of a key written once, every APPEND line.
        const QMultiMap<QString, QString> &before = *list->at(i), &after = *again.at(i);
        for (const QString &key : singleKeys)
            same = same && before.value(key) == after.value(key) &&
                   before.contains(key) == after.contains(key);
        same = same && before.values(appendTag) == after.values(appendTag);
    }
    qDeleteAll(again);
    return same;
}

bool CXmlHandler::writeToXmlFile()
{
    if (list->isEmpty()) {
        qDebug("[ОШИБКА]--делаем--return");
        return false;
    }
    return file.save(document());
}

bool CXmlHandler::ensureSaved()
{
    return file.ensureSaved([this] { return document(); });
}

QDomDocument CXmlHandler::document()
{
    dellList.clear();
    traverseNodeFillDellList(doc.documentElement());
    traverseNodeDell(doc.documentElement());

    for (int i = 0; i < dellList.size(); ++i) {
        // The element itself with its attributes; its key elements anew from the list.
        const QDomElement old = dellList.at(i);
        QDomElement iface = old.cloneNode(false).toElement();
        ifaceParent.appendChild(iface);
        if (i < list->size()) {
            const QMultiMap<QString, QString> &settings = *list->at(i);
            for (const QString &key : singleKeys) {
                const auto it = settings.find(key);
                if (it != settings.end()) iface.appendChild(makeElement(doc, key, it.value()));
            }
            for (auto it = settings.find(appendTag); it != settings.end() && it.key() == appendTag;
                 ++it)
                iface.appendChild(makeElement(doc, appendTag, it.value()));
        }
        // What the pages do not edit (comments, elements of other names) stays, after the keys.
        for (QDomNode child = old.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // Interfaces within are rebuilt where they stand.
            const bool key = child.isElement() && (isKey(child.toElement().tagName()) ||
                                                   isIface(child) || holdsKey(child));
            const bool blank = child.isText() && child.nodeValue().trimmed().isEmpty();
            if (!key && !blank) iface.appendChild(child.cloneNode(true));
        }
    }
    return doc;
}

QDomElement CXmlHandler::makeElement(QDomDocument &document, QString tagName, QString text)
{
    return CSettingsFile::makeElement(document, tagName, text);
}

void CXmlHandler::traverseNode(const QDomNode &node, QList<QMultiMap<QString, QString> *> *ifaces)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            const QDomElement element = child.toElement();
            const QString tag = element.tagName();
            if (tag == ifaceTag) {
                ifaces->append(new QMultiMap<QString, QString>);
                currentMap = ifaces->last();
            } else if (currentMap && isKey(tag)) {
                // A key element ahead of every IFACE element has no interface and is dropped.
                currentMap->insert(tag, element.text());
            }
        }
        traverseNode(child, ifaces);
    }
}

void CXmlHandler::traverseNodeFillDellList(const QDomNode &node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (isIface(child)) dellList.append(child.toElement());
        traverseNodeFillDellList(child);
    }
}

void CXmlHandler::traverseNodeDell(const QDomNode &node)
{
    QDomNode parent = node;
    QDomNode child = parent.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (isIface(child)) {
            if (parent.removeChild(child).isNull()) qDebug("not delete");
            ifaceParent = parent.toElement();
        } else {
            traverseNodeDell(child);
        }
        child = next;
    }
}
