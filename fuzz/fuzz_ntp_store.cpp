// The time-sync settings store: any bytes are either refused, and then nothing is written, or
// taken; a file taken and written back reads back to the same settings, and writing that again
// gives the same bytes.
//
// Seeds: tests/gatesetup/config/fixtures/stores tests/gatesetup/config/fixtures/encodings
// Seeds: gatesetup/defaults
// Dictionary: xml.dict

#include "storeproperty.h"

#include "config/cxmlntphandler.h"
#include "config/storecontents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkStoreProperty<CXmlNtpHandler>(data, size, QStringLiteral("ntp.xml"), storetest::settingsOf);
    return 0;
}
