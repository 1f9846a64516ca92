// The time-sync settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same settings, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "fuzzsupport.h"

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
    static const bool quiet = (fuzz::quietDebugChannel(), true);
    Q_UNUSED(quiet);
    const QString path = fuzz::scratchFile(QStringLiteral("ntp.xml"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    fuzz::writeFile(path, bytes);

    QList<QPair<QString, QString>> first;
    {
        CXmlNtpHandler store(path);
        if (store.getMap()->isEmpty()) {
            FUZZ_CHECK(!store.writeToXmlFile());
            FUZZ_CHECK(fuzz::readFile(path) == bytes);
            return 0;
        }
        first = settings(store);
        FUZZ_CHECK(store.writeToXmlFile());
    }
    const QByteArray once = fuzz::readFile(path);
    CXmlNtpHandler second(path);
    FUZZ_CHECK(settings(second) == first);
    FUZZ_CHECK(second.writeToXmlFile());
    FUZZ_CHECK(fuzz::readFile(path) == once);
    return 0;
}
