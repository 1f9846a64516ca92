/*
 * Loading flattens the key elements, at whatever depth they stand, into one multimap; writing goes
 * the other way and builds a new tree from that map alone. Callers change settings by editing the
 * map in place, so a write takes the map as it is at that moment, and whatever the map does not
 * hold is not carried into the written document.
 */
#include "config/cxmlntphandler.h"

#include "config/settingslines.h"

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

// The field of the time-sync page that an element of a written document comes from
// ("ntp, Дополнительные параметры"), for the box of a write that was refused.
QString fieldOf(const QDomElement &element)
{
    const QString tag = element.tagName();
    QString field = tag;
    // Two element names share one label; a name without a label, such as driftfile, is shown as it
    // stands: "ntp, driftfile".
    if (tag == QLatin1String("server_ip") || tag == QLatin1String("restrict_server"))
        field = CXmlNtpHandler::tr("IP-адрес сервера");
    else if (tag == QLatin1String("APPEND"))
        field = CXmlNtpHandler::tr("Дополнительные параметры");
    return CXmlNtpHandler::tr("ntp, %1").arg(field);
}

} // namespace

CXmlNtpHandler::CXmlNtpHandler(QString path, QObject *parent)
    : QObject(parent),
      file(std::move(path), {tr("Ошибка открытия файла: "), tr("Ошибка в структуре файла: "),
                             tr("Ошибка записи файла:")}),
      map(std::make_unique<QMultiMap<QString, QString>>())
{
    file.setFieldNames(fieldOf);
    load();
}

CXmlNtpHandler::~CXmlNtpHandler() = default;

QMap<QString, QString> *CXmlNtpHandler::getMap()
{
    // The store keeps ownership: the pointer is good only as long as this object lives.
    return map.get();
}

const QString &CXmlNtpHandler::filePath() const
{
    return file.path();
}

// Adds to the map without clearing it, so it counts on starting from an empty one. A refused file
// leaves that map empty, which keeps writeToXmlFile() from writing.
void CXmlNtpHandler::load()
{
    if (!file.read(doc, CSettingsFile::Rewrite::Values)) return;
    traverseNode(doc.documentElement());
    // Every entry is written back, so every key keeps the file's order, not only the lines.
    const QStringList keys = map->uniqueKeys();
    // QMultiMap puts the newest of equal keys first: APPEND lines "a", "b" are held as "b", "a"
    // after the walk and must be turned round.
    for (const QString &key : keys)
        SettingsLines::reverseEntries(*map, key);
}

bool CXmlNtpHandler::writeToXmlFile()
{
    if (map->isEmpty()) {
        qDebug("[ОШИБКА]--делаем--return");
        return false;
    }
    return file.save(document());
}

bool CXmlNtpHandler::ensureSaved()
{
    // Hands over a function rather than a document, so that the map is read when the function is
    // called.
    return file.ensureSaved([this] { return document(); });
}

QDomDocument CXmlNtpHandler::document()
{
    const QString rootTag = QStringLiteral("ntp");
    QDomDocument out(rootTag);
    QDomElement root = out.createElement(rootTag);
    out.appendChild(root);
    // Map order sorts by key, capitals first: APPEND, driftfile, restrict_server, server_ip,
    // whatever order the file had.
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        root.appendChild(makeElement(out, it.key(), it.value()));
    return out;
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
            // An element without text still makes an entry, with an empty value.
            if (isKey(element.tagName())) map->insert(element.tagName(), element.text());
        }
        traverseNode(child);
    }
}
