#include "trecdef/tvalelem.h"

#include "trecdef/trecdef.h"

namespace ORVIDA
{

void TValElem::defDetach(TRecDef *def)
{
    if (def) def->valDet(this);
}

void TValElem::defFldAdded(TRecDef *, unsigned) {}

void TValElem::defFldRemoving(TRecDef *, unsigned) {}

} // namespace ORVIDA
