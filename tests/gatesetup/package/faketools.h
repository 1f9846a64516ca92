#ifndef FAKETOOLS_H
#define FAKETOOLS_H

#include "chandoverdir.h"
#include "package/ccommandrunner.h"
#include "package/cprivatecopies.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

// One test's world for the package tools: a scratch folder (kept when the test failed) holding
// the hand-over folder, the fakes' log, the private copies of the package files and a
// HOME whose .rpmmacros names an rpm database of its own; the fake package system (apt-get,
// dpkg, dpkg-query, rpm) first on PATH, so that no check nor run ever reaches the machine's, and
// a scenario's tools before it; and the environment put back when it goes.
class FakeTools
{
public:
    FakeTools()
    {
        CHandoverDir::setPath(scratch.file(QStringLiteral("handover")));
        fakeLog.set(QFile::encodeName(scratch.file(QStringLiteral("tools.log"))));
        const QString homeDir = scratch.file(QStringLiteral("home"));
        QDir().mkpath(homeDir);
        pagetest::writeFile(homeDir + QStringLiteral("/.rpmmacros"),
                            "%_dbpath " + QFile::encodeName(scratch.file(QStringLiteral("rpmdb"))) +
                                "\n");
        home.set(QFile::encodeName(homeDir));
        QDir().mkpath(scratch.file(QStringLiteral("tmp")));
        tmp.set(QFile::encodeName(scratch.file(QStringLiteral("tmp"))));
        CPrivateCopies::setFolder(scratch.file(QStringLiteral("copies")));
        // The fake package system first: no test outside the overlays ever reaches the real one.
        searchPath.set(QByteArray(TESTS_DIR "/package/fakes/tx:") + searchPath.saved());
        // The fakes are found on this PATH and read their settings from the environment; the
        // program gives the tools neither.
        CCommandRunner::setPassedOn(
            {QStringLiteral("PATH"), QStringLiteral("HOME"), QStringLiteral("FAKE_*")});
    }
    ~FakeTools()
    {
        CCommandRunner::setPassedOn({});
        CPrivateCopies::setFolder(CPrivateCopies::defaultFolder());
    }
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    bool isValid() const { return scratch.isValid(); }
    QString path() const { return scratch.path(); }
    QString file(const QString &name) const { return scratch.file(name); }

    // The fakes of `scenario` (a folder of tests/gatesetup/fakes) first on PATH; "missing"
    // leaves neither tool to be found, "noexec" finds both without permission to run them.
    void use(const QString &scenario)
    {
        if (scenario == QLatin1String("missing") || scenario == QLatin1String("noexec")) {
            QVERIFY(QDir(path()).mkpath(scenario));
            if (scenario == QLatin1String("noexec")) {
                for (const char *tool : {"dpkg", "rpm"}) {
                    const QString name = file(scenario + QLatin1Char('/') + QLatin1String(tool));
                    QVERIFY(pagetest::writeFile(name, "#!/bin/sh\nexit 0\n"));
                    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
                }
            }
            searchPath.set(QFile::encodeName(file(scenario)));
            return;
        }
        const QString tools = QStringLiteral(TESTS_DIR "/package/fakes/") + scenario;
        QVERIFY2(QFileInfo(tools).isDir(), qPrintable(tools));
        searchPath.set(QFile::encodeName(tools) + QByteArray(":" TESTS_DIR "/package/fakes/tx:") +
                       searchPath.saved());
    }

    // A package file that exists, for the names the tests use: "/p/NAME" becomes a small file
    // NAME in the scratch folder's "p" (the fakes never look inside); any other name is kept.
    QString packageFile(const QString &name) const
    {
        if (!name.startsWith(QLatin1String("/p/"))) return name;
        const QString made = scratch.file(name.mid(1));
        QDir().mkpath(QFileInfo(made).path());
        if (!QFileInfo::exists(made)) pagetest::writeFile(made, "not a package\n");
        return made;
    }

    // The commands the fakes were run with, one a line, private copies as normalized() shows
    // them.
    QStringList log() const
    {
        return normalized(QString::fromUtf8(pagetest::readFile(file(QStringLiteral("tools.log")))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // `text` with each private copy of a package file shown as "/p/" and the file's name: the
    // tools get the copy, and their messages name it.
    static QString normalized(QString text)
    {
        static const QRegularExpression copy(
            QStringLiteral("[^\\[ ]*/packages-[^/]+/\\d+/"));
        return text.replace(copy, QStringLiteral("/p/"));
    }

private:
    pagetest::ScratchDir scratch;
    // Put back before the scratch folder goes.
    pagetest::ScopedEnv searchPath{"PATH"};
    pagetest::ScopedEnv home{"HOME"};
    pagetest::ScopedEnv tmp{"TMPDIR"};
    pagetest::ScopedEnv fakeLog{"FAKE_LOG"};
};

#endif // FAKETOOLS_H
