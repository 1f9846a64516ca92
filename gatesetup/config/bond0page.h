#ifndef BOND0PAGE_H
#define BOND0PAGE_H

#include "config/bondpage.h"

// The bond0 interface: the first map of the interface list.
class Bond0Page : public BondPage
{
    Q_OBJECT

public:
    explicit Bond0Page(CXmlHandler *handler, QWidget *parent = nullptr);
};

#endif // BOND0PAGE_H
