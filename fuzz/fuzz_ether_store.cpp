// The interface settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same interfaces, and writing that again
// gives the same bytes. Every element written with two attributes or more gives them in an order
// that an element of its name in the file gave them: never in the order of the DOM's hash.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "storeproperty.h"

#include "config/cxmlhandler.h"
#include "config/storecontents.h"

#include <QSet>
#include <QXmlStreamReader>

namespace
{

// Each element of `bytes` with two attributes or more, as its name and its attributes' names in
// order; false if the reader cannot read the bytes whole.
bool attributeOrders(const QByteArray &bytes, QSet<QStringList> *orders)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.size() < 2) continue;
        QStringList order{reader.qualifiedName().toString()};
        for (const QXmlStreamAttribute &attribute : attributes)
            order.append(attribute.qualifiedName().toString());
        orders->insert(order);
    }
    return !reader.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkStoreProperty<CXmlHandler>(data, size, QStringLiteral("ether.xml"), storetest::written);

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QSet<QStringList> given, written;
    // Only where the stream reader reads the input as the store did: it knows fewer encodings.
    if (attributeOrders(input, &given) &&
        attributeOrders(fuzz::readFile(fuzz::scratchFile(QStringLiteral("ether.xml"))), &written))
        FUZZ_CHECK(given.contains(written));
    return 0;
}
