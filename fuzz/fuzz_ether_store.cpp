// The interface settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same interfaces, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "storeproperty.h"

#include "config/cxmlhandler.h"
#include "config/storecontents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkStoreProperty<CXmlHandler>(data, size, QStringLiteral("ether.xml"), storetest::written);
    return 0;
}
