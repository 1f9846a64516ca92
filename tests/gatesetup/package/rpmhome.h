#ifndef RPMHOME_H
#define RPMHOME_H

#include "package/ccommandrunner.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>

namespace pkgtest
{

// Points HOME (through `home`) at a folder of `scratch` whose .rpmmacros puts rpm's database and
// rpmbuild's tree in `scratch` too, so that rpm never reads nor writes the machine's, and has the
// commands of the runner get it. Whether it could.
inline bool useRpmHome(const pagetest::ScratchDir &scratch, pagetest::ScopedEnv &home)
{
    const QString homeDir = scratch.file(QStringLiteral("home"));
    if (!QDir().mkpath(homeDir)) return false;
    if (!pagetest::writeFile(
            homeDir + QStringLiteral("/.rpmmacros"),
            "%_dbpath " + QFile::encodeName(scratch.file(QStringLiteral("rpmdb"))) + "\n%_topdir " +
                QFile::encodeName(scratch.file(QStringLiteral("rpmtop"))) + "\n"))
        return false;
    home.set(QFile::encodeName(homeDir));
    // The program gives the tools root's own HOME; this one is the test's.
    CCommandRunner::setPassedOn({QStringLiteral("HOME")});
    return true;
}

} // namespace pkgtest

#endif // RPMHOME_H
