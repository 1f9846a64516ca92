/*
 * Keeps a field's type, flags, values and names, and converts the lists to and from ';'-separated
 * texts. The type and the flags together decide what the value list holds: the choices of a
 * selective field, paired by position with the names, or the two bounds of an Integer or Real
 * range. Texts are parsed by the flags in force at that moment, so type and flags have to be set
 * before values and names. Setters and text builders first take the lock of the definition holding
 * the field; the private helpers that read the lists leave that to their callers.
 */
#include "trecdef/tfld.h"

#include <algorithm>

#include "cnumber.h"
#include "lockpair.h"
#include "sepitem.h"
#include "trecdef/tcntrnode.h"
#include "trecdef/terror.h"
#include "trecdef/tmess.h"
#include "trecdef/trecdef.h"
#include "trecdef/tsys.h"

namespace ORVIDA
{

namespace
{

std::string str(const char *s)
{
    return s ? s : "";
}

// The ';'-separated items of a text up to the first empty one.
std::vector<std::string> items(const std::string &txt)
{
    std::vector<std::string> ret;
    size_t off = 0;
    // An empty item cannot be told from the end of the text, so "1;;3" gives the single item "1".
    for (std::string_view it; !(it = sepItem(txt, 0, ';', &off)).empty();)
        ret.emplace_back(it);
    return ret;
}

template <class T, class Conv> std::vector<T> parseItems(const std::string &txt, Conv conv)
{
    std::vector<std::string> its = items(txt);
    std::vector<T> ret(its.size());
    for (size_t i = 0; i < its.size(); ++i)
        ret[i] = conv(its[i]);
    return ret;
}

// Decimal text is a quantity, clamped to int; hexadecimal and octal text is a bit pattern, cut to
// 32 bits so that distinct patterns stay distinct.
int parseInt(const std::string &txt, int base)
{
    return base == 10 ? cToInt(txt.c_str()) : cToInt32Bits(txt.c_str(), base);
}

// Each element followed by ';', without the last one.
template <class T, class Conv> std::string join(const std::vector<T> &list, Conv conv)
{
    std::string ret;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) ret += ';';
        ret += conv(list[i]);
    }
    return ret;
}

// Value to name through the pairs below the shorter list's length; the first match wins and
// `valTxt` is both the fallback and what the error shows.
template <class T, class V>
std::string vl2Nm(bool applies, const std::vector<T> &vals, const std::vector<std::string> &names,
                  const V &val, const std::string &valTxt)
{
    if (!applies)
        throw TError("Field", Mess->I18N("Error selecting! Value: '%s'."), valTxt.c_str());
    // A value beyond the names counts as not listed: with values 1;2;3 and names a;b, looking up 3
    // gives "3", and 2 gives "b".
    size_t n = std::min(vals.size(), names.size());
    if (!n) return Mess->I18N("Empty");
    for (size_t i = 0; i < n; ++i)
        if (vals[i] == val) return names[i];
    return valTxt;
}

// Name to value, the other way; never throws.
template <class T, class R>
R nm2Vl(bool applies, const std::vector<T> &vals, const std::vector<std::string> &names,
        const std::string &name, R fallback)
{
    // The callers pass the name itself, read as a value, as the fallback: "7" given to an Integer
    // field without such a name comes back as 7.
    if (!applies) return fallback;
    size_t n = std::min(vals.size(), names.size());
    for (size_t i = 0; i < n; ++i)
        if (names[i] == name) return vals[i];
    return fallback;
}

} // namespace

// Bit-fields take no initializer in the class before C++20, so each constructor has to set mDec
// and mType itself.
TFld::TFld() : mDec(0), mType(Integer) {}

TFld::TFld(const char *name, const char *descr, Type type, unsigned flg, const char *valLen,
           const char *valDef, const char *vals, const char *nSel, const char *res)
    : mName(str(name)), mDescr(str(descr)), mDec(0), mType(0), mFlg(flg), mDef(str(valDef)),
      mRes(str(res))
{
    // Comes before the lists, since setValues() chooses how to parse by the type.
    setType(type);

    // The length text in the manner of scanf("%d.%d"): each part 0 where the text gives nothing.
    // A length has no sign: below 0 it is 0.
    std::string lenTxt = str(valLen);
    const char *beg = lenTxt.c_str();
    const char *end = nullptr;
    // "10.3" gives length 10 and 3 decimal places; ".3" has no number before the point, so both
    // stay 0.
    int lenV = cToInt(beg, 10, &end);
    if (end != beg) {
        mLen = std::max(lenV, 0);
        if (*end == '.') {
            beg = end + 1;
            int decV = cToInt(beg, 10, &end);
            if (end != beg) setDec(decV);
        }
    }

    // For an Integer or Real field that is not selective, an empty text gives the bounds 0 and 0,
    // which values() shows as an empty text.
    setValues(str(vals));
    setSelNames(str(nSel));
}

// The members are copied in the body, not in the initializer list, because the source's lock has
// to be taken first. mOwner is left null.
TFld::TFld(const TFld &src, const char *name) : mDec(0), mType(0)
{
    // The source is read under its definition's lock, which its setters take too.
    MtxAlloc res = src.ownerLock();
    mName = name ? name : src.mName;
    mDescr = src.mDescr;
    mLen = src.mLen;
    mDec = src.mDec;
    mType = src.mType;
    mFlg = src.mFlg;
    mDef = src.mDef;
    mRes = src.mRes;
    mVals = src.mVals;
    mNames = src.mNames;
}

TFld::~TFld() = default;

TFld &TFld::operator=(const TFld &fld)
{
    if (this == &fld) return *this;
    // Both fields under their definitions' locks, taken in a fixed order.
    TRecDef *owner = mOwner.load(), *srcOwner = fld.mOwner.load();
    // Held until the assignment is done, because assign() reads the source's members directly and
    // takes no lock.
    LockPair locks(owner ? &owner->mRes : nullptr, srcOwner ? &srcOwner->mRes : nullptr);
    // In a record definition its names stay unique.
    if (owner)
        owner->fldAssign(*this, fld);
    else
        assign(fld);
    return *this;
}

// May be called while this thread holds the lock already, as cntrCmdMake() does through values():
// a definition's lock is recursive. Inside a notification it can throw instead of waiting.
MtxAlloc TFld::ownerLock() const
{
    static ResMtx none; // never locked: the field is its holder's alone
    if (TRecDef *owner = mOwner.load()) return owner->lock();
    return MtxAlloc(none);
}

// The caller must hold the locks of both fields. Unlike the copy constructor, this takes only the
// lists that the source's flags and type call for: names left over on a field that is no longer
// selective are dropped.
void TFld::assign(const TFld &fld)
{
    ValList newVals;
    std::optional<std::vector<std::string>> newNames;
    if (fld.mFlg & Selective) {
        newNames = fld.names();
        // vals() gives an empty list when the source holds another kind, so the new list fits the
        // new type. An Opaque field gets none.
        switch (fld.type()) {
        case String:
            newVals = fld.vals<std::string>();
            break;
        case Integer:
            newVals = fld.vals<int>();
            break;
        case Real:
            newVals = fld.vals<double>();
            break;
        case Boolean:
            newVals = fld.vals<bool>();
            break;
        default:
            break;
        }
    } else if (fld.type() == Integer)
        newVals = fld.vals<int>();
    else if (fld.type() == Real)
        newVals = fld.vals<double>();

    mName = fld.mName;
    mDescr = fld.mDescr;
    mLen = fld.mLen;
    mFlg = fld.mFlg;
    mType = fld.mType;
    mDef = fld.mDef;
    mVals = std::move(newVals);
    mNames = std::move(newNames);
}

void TFld::setType(int tp)
{
    // A 4-bit signed store: the low four bits, sign-extended.
    tp &= 0x0F;
    // The values 8 to 15 become -8 to -1: 9 is stored as -7. The declared types, 0 to 6, pass
    // unchanged.
    mType = (tp & 0x08) ? tp - 0x10 : tp;
}

void TFld::setDec(int dec)
{
    // A 5-bit signed store, clamped rather than cut to its low bits (20 would read back as -12).
    mDec = std::clamp(dec, -16, 15);
}

template <class T> const std::vector<T> &TFld::vals() const
{
    // One shared empty list for each T, so that a const read can return a reference without
    // creating anything in the field.
    static const std::vector<T> empty;
    const auto *list = std::get_if<std::vector<T>>(&mVals);
    return list ? *list : empty;
}

template <class T> std::vector<T> &TFld::valsMake()
{
    // Changing the kind discards the list held before: asking for doubles while the field holds
    // ints drops the ints.
    if (!std::holds_alternative<std::vector<T>>(mVals)) mVals.emplace<std::vector<T>>();
    return std::get<std::vector<T>>(mVals);
}

const std::vector<std::string> &TFld::names() const
{
    static const std::vector<std::string> empty;
    return mNames ? *mNames : empty;
}

// The form that the constructor reads as valLen: length 10 with 3 decimal places gives "10.3".
std::string TFld::lenS() const
{
    MtxAlloc res = ownerLock();
    return i2s(mLen) + "." + i2s(mDec);
}

IO::Type TFld::typeIO() const
{
    switch (type()) {
    case Boolean:
        return IO::Boolean;
    case Integer:
        return IO::Integer;
    case Real:
        return IO::Real;
    case Opaque:
        return IO::Object;
    // String, and also a stored number that is no declared type, such as 2.
    default:
        return IO::String;
    }
}

TFld::Type TFld::type(IO::Type tp)
{
    switch (tp) {
    case IO::Boolean:
        return Boolean;
    case IO::Integer:
        return Integer;
    case IO::Real:
        return Real;
    case IO::Object:
        return Opaque;
    default:
        return String;
    }
}

std::string TFld::values() const
{
    MtxAlloc res = ownerLock();
    if (std::holds_alternative<std::monostate>(mVals)) return "";

    bool sel = mFlg & Selective;
    switch (type()) {
    case String:
        return join(vals<std::string>(), [](const std::string &v) { return v; });
    case Integer: {
        const auto &list = vals<int>();
        // Bounds are shown only when the first is below the second: 0 and 100 give "0;100", while
        // 5 and 1, or two equal bounds, give an empty text. A selective list is shown whatever its
        // size.
        if (!sel && !(list.size() == 2 && list[0] < list[1])) return "";
        return join(list, [](int v) { return i2s(v); });
    }
    case Real: {
        const auto &list = vals<double>();
        if (!sel && !(list.size() == 2 && list[0] < list[1])) return "";
        // Six significant digits, so the text may be rounder than the stored value: 0.1234567 is
        // written as 0.123457.
        return join(list, [](double v) { return r2s(v, 6, 'g'); });
    }
    case Boolean:
        return join(vals<bool>(), [](bool v) { return i2s(v); });
    default:
        return "";
    }
}

std::string TFld::selNames() const
{
    MtxAlloc res = ownerLock();
    return join(names(), [](const std::string &v) { return v; });
}

std::vector<std::string> &TFld::selValS()
{
    MtxAlloc res = ownerLock(); // it may make the list
    // A wrong kind is refused before valsMake() is reached, which would otherwise replace the
    // values that the field has.
    if (!(mFlg & Selective) || type() != String)
        throw TError("Field", "%s", Mess->I18N("Field is not String."));
    return valsMake<std::string>();
}

std::vector<int> &TFld::selValI()
{
    MtxAlloc res = ownerLock(); // it may make the list
    // Selective is not asked for here, because an Integer field without it keeps its two bounds in
    // the same list.
    if (type() != Integer) throw TError("Field", "%s", Mess->I18N("Field is not Integer."));
    return valsMake<int>();
}

std::vector<double> &TFld::selValR()
{
    MtxAlloc res = ownerLock(); // it may make the list
    if (type() != Real) throw TError("Field", "%s", Mess->I18N("Field is not Real."));
    return valsMake<double>();
}

std::vector<bool> &TFld::selValB()
{
    MtxAlloc res = ownerLock(); // it may make the list
    if (!(mFlg & Selective) || type() != Boolean)
        throw TError("Field", "%s", Mess->I18N("Field is not Boolean."));
    return valsMake<bool>();
}

std::vector<std::string> &TFld::selNm()
{
    MtxAlloc res = ownerLock(); // it may make the list
    if (!(mFlg & Selective)) throw TError("Field", "%s", Mess->I18N("Field is not selective!"));
    if (!mNames) mNames.emplace();
    return *mNames;
}

const std::vector<std::string> &TFld::selValS() const
{
    if (!(mFlg & Selective) || type() != String)
        throw TError("Field", "%s", Mess->I18N("Field is not String."));
    return vals<std::string>();
}

const std::vector<int> &TFld::selValI() const
{
    if (type() != Integer) throw TError("Field", "%s", Mess->I18N("Field is not Integer."));
    return vals<int>();
}

const std::vector<double> &TFld::selValR() const
{
    if (type() != Real) throw TError("Field", "%s", Mess->I18N("Field is not Real."));
    return vals<double>();
}

const std::vector<bool> &TFld::selValB() const
{
    if (!(mFlg & Selective) || type() != Boolean)
        throw TError("Field", "%s", Mess->I18N("Field is not Boolean."));
    return vals<bool>();
}

const std::vector<std::string> &TFld::selNm() const
{
    if (!(mFlg & Selective)) throw TError("Field", "%s", Mess->I18N("Field is not selective!"));
    return names();
}

void TFld::setFlg(unsigned flg)
{
    MtxAlloc res = ownerLock();
    // A change of the selection bits takes only them; the rest of the new flags is ignored.
    unsigned diff = mFlg ^ flg;
    // Changing from 0x01 to 0x48 takes two calls: the first differs in the low bits and only
    // clears them, giving 0, and the second, with those bits equal, stores 0x48. The lists are not
    // parsed again in either case.
    if (diff & 0x03)
        mFlg = (mFlg & ~0x03u) | (flg & 0x03u);
    else
        mFlg = flg;
}

// A choice list ends at its first empty item, but a range takes its parts by number, and a missing
// part reads as 0: ";10" gives the bounds 0 and 10, and "5" gives 5 and 0.
void TFld::setValues(const std::string &vls)
{
    MtxAlloc res = ownerLock();
    // IntHex wins when both flags are set. The base is used for Integer only; on a String the same
    // bits do not affect the parsing.
    int base = (mFlg & IntHex) ? 16 : ((mFlg & IntOct) ? 8 : 10);

    if (mFlg & Selective) {
        switch (type()) {
        case String:
            mVals = items(vls);
            break;
        case Integer:
            mVals =
                parseItems<int>(vls, [base](const std::string &v) { return parseInt(v, base); });
            break;
        case Real:
            mVals = parseItems<double>(vls, s2r);
            break;
        case Boolean:
            // Read as a number, so "1" and "-2" are true, while "0" and a word such as "true" are
            // false.
            mVals = parseItems<bool>(vls, [](const std::string &v) { return s2i(v) != 0; });
            break;
        // Other types take no choices, and the list they hold is left as it is.
        default:
            break;
        }
        return;
    }

    // A range: the minimum and the maximum, items taken by number.
    if (type() == Integer)
        mVals = std::vector<int>{parseInt(TSYS::strSepParse(vls, 0, ';'), base),
                                 parseInt(TSYS::strSepParse(vls, 1, ';'), base)};
    else if (type() == Real)
        mVals = std::vector<double>{s2r(TSYS::strSepParse(vls, 0, ';')),
                                    s2r(TSYS::strSepParse(vls, 1, ';'))};
}

void TFld::setSelNames(const std::string &slnms)
{
    MtxAlloc res = ownerLock();
    // An empty name ends the list, so "Low;;High" names only the first value. Without Selective
    // the text is ignored and the present names stay.
    if (mFlg & Selective) mNames = items(slnms);
}

bool TFld::selIs(Type tp) const
{
    return (mFlg & Selective) && type() == tp;
}

std::string TFld::selVl2Nm(const std::string &val)
{
    MtxAlloc res = ownerLock();
    return vl2Nm(selIs(String), vals<std::string>(), names(), val, val);
}

std::string TFld::selVl2Nm(long val)
{
    MtxAlloc res = ownerLock();
    // The listed ints are widened to long for the comparison, so a value beyond 32 bits matches
    // none of them instead of matching by its low bits.
    return vl2Nm(selIs(Integer), vals<int>(), names(), val, longText(val));
}

std::string TFld::selVl2Nm(double val)
{
    MtxAlloc res = ownerLock();
    // The match is exact: with 0.3 listed, the sum 0.1 + 0.2 differs in its last bits and finds no
    // name, though its text at 15 digits is "0.3" too.
    return vl2Nm(selIs(Real), vals<double>(), names(), val, r2s(val, 15, 'g'));
}

std::string TFld::selVl2Nm(bool val)
{
    MtxAlloc res = ownerLock();
    return vl2Nm(selIs(Boolean), vals<bool>(), names(), val, i2s(val));
}

std::string TFld::selNm2VlS(const std::string &name)
{
    MtxAlloc res = ownerLock();
    return nm2Vl(selIs(String), vals<std::string>(), names(), name, name);
}

long TFld::selNm2VlI(const std::string &name)
{
    MtxAlloc res = ownerLock();
    // The result is long, but the fallback has been clamped to int by s2i(): the unlisted name
    // "3000000000" gives 2147483647.
    return nm2Vl(selIs(Integer), vals<int>(), names(), name, static_cast<long>(s2i(name)));
}

double TFld::selNm2VlR(const std::string &name)
{
    MtxAlloc res = ownerLock();
    return nm2Vl(selIs(Real), vals<double>(), names(), name, s2r(name));
}

bool TFld::selNm2VlB(const std::string &name)
{
    MtxAlloc res = ownerLock();
    return nm2Vl(selIs(Boolean), vals<bool>(), names(), name, s2i(name) != 0);
}

XMLNode *TFld::cntrCmdMake(XMLNode *parent, const std::string &path, int pos,
                           const std::string &user, const std::string &group, int perm)
{
    // What the node shows, taken under the lock; the node is made without it, so that the lock
    // is never held across a call into another unit.
    MtxAlloc res = ownerLock();
    const std::string name = mName, descr = mDescr, len = i2s(mLen);
    const unsigned flg = mFlg;
    const Type tp = type();
    // values() and selNames() take the lock again on this thread, so the texts belong to the same
    // state as the members copied above.
    const std::string vls = (flg & Selective) ? values() : "";
    const std::string nms = (flg & Selective) ? selNames() : "";
    res.unlock();

    // Clears the write bits of owner, group and others: 0664 becomes 0444.
    if (flg & ReadOnly) perm &= ~0222;
    XMLNode *node = TCntrNode::ctrMkNode("fld", parent, pos, (path + "/" + name).c_str(), descr,
                                         perm, user.c_str(), group.c_str(), 1, "len", len.c_str());
    // A null parent gives no node, and there is nothing to fill in.
    if (!node) return nullptr;

    // A selective field is shown as a text choice whatever its type, since the user picks names.
    // Its "len", set when the node was made, is blanked and keeps its place among the attributes.
    if (flg & Selective)
        node->setAttr("tp", "str")
            ->setAttr("len", "")
            ->setAttr("dest", (flg & SelEditable) ? "sel_ed" : "select")
            ->setAttr("sel_id", vls)
            ->setAttr("sel_list", nms);
    else
        switch (tp) {
        case Boolean:
            node->setAttr("tp", "bool");
            break;
        case Integer:
            // The same precedence as in setValues(), so the base shown is the one in which the
            // values are read.
            node->setAttr("tp", (flg & IntHex) ? "hex" : ((flg & IntOct) ? "oct" : "dec"));
            break;
        case Real:
            node->setAttr("tp", "real");
            break;
        case String:
            node->setAttr("tp", "str");
            // TextArea shares its bit with IntHex, so it is tested only once the type is known to
            // be String.
            if (flg & TextArea) node->setAttr("cols", "100")->setAttr("rows", "4");
            break;
        case Opaque:
            node->setAttr("tp", "str")->setAttr("cols", "100")->setAttr("rows", "4");
            break;
        default:
            break;
        }
    return node;
}

} // namespace ORVIDA
