#ifndef STORECONTENTS_H
#define STORECONTENTS_H

// What the settings stores hold, as plain lists to compare: for the store tests and the fuzz
// targets alike, so Qt Core only.

#include "config/cxmlhandler.h"
#include "config/cxmlntphandler.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace storetest
{

using Entries = QList<QPair<QString, QString>>;
using Interfaces = QList<Entries>;

// The interface list as (key, value) pairs in each map's own order.
inline Interfaces interfacesOf(CXmlHandler &store)
{
    Interfaces result;
    for (const QMultiMap<QString, QString> *map : *store.getList()) {
        Entries entries;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            entries.append({it.key(), it.value()});
        result.append(entries);
    }
    return result;
}

// What a write keeps of the interface list: of the keys written once only the first entry.
inline Interfaces written(CXmlHandler &store)
{
    static const QStringList once{QStringLiteral("NAME"), QStringLiteral("ADDRESS"),
                                  QStringLiteral("NETMASK"), QStringLiteral("GATEWAY")};
    Interfaces result = interfacesOf(store);
    for (Entries &entries : result) {
        for (int i = entries.size() - 1; i > 0; --i) {
            if (once.contains(entries.at(i).first) &&
                entries.at(i - 1).first == entries.at(i).first)
                entries.removeAt(i);
        }
    }
    return result;
}

// The time-sync settings as (key, value) pairs in the map's order.
inline Entries settingsOf(CXmlNtpHandler &store)
{
    Entries entries;
    const QMap<QString, QString> *map = store.getMap();
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        entries.append({it.key(), it.value()});
    return entries;
}

} // namespace storetest

#endif // STORECONTENTS_H
