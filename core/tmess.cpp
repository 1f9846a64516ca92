#include "trecdef/tmess.h"

namespace ORVIDA
{

const char *TMess::I18N(const char *mess, const char *, const char *)
{
    return mess;
}

namespace
{
// Constant-initialised, so Mess is usable from any static initialiser.
TMess defMess;
} // namespace

TMess *Mess = &defMess;

} // namespace ORVIDA
