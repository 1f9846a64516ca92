// A field's value and name lists and its range, from their texts: the text forms that values()
// and selNames() give read back (through the usual constructor, and through a copy) to the same
// text forms; a selective field holds one element per item before the first empty one; the
// length text of lenS() reads back to the same length and decimal places; setFlg() takes the
// selection bits alone when they change.
//
// Input: type, flags, then NUL-separated texts: values, names, length.
// Seeds: fuzz/seeds/trecdef_lists

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

using ORVIDA::TFld;

namespace
{

// Items before the first empty one, as the lists count them.
size_t itemCount(const std::string &text)
{
    size_t count = 0;
    for (size_t begin = 0; begin < text.size(); ++count) {
        const size_t end = text.find(';', begin);
        if (end == begin) break;
        if (end == std::string::npos) return count + 1;
        begin = end + 1;
    }
    return count;
}

TFld::Type typeOf(uint8_t byte)
{
    static const TFld::Type types[] = {TFld::Boolean, TFld::Integer, TFld::Real, TFld::String,
                                       TFld::Opaque};
    return types[byte % 5];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const TFld::Type type = typeOf(input.byte());
    const unsigned flags = input.byte();
    const std::string values = input.text();
    const std::string names = input.text();
    const std::string length = input.text();

    const TFld field("f", "d", type, flags, length.c_str(), "", values.c_str(), names.c_str());
    const bool selective = flags & TFld::Selective;

    if (selective && type != TFld::Opaque) {
        const size_t count = itemCount(values);
        switch (type) {
        case TFld::String:
            FUZZ_CHECK(field.selValS().size() == count);
            break;
        case TFld::Integer:
            FUZZ_CHECK(field.selValI().size() == count);
            break;
        case TFld::Real:
            FUZZ_CHECK(field.selValR().size() == count);
            break;
        default:
            FUZZ_CHECK(field.selValB().size() == count);
            break;
        }
        FUZZ_CHECK(field.selNm().size() == itemCount(names));
    }
    if (!selective && (type == TFld::Integer || type == TFld::Real))
        FUZZ_CHECK((type == TFld::Integer ? field.selValI().size() : field.selValR().size()) == 2);

    // values() always writes integers in decimal: read back in decimal too.
    const unsigned decimalFlags =
        type == TFld::Integer ? flags & ~unsigned(TFld::IntHex | TFld::IntOct) : flags;
    const TFld reread("f", "d", type, decimalFlags, field.lenS().c_str(), "",
                      field.values().c_str(), field.selNames().c_str());
    FUZZ_CHECK(reread.values() == field.values());
    FUZZ_CHECK(reread.selNames() == field.selNames());
    FUZZ_CHECK(reread.len() == field.len());
    FUZZ_CHECK(reread.dec() == field.dec());
    FUZZ_CHECK(reread.dec() >= -16 && reread.dec() <= 15);

    const TFld copy(field, "g");
    FUZZ_CHECK(copy.name() == "g");
    FUZZ_CHECK(copy.values() == field.values());
    FUZZ_CHECK(copy.selNames() == field.selNames());
    TFld assigned;
    assigned = field;
    FUZZ_CHECK(assigned.values() == field.values());
    FUZZ_CHECK(assigned.selNames() == field.selNames());

    const unsigned newFlags = input.byte();
    TFld changed(field);
    changed.setFlg(newFlags);
    const unsigned expected =
        ((flags ^ newFlags) & 0x03) ? (flags & ~0x03u) | (newFlags & 0x03u) : newFlags;
    FUZZ_CHECK(changed.flg() == expected);
    return 0;
}
