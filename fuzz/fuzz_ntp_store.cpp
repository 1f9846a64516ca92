// The time-sync settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same settings, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "storeproperty.h"

#include "config/cxmlntphandler.h"

#include <QList>
#include <QPair>

namespace
{

QList<QPair<QString, QString>> settings(CXmlNtpHandler &store)
{
    QList<QPair<QString, QString>> entries;
    const QMap<QString, QString> *map = store.getMap();
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        entries.append({it.key(), it.value()});
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkStoreProperty<CXmlNtpHandler>(data, size, QStringLiteral("ntp.xml"), settings);
    return 0;
}
