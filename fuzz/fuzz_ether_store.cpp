// The interface settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same interfaces, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "storeproperty.h"

#include "config/cxmlhandler.h"

#include <QList>
#include <QPair>

namespace
{

using Interfaces = QList<QList<QPair<QString, QString>>>;

// The interfaces as a write keeps them: of the keys written once, the first entry in map order.
Interfaces written(CXmlHandler &store)
{
    static const QStringList once{QStringLiteral("NAME"), QStringLiteral("ADDRESS"),
                                  QStringLiteral("NETMASK"), QStringLiteral("GATEWAY")};
    Interfaces result;
    for (const QMultiMap<QString, QString> *map : *store.getList()) {
        QList<QPair<QString, QString>> entries;
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (!entries.isEmpty() && once.contains(it.key()) && entries.last().first == it.key())
                continue;
            entries.append({it.key(), it.value()});
        }
        result.append(entries);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkStoreProperty<CXmlHandler>(data, size, QStringLiteral("ether.xml"), written);
    return 0;
}
