#ifndef PAGEIDS_H
#define PAGEIDS_H

// Wizard page ids. Both modes use the same numbers; each mode registers only its own pages.
namespace PageId
{
enum : int { PkgStart = 0, Intro = 1, Bond0 = 2, Bond1 = 3, Ntp = 4, Finish = 5, PkgFinish = 6 };
}

#endif // PAGEIDS_H
