#ifndef ORVIDA_TFLD_H
#define ORVIDA_TFLD_H

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "trecdef/io.h"
#include "trecdef/resalloc.h"
#include "trecdef/xml.h"

namespace ORVIDA
{

class TRecDef;

// Descriptor of one field of a record: name, kind of value, flags, length and, where the kind
// calls for it, the allowed values with their names or the range of two bounds.
//
// Numbers in its texts (length, values, ranges) are read and written as in the C locale whatever
// the process's locale. A decimal number beyond its type is clamped to the type's limit, never
// cut to its low bits: a decimal integer value or bound beyond 32 bits becomes INT_MIN or
// INT_MAX, a length below 0 becomes 0 and one beyond int INT_MAX, decimal places outside -16..15
// become -16 or 15. An integer value or bound read in base 16 (IntHex) or 8 (IntOct) is a bit
// pattern and is cut to its low 32 bits instead: ffffffff reads as -1, 80000000 as -2147483648,
// 100000000 as 0; values() writes them back in decimal.
//
// A field that belongs to a record definition takes that definition's lock in its setters, in
// its assignment, in copies made of it and in the operations that build texts from its lists, so
// those may run while other threads copy or change the definition. The plain accessors (name()
// to reserve(), typeIO()) and the lists returned by reference take no lock: hold
// TRecDef::fldLock() while another thread may change the field.
class TFld
{
    friend class TRecDef;

public:
    // Fixed underlying type: any stored number is a valid value of the type.
    enum Type : int { Boolean = 0, Integer = 1, Real = 4, String = 5, Opaque = 6 };
    enum AttrFlg : unsigned {
        Selective = 0x01,
        ReadOnly = 0x04,
        IntHex = 0x08,   // Integer: values in base 16
        TextArea = 0x08, // String: a multi-line editor
        IntOct = 0x10,   // Integer: values in base 8, unless IntHex
        SelEditable = 0x40
    };

    TFld();
    TFld(const char *name, const char *descr, Type type, unsigned flg, const char *valLen = "",
         const char *valDef = "", const char *vals = "", const char *nSel = "",
         const char *res = "");
    // An exact copy (lists included) under `name`, or the source's name when NULL; it belongs to
    // no record definition.
    TFld(const TFld &src, const char *name = nullptr);
    ~TFld();

    // Takes name, description, length, flags, type, default and the lists; keeps its own decimal
    // places and reserve, and stays in its record definition. There a name that another field
    // has is refused with a TError, and the field is left as it was; so is any new name while the
    // definition tells its containers of a change (a rename is a change of its field list).
    TFld &operator=(const TFld &fld);

    const std::string &name() const { return mName; }
    const std::string &descr() const { return mDescr; }
    int len() const { return mLen; }
    int dec() const { return mDec; }
    Type type() const { return static_cast<Type>(mType); }
    unsigned flg() const { return mFlg; }
    const std::string &def() const { return mDef; }
    const std::string &reserve() const { return mRes; }

    std::string lenS() const;
    IO::Type typeIO() const;
    static Type type(IO::Type tp);

    std::string values() const;
    std::string selNames() const;

    // The lists themselves. A field whose kind calls for a list that it does not have yet hands
    // out an empty one; the const forms never create a list.
    std::vector<std::string> &selValS();
    std::vector<int> &selValI();
    std::vector<double> &selValR();
    std::vector<bool> &selValB();
    std::vector<std::string> &selNm();
    const std::vector<std::string> &selValS() const;
    const std::vector<int> &selValI() const;
    const std::vector<double> &selValR() const;
    const std::vector<bool> &selValB() const;
    const std::vector<std::string> &selNm() const;

    void setFlg(unsigned flg);
    void setValues(const std::string &vls);
    void setSelNames(const std::string &slnms);

    // Value to name and back for a selective field. The integer form shows a value without a
    // name whole, however far beyond 32 bits.
    std::string selVl2Nm(const std::string &val);
    std::string selVl2Nm(long val);
    std::string selVl2Nm(double val);
    std::string selVl2Nm(bool val);
    // Without these a literal would pick the bool (text) or no (integer) overload.
    std::string selVl2Nm(const char *val) { return selVl2Nm(std::string(val ? val : "")); }
    std::string selVl2Nm(int val) { return selVl2Nm(static_cast<long>(val)); }
    std::string selNm2VlS(const std::string &name);
    long selNm2VlI(const std::string &name);
    double selNm2VlR(const std::string &name);
    bool selNm2VlB(const std::string &name);

    XMLNode *cntrCmdMake(XMLNode *parent, const std::string &path, int pos, const std::string &user,
                         const std::string &group, int perm);

private:
    using ValList = std::variant<std::monostate, std::vector<std::string>, std::vector<int>,
                                 std::vector<double>, std::vector<bool>>;

    // The lock of the record definition that the field belongs to; none for a field of its own.
    MtxAlloc ownerLock() const;
    void setType(int tp);
    void setDec(int dec);
    void assign(const TFld &fld);
    // The value list as T, or an empty one when the field holds none of that kind.
    template <class T> const std::vector<T> &vals() const;
    template <class T> std::vector<T> &valsMake();
    const std::vector<std::string> &names() const;
    bool selIs(Type tp) const; // selective and of that type

    std::string mName;
    std::string mDescr;
    int mLen = 0;
    int mDec : 5;
    int mType : 4;
    unsigned mFlg = 0;
    std::string mDef;
    std::string mRes;
    ValList mVals;
    std::optional<std::vector<std::string>> mNames;

    std::atomic<TRecDef *> mOwner{nullptr}; // the record definition holding this field, if any
};

} // namespace ORVIDA

#endif
