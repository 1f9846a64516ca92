#ifndef PKGFINISHTESTUTIL_H
#define PKGFINISHTESTUTIL_H

// The installation page set up as the tests need it: in a wizard of its own, checked by the
// checkers of a given folder.

#include "package/cpackagecheck.h"
#include "package/cpackagelist.h"
#include "package/pkgfinishpage.h"

#include <QString>
#include <QVector>
#include <QWizard>
#include <QtTest>

namespace pkgtest
{

// The installation page as page 6 of `wizard`, to install `entries`, checked by the checker
// programs in `checkerFolder`.
inline PkgFinishPage *addInstallationPage(QWizard &wizard,
                                          const QVector<CPackageList::Entry> &entries,
                                          const QString &checkerFolder)
{
    auto *page = new PkgFinishPage;
    page->setPackages(entries);
    page->check()->setCheckerFolder(checkerFolder);
    wizard.setPage(6, page);
    return page;
}

// Shows the wizard and waits until every row has its verdict.
inline void showChecked(QWizard &wizard, PkgFinishPage *page)
{
    wizard.show();
    QTRY_VERIFY_WITH_TIMEOUT(page->checked(), 20000);
}

} // namespace pkgtest

#endif // PKGFINISHTESTUTIL_H
