/*
 * Keeps the container's side of its links to record definitions: TRecDef calls attached() and
 * detached() while holding its own list lock, and mDefs follows under mDefsMtx.
 */
#include "trecdef/tvalelem.h"

#include <algorithm>

#include "trecdef/trecdef.h"

namespace ORVIDA
{

TValElem::~TValElem()
{
    detachAll();
}

void TValElem::detachAll()
{
    // Not under mDefsMtx: a definition takes its container list's lock and then this container's.
    std::vector<TRecDef *> defs;
    {
        std::lock_guard<std::mutex> hold(mDefsMtx);
        defs.swap(mDefs);
    }
    // Waits until a notification running on another thread has returned, so the container is not
    // destroyed under it.
    for (TRecDef *def : defs)
        def->detach(this, true);
}

void TValElem::defDetach(TRecDef *def)
{
    if (def) def->valDet(this);
}

void TValElem::defFldAdded(TRecDef *, unsigned) {}

void TValElem::defFldRemoving(TRecDef *, unsigned) {}

void TValElem::attached(TRecDef *def)
{
    std::lock_guard<std::mutex> hold(mDefsMtx);
    mDefs.push_back(def);
}

void TValElem::detached(TRecDef *def)
{
    std::lock_guard<std::mutex> hold(mDefsMtx);
    auto it = std::find(mDefs.begin(), mDefs.end(), def);
    // Not found when detachAll() has already swapped the list out.
    if (it != mDefs.end()) mDefs.erase(it);
}

} // namespace ORVIDA
