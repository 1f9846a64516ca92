// The offer file: the entries read from any bytes, written as the package list and read back,
// are the same entries, whatever the locale's encoding (the first byte picks one).
//
// Seeds: fuzz/seeds/offer

#include "fuzzsupport.h"

#include "chandoverdir.h"
#include "package/cpackagelist.h"

#include <QTextCodec>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzz::quietDebugChannel(), true);
    Q_UNUSED(quiet);
    if (size == 0) return 0;
    static const char *const codecs[] = {"UTF-8", "KOI8-R", "ISO-8859-1", "windows-1251"};
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(codecs[data[0] % 4]));
    const QString offerPath = fuzz::scratchFile(QStringLiteral("offer"));
    fuzz::writeFile(offerPath, QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1)));

    CPackageList::Offer offer;
    QString error;
    if (!CPackageList::readOffer(offerPath, &offer, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    CHandoverDir::setPath(fuzz::scratchFile(QStringLiteral("handover")));
    FUZZ_CHECK(CPackageList::writeList(offer.entries, &error));
    CPackageList::Offer again;
    FUZZ_CHECK(CPackageList::readOffer(
        CHandoverDir::path() + QLatin1Char('/') + CPackageList::listFileName, &again, &error));
    FUZZ_CHECK(again.refusedLines.isEmpty());
    FUZZ_CHECK(again.entries == offer.entries);
    return 0;
}
