/*
 * Keeps chosen values of an XML file in a multimap and writes them back as a new document. The
 * constructor loads the file at once, and traverseNode() collects the elements whose tag is in
 * keyTags, at whatever depth they stand. Callers edit the map through getMap(), and
 * writeToXmlFile() carries their changes to the file.
 */
#include "cxmlntphandler.h"

#include "csettingsfile.h"

#include <QDebug>

namespace
{

const QString keyTags[] = {QStringLiteral("server_ip"), QStringLiteral("restrict_server"),
                           QStringLiteral("driftfile"), QStringLiteral("APPEND")};

bool isKey(const QString &tag)
{
    for (const QString &key : keyTags) {
        if (tag == key) return true;
    }
    return false;
}

} // namespace

CXmlNtpHandler::CXmlNtpHandler(QString filePath, QObject *parent)
    : QObject(parent), path(std::move(filePath)),
      map(std::make_unique<QMultiMap<QString, QString>>())
{
    load();
}

CXmlNtpHandler::~CXmlNtpHandler() = default;

QMap<QString, QString> *CXmlNtpHandler::getMap()
{
    return map.get();
}

void CXmlNtpHandler::load()
{
    if (!CSettingsFile::read(path, doc, tr("Ошибка открытия файла: "),
                             tr("Ошибка в структуре файла: ")))
        return;
    traverseNode(doc.documentElement());
}

void CXmlNtpHandler::writeToXmlFile()
{
    // An empty map leaves the file untouched instead of replacing it with a bare root.
    if (map->isEmpty()) {
        qDebug("[ОШИБКА]--делаем--return");
        return;
    }

    // Built from the map alone, so entries come out flat under the root, in key order.
    const QString rootTag = QStringLiteral("ntp");
    QDomDocument out(rootTag);
    QDomElement root = out.createElement(rootTag);
    out.appendChild(root);
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        root.appendChild(makeElement(out, it.key(), it.value()));

    CSettingsFile::save(path, out, tr("Ошибка записи файла:"));
}

QDomElement CXmlNtpHandler::makeElement(QDomDocument &document, QString tagName, QString text)
{
    return CSettingsFile::makeElement(document, tagName, text);
}

void CXmlNtpHandler::traverseNode(const QDomNode &node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            const QDomElement element = child.toElement();
            // The multimap keeps every value of a repeated tag.
            if (isKey(element.tagName())) map->insert(element.tagName(), element.text());
        }
        traverseNode(child);
    }
}
