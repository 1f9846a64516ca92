#ifndef FAKETOOLS_H
#define FAKETOOLS_H

#include "chandoverdir.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

// One test's world for the package tools: a scratch folder (kept when the test failed) holding
// the hand-over folder and the fakes' log, the fake dpkg and rpm of a scenario first on PATH,
// and PATH put back when it goes.
class FakeTools
{
public:
    FakeTools() : originalPath(qgetenv("PATH"))
    {
        CHandoverDir::setPath(scratch.file(QStringLiteral("handover")));
        qputenv("FAKE_LOG", QFile::encodeName(scratch.file(QStringLiteral("tools.log"))));
    }
    ~FakeTools()
    {
        qputenv("PATH", originalPath);
        qunsetenv("FAKE_LOG");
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
            qputenv("PATH", QFile::encodeName(file(scenario)));
            return;
        }
        const QString tools = QStringLiteral(TESTS_DIR "/package/fakes/") + scenario;
        QVERIFY2(QFileInfo(tools).isDir(), qPrintable(tools));
        qputenv("PATH", QFile::encodeName(tools) + ':' + originalPath);
    }

    // The commands the fakes were run with, one a line.
    QStringList log() const
    {
        return QString::fromUtf8(pagetest::readFile(file(QStringLiteral("tools.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    pagetest::ScratchDir scratch;
    QByteArray originalPath;
};

#endif // FAKETOOLS_H
