#ifndef ORVIDA_TRECDEF_H
#define ORVIDA_TRECDEF_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "trecdef/io.h"
#include "trecdef/resalloc.h"
#include "trecdef/tcntrnode.h"
#include "trecdef/terror.h"
#include "trecdef/tfld.h"
#include "trecdef/tmess.h"
#include "trecdef/tsys.h"
#include "trecdef/tvalelem.h"
#include "trecdef/xml.h"

namespace ORVIDA
{

// The definition of a record: a name and an ordered list of uniquely named fields, which it
// owns. Attached value containers are told of every added and removed field; they are not owned.
// One recursive lock guards the lists, and the containers are told while it is held, so they may
// call back into the definition on the same thread.
class FldIndex;

class TRecDef
{
    friend class TFld;

public:
    explicit TRecDef(const std::string &name = "");
    // Same name and fields; no containers.
    TRecDef(const TRecDef &src);
    virtual ~TRecDef();

    // Replaces the fields by copies of the source's (telling this definition's containers); the
    // name and the containers stay.
    TRecDef &operator=(const TRecDef &src);

    const std::string &name() const { return mName; }

    // Takes ownership of `fld` in every outcome: a field whose name is present already is
    // deleted and the present field's index returned. A negative position or one past the end
    // appends.
    unsigned fldAdd(TFld *fld, int pos = -1);
    void fldDel(unsigned id);
    void fldClear();
    // The index of the first field of that name; fldSize() or a TError when there is none.
    unsigned fldId(const std::string &name, bool noThrow = false) const;
    bool fldPresent(const std::string &name) const;
    void fldList(std::vector<std::string> &list) const;
    // Without the lock: a caller walking the fields while others change them needs its own guard.
    unsigned fldSize() const { return mSize.load(std::memory_order_acquire); }
    TFld &fldAt(unsigned id) const;

    void valAtt(TValElem *cnt);
    void valDet(TValElem *cnt);

private:
    void fldRenamed(TFld *fld, const std::string &oldName);
    unsigned posOf(const TFld *fld, const std::string &name) const;

    std::string mName;
    std::vector<TFld *> mFlds;
    // Name -> first position, beside the list. Behind a pointer, so that its header stays private.
    const std::unique_ptr<FldIndex> mIdx;
    std::atomic<unsigned> mSize{0};
    std::vector<TValElem *> mCntr;
    mutable ResMtx mRes{true};
};

} // namespace ORVIDA

#endif
