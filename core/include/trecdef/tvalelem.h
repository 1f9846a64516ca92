#ifndef ORVIDA_TVALELEM_H
#define ORVIDA_TVALELEM_H

namespace ORVIDA
{

class TRecDef;

// A container of values shaped by record definitions, the base of the core library's value
// containers. It attaches itself to a definition (TRecDef::valAtt) and is told of every field
// added to or removed from it; a subclass overrides what it needs to hear.
class TValElem
{
public:
    TValElem() = default;
    virtual ~TValElem() = default;

    // The definition goes away: the container must detach itself (TRecDef::valDet), which is
    // all this base does.
    virtual void defDetach(TRecDef *def);
    // A field has been inserted at `id`.
    virtual void defFldAdded(TRecDef *def, unsigned id);
    // The field at `id` is about to be removed; it is still in place.
    virtual void defFldRemoving(TRecDef *def, unsigned id);
};

} // namespace ORVIDA

#endif
