/*
 * Passes the bond1 row to BondPage, which does the rest.
 */
#include "config/bond1page.h"

Bond1Page::Bond1Page(CXmlHandler *store, QWidget *parent) : BondPage(bond1, store, parent) {}
