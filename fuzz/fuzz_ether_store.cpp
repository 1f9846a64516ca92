// The interface settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same interfaces, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "fuzzsupport.h"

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
    static const bool quiet = (fuzz::quietDebugChannel(), true);
    Q_UNUSED(quiet);
    const QString path = fuzz::scratchFile(QStringLiteral("ether.xml"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    fuzz::writeFile(path, bytes);

    Interfaces first;
    {
        CXmlHandler store(path);
        if (store.getList()->isEmpty()) {
            FUZZ_CHECK(!store.writeToXmlFile());
            FUZZ_CHECK(fuzz::readFile(path) == bytes);
            return 0;
        }
        first = written(store);
        FUZZ_CHECK(store.writeToXmlFile());
    }
    const QByteArray once = fuzz::readFile(path);
    CXmlHandler second(path);
    FUZZ_CHECK(written(second) == first);
    FUZZ_CHECK(second.writeToXmlFile());
    FUZZ_CHECK(fuzz::readFile(path) == once);
    return 0;
}
