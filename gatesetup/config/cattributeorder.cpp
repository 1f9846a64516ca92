#include "config/cattributeorder.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace
{

QString keyOf(const QStringRef &element, const QXmlStreamAttributes &attributes)
{
    QStringList names;
    names.reserve(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes)
        names.append(attribute.qualifiedName().toString());
    names.sort();
    return element + QLatin1Char('\n') + names.join(QLatin1Char('\n'));
}

// The start tag `tag` as the DOM writes it (`<name a="1" b="2">` or `.../>`, a blank before each
// attribute, every value in double quotes, which it writes as &quot; inside one) rebuilt with
// its attributes in `order`. Null if the tag is not of that form or names other attributes.
QString reordered(const QStringRef &tag, const QString &element, const QStringList &order)
{
    QHash<QString, QStringRef> written; // name -> ` name="value"`
    int at = 1 + element.size();
    for (;;) {
        const int start = at;
        while (at < tag.size() && tag.at(at).isSpace())
            ++at;
        if (at >= tag.size() || tag.at(at) == QLatin1Char('>') || tag.at(at) == QLatin1Char('/'))
            break;
        const int equals = tag.indexOf(QLatin1Char('='), at);
        if (equals < 0 || equals + 1 >= tag.size() || tag.at(equals + 1) != QLatin1Char('"'))
            return QString();
        const int close = tag.indexOf(QLatin1Char('"'), equals + 2);
        if (close < 0) return QString();
        written.insert(tag.mid(at, equals - at).toString(), tag.mid(start, close + 1 - start));
        at = close + 1;
    }
    if (written.size() != order.size()) return QString();
    QString out = tag.left(1 + element.size()).toString();
    for (const QString &name : order) {
        const auto found = written.constFind(name);
        if (found == written.constEnd()) return QString();
        out += *found;
    }
    out += tag.mid(at);
    return out;
}

} // namespace

void CAttributeOrder::note(const QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.size() < 2) return;
    QStringList order;
    order.reserve(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes)
        order.append(attribute.qualifiedName().toString());
    m_orders[keyOf(reader.qualifiedName(), attributes)].append(order);
}

QString CAttributeOrder::apply(const QString &text) const
{
    if (m_orders.isEmpty()) return text;
    QString out;
    int copied = 0;
    QHash<QString, int> met; // how many of each key were written before
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.size() < 2) continue;
        const QString key = keyOf(reader.qualifiedName(), attributes);
        const auto orders = m_orders.constFind(key);
        if (orders == m_orders.constEnd()) continue;
        const QStringList &order = orders->at(std::min(met[key]++, int(orders->size()) - 1));
        // The reader stands just after the tag; no '<' is written inside one but its first.
        const int end = int(reader.characterOffset());
        const int start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (start < copied) continue;
        const QString element = reader.qualifiedName().toString();
        const QString tag = reordered(text.midRef(start, end - start), element, order);
        if (tag.isNull()) continue;
        out += text.midRef(copied, start - copied);
        out += tag;
        copied = end;
    }
    if (copied == 0) return text;
    out += text.midRef(copied);
    return out;
}
