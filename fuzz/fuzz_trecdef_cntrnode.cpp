// The control-interface node of a field: made at the asked position among the parent's
// children, with "id", "dscr", "acs" (octal, without the write bits for a read-only field),
// "own", "grp", "len" and then the attributes the field's kind calls for, in that order and with
// those values. The values expected are worked out here from the texts the field was built
// from, with the C library, never with the field's own conversions.
//
// Input: type, flags, children already there, position, permission bits, then NUL-separated
// texts: name, description, path, user, group, values, names, length.
// Seeds: fuzz/seeds/trecdef_cntrnode

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace ORVIDA;

namespace
{

// The ';'-separated items up to the first empty one.
std::vector<std::string> itemsOf(const std::string &text)
{
    std::vector<std::string> items;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find(';', begin);
        if (end == std::string::npos) end = text.size();
        if (end == begin) break;
        items.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return items;
}

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? ";" : "") + items[i];
    return text;
}

// A decimal integer at the start of `text`, clamped to int.
long long clampedInt(const char *text, const char **end = nullptr)
{
    char *stop = nullptr;
    long long value = std::strtoll(text, &stop, 10);
    if (end) *end = stop;
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
}

// The length: the number before the first '.', clamped to int and to 0 from below.
std::string lengthOf(const std::string &text)
{
    long long length = clampedInt(text.c_str());
    return std::to_string(length < 0 ? 0 : length);
}

// What the field lists as its values: each item read as its type and flags say, then written in
// decimal (integers: a base-16 or base-8 item cut to 32 bits, a decimal one clamped), with six
// significant digits (reals, clamped to the largest double), or as 0 and 1 (truth values).
std::string valuesOf(int type, unsigned flags, const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &item : itemsOf(text)) {
        switch (type) {
        case TFld::String:
            out.push_back(item);
            break;
        case TFld::Integer: {
            const int base = (flags & TFld::IntHex) ? 16 : (flags & TFld::IntOct) ? 8 : 10;
            const long long value = std::strtoll(item.c_str(), nullptr, base);
            out.push_back(std::to_string(base == 10 ? clampedInt(item.c_str())
                                                    : (long long)(int32_t)(uint32_t)value));
            break;
        }
        case TFld::Real: {
            errno = 0;
            double value = std::strtod(item.c_str(), nullptr);
            if (errno == ERANGE && std::isinf(value)) value = std::copysign(DBL_MAX, value);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6g", value);
            out.push_back(buf);
            break;
        }
        case TFld::Boolean:
            out.push_back(clampedInt(item.c_str()) ? "1" : "0");
            break;
        default:
            return "";
        }
    }
    return joined(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int typeNumber = input.byte() % 8; // 2, 3 and 7 are types without a kind
    const unsigned flags = input.byte();
    const unsigned children = input.byte() % 4;
    const int pos = static_cast<int8_t>(input.byte());
    const int perm = input.raw<uint16_t>();
    const std::string name = input.text(), descr = input.text(), path = input.text(),
                      user = input.text(), group = input.text(), values = input.text(),
                      names = input.text(), length = input.text();

    TFld field(name.c_str(), descr.c_str(), static_cast<TFld::Type>(typeNumber), flags,
               length.c_str(), "", values.c_str(), names.c_str());
    XMLNode parent("parent");
    for (unsigned i = 0; i < children; ++i)
        parent.childAdd("other");
    XMLNode *node = field.cntrCmdMake(&parent, path, pos, user, group, perm);
    FUZZ_CHECK(node);
    FUZZ_CHECK(parent.childSize() == children + 1);
    const unsigned at = pos < 0 || unsigned(pos) >= children ? children : unsigned(pos);
    FUZZ_CHECK(parent.childGet(at) == node);
    FUZZ_CHECK(node->name() == "fld");

    const std::string full = path + "/" + name;
    char acs[16];
    std::snprintf(acs, sizeof acs, "%o",
                  static_cast<unsigned>((flags & TFld::ReadOnly) ? perm & ~0222 : perm));
    std::vector<std::pair<std::string, std::string>> expected{
        {"id", full.substr(full.rfind('/') + 1)},
        {"dscr", descr},
        {"acs", acs},
        {"own", user},
        {"grp", group},
        {"len", lengthOf(length)}};
    if (flags & TFld::Selective) {
        expected[5].second = "";
        expected.insert(expected.end(),
                        {{"tp", "str"},
                         {"dest", (flags & TFld::SelEditable) ? "sel_ed" : "select"},
                         {"sel_id", valuesOf(typeNumber, flags, values)},
                         {"sel_list", joined(itemsOf(names))}});
    } else if (typeNumber == TFld::Boolean) {
        expected.push_back({"tp", "bool"});
    } else if (typeNumber == TFld::Integer) {
        expected.push_back({"tp", (flags & TFld::IntHex)   ? "hex"
                                  : (flags & TFld::IntOct) ? "oct"
                                                           : "dec"});
    } else if (typeNumber == TFld::Real) {
        expected.push_back({"tp", "real"});
    } else if (typeNumber == TFld::String) {
        expected.push_back({"tp", "str"});
        if (flags & TFld::TextArea)
            expected.insert(expected.end(), {{"cols", "100"}, {"rows", "4"}});
    } else if (typeNumber == TFld::Opaque) {
        expected.insert(expected.end(), {{"tp", "str"}, {"cols", "100"}, {"rows", "4"}});
    }
    std::vector<std::string> attributes;
    node->attrList(attributes);
    FUZZ_CHECK(attributes.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(attributes[i] == expected[i].first);
        FUZZ_CHECK(node->attr(expected[i].first) == expected[i].second);
    }
    return 0;
}
