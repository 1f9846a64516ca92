#ifndef STOREPROPERTY_H
#define STOREPROPERTY_H

#include "fuzzsupport.h"

#include <utility>

// The property of a settings store, the same for both: any bytes are either refused, and then
// nothing is written, or taken; a file taken and written back reads back to the same model, and
// writing that again gives the same bytes. `model(store)` is what a write keeps of the store's
// model; empty when the store holds nothing.
template <class Store, class Model>
void checkStoreProperty(const uint8_t *data, size_t size, const QString &fileName, Model model)
{
    static const bool quiet = (fuzz::quietDebugChannel(), true);
    Q_UNUSED(quiet);
    const QString path = fuzz::scratchFile(fileName);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    fuzz::writeFile(path, bytes);

    decltype(model(std::declval<Store &>())) first;
    {
        Store store(path);
        first = model(store);
        if (first.isEmpty()) {
            FUZZ_CHECK(!store.writeToXmlFile());
            FUZZ_CHECK(fuzz::readFile(path) == bytes);
            return;
        }
        FUZZ_CHECK(store.writeToXmlFile());
    }
    const QByteArray once = fuzz::readFile(path);
    Store second(path);
    FUZZ_CHECK(model(second) == first);
    FUZZ_CHECK(second.writeToXmlFile());
    FUZZ_CHECK(fuzz::readFile(path) == once);
}

#endif // STOREPROPERTY_H
