#ifndef BOND1PAGE_H
#define BOND1PAGE_H

#include "config/bondpage.h"

// The bond1 interface: the second map of the interface list.
class Bond1Page : public BondPage
{
    Q_OBJECT

public:
    explicit Bond1Page(CXmlHandler *handler, QWidget *parent = nullptr);
};

#endif // BOND1PAGE_H
