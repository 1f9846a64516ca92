#ifndef ORVIDA_TVALELEM_H
#define ORVIDA_TVALELEM_H

#include <mutex>
#include <vector>

namespace ORVIDA
{

class TRecDef;

// A container of values shaped by record definitions, the base of the core library's value
// containers. It attaches itself to a definition (TRecDef::valAtt) and is told of every field
// added to or removed from it; a subclass overrides what it needs to hear.
//
// Its destructor detaches it from every definition it is still attached to (detachAll()), so
// that none calls it afterwards. By then a subclass's own members are gone, and a notification
// that another thread is making meanwhile would find them so: a subclass whose definitions other
// threads may change calls detachAll() first thing in its own destructor. A container may be
// destroyed from a notification, its own included. A container and a definition it is attached
// to must not be destroyed at once on two threads.
class TValElem
{
    friend class TRecDef;

public:
    TValElem() = default;
    // A copy is attached to no definition; an assignment keeps the target's attachments.
    TValElem(const TValElem &) {}
    TValElem &operator=(const TValElem &) { return *this; }
    virtual ~TValElem();

    // The definition goes away: the container must detach itself (TRecDef::valDet), which is
    // all this base does.
    virtual void defDetach(TRecDef *def);
    // A field has been inserted at `id`.
    virtual void defFldAdded(TRecDef *def, unsigned id);
    // The field at `id` is about to be removed; it is still in place.
    virtual void defFldRemoving(TRecDef *def, unsigned id);

protected:
    // Detaches the container from every definition it is attached to. When it returns, none of
    // them calls the container any more, and a call that another thread was making of it has
    // returned; it waits for no definition's lock, so it may run inside a notification (a call of
    // this container further up the same thread is not waited for). Called again, it does
    // nothing.
    void detachAll();

private:
    // Kept by the definitions, under their lock and then this container's.
    void attached(TRecDef *def);
    void detached(TRecDef *def);

    std::mutex mDefsMtx;
    std::vector<TRecDef *> mDefs; // the definitions it is attached to
};

} // namespace ORVIDA

#endif
