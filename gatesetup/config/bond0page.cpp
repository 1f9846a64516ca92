/*
 * Passes the bond0 row to BondPage, which does the rest.
 */
#include "config/bond0page.h"

Bond0Page::Bond0Page(CXmlHandler *store, QWidget *parent) : BondPage(bond0, store, parent) {}
