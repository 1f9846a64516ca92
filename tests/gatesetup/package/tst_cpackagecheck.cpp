// The check of the ticked set with the real checkers, over small packages that the test builds
// (dpkg-deb, rpmbuild) and throwaway package databases (a dpkg root for DPKG_ROOT, an rpm
// database named in a temporary HOME/.rpmmacros); then whole runs with the real dpkg and rpm
// into the same throwaway databases. The machine's own databases are never read or written.

#include "elidedlabel.h"
#include "modalcatcher.h"
#include "package/cpackagecheck.h"
#include "package/cpackageinstaller.h"
#include "package/pkgfinishpage.h"
#include "package/pkgfinishtestutil.h"
#include "package/trustedscratch.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QTextCodec>
#include <QTextEdit>
#include <QWizard>
#include <QtTest>

#include <memory>
#include <unistd.h>

using pagetest::strings;

namespace
{

// Runs a command of the test's own set-up; its output on failure.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString text = QString::fromUtf8(process.readAll());
    if (output) *output = text;
    if (!ok)
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << text;
    return ok;
}

// Runs the commands side by side, as building many small packages one by one takes long.
bool runAll(const QList<QPair<QString, QStringList>> &commands)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const auto &command : commands) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start(command.first, command.second);
    }
    bool ok = true;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess &process = *processes[i];
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            continue;
        qWarning().noquote() << commands.at(int(i)).second.join(QLatin1Char(' '))
                             << "failed:" << process.readAll();
        ok = false;
    }
    return ok;
}

// An installed package of the throwaway dpkg database.
const char *const installedDebs = "Package: t-base\n"
                                  "Status: install ok installed\n"
                                  "Architecture: %1\n"
                                  "Multi-Arch: allowed\n"
                                  "Version: 1.0\n"
                                  "Provides: t-mail\n"
                                  "Maintainer: Test <test@example.invalid>\n"
                                  "Description: installed base\n"
                                  "\n"
                                  "Package: t-olduser\n"
                                  "Status: install ok installed\n"
                                  "Architecture: all\n"
                                  "Version: 1.0\n"
                                  "Depends: t-base (<< 2)\n"
                                  "Maintainer: Test <test@example.invalid>\n"
                                  "Description: installed user of the base\n"
                                  "\n";

} // namespace

class TestCPackageCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void verdicts_data();
    void verdicts();
    void runsWithTheRealTools_data();
    void runsWithTheRealTools();
    void downgradeQuestion();
    void downgradeThatDpkgSkips();

private:
    void makeDebs();
    void makeRpms();
    void freshDatabases();
    QString package(const QString &name) const;
    QByteArray rpmInstalled() const;
    // The installation page of `wizard` for `entries`, shown and checked by the real checkers.
    PkgFinishPage *checkedPage(QWizard &wizard, const QVector<CPackageList::Entry> &entries);

    std::unique_ptr<pagetest::ScratchDir> scratch;
    // The checkers are run only from folders closed to other users.
    TrustedScratch trusted;
    QString nativeArch;
    // Put back when the test object goes.
    pagetest::ScopedEnv home{"HOME"}, dpkgRoot{"DPKG_ROOT"}, tmp{"TMPDIR"};
};

void TestCPackageCheck::initTestCase()
{
    if (::geteuid() != 0) QSKIP("installing into throwaway roots takes root");
    for (const char *tool : {"dpkg", "dpkg-deb", "rpm", "rpmbuild"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing").arg(QLatin1String(tool))));
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qunsetenv("DEBIAN_FRONTEND");
    scratch = std::make_unique<pagetest::ScratchDir>();
    QVERIFY(scratch->isValid());
    QString arch;
    QVERIFY(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &arch));
    nativeArch = arch.trimmed();
    tmp.set(QFile::encodeName(scratch->file(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(scratch->file(QStringLiteral("tmp"))));
    // rpm keeps its database, and rpmbuild its tree, where ~/.rpmmacros says.
    const QString homeDir = scratch->file(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(homeDir));
    QVERIFY(pagetest::writeFile(
        homeDir + QStringLiteral("/.rpmmacros"),
        "%_dbpath " + QFile::encodeName(scratch->file(QStringLiteral("rpmdb"))) + "\n%_topdir " +
            QFile::encodeName(scratch->file(QStringLiteral("rpmtop"))) + "\n"));
    home.set(QFile::encodeName(homeDir));
    dpkgRoot.set(QFile::encodeName(scratch->file(QStringLiteral("root"))));
    makeDebs();
    makeRpms();
    freshDatabases();
}

void TestCPackageCheck::cleanupTestCase()
{
    scratch.reset();
}

QString TestCPackageCheck::package(const QString &name) const
{
    return scratch->file(QStringLiteral("packages/") + name);
}

void TestCPackageCheck::makeDebs()
{
    struct Deb {
        const char *file;
        const char *name;
        const char *version;
        QString arch;
        const char *fields;
    };
    const QString all = QStringLiteral("all");
    const QString foreign =
        nativeArch == QLatin1String("arm64") ? QStringLiteral("amd64") : QStringLiteral("arm64");
    const QList<Deb> debs = {
        {"app", "t-app", "1.0", all, "Depends: t-notthere (>= 2.0)\n"},
        {"vmet", "t-vmet", "1.0", all, "Depends: t-base (>= 1.0)\n"},
        {"vunmet", "t-vunmet", "1.0", all, "Pre-Depends: t-base (>= 2.0)\n"},
        {"alt", "t-alt", "1.0", all, "Depends: t-nothere | t-base\n"},
        {"altnone", "t-altnone", "1.0", all, "Depends: t-nothere | t-neither (>= 1)\n"},
        {"virt", "t-virt", "1.0", all, "Depends: t-mail\n"},
        {"virt2", "t-virt2", "1.0", all, "Depends: t-mail2\n"},
        {"mta2", "t-mta2", "1.0", all, "Provides: t-mail2\n"},
        {"usea", "t-usea", "1.0", all, "Depends: t-liba (>= 2.0)\n"},
        {"liba", "t-liba", "2.0", all, ""},
        {"conf", "t-conf", "1.0", all, "Conflicts: t-base\n"},
        {"brk", "t-brk", "1.0", all, "Breaks: t-base (<< 2)\n"},
        {"rename", "t-newuser", "1.0", all, "Conflicts: t-olduser\nReplaces: t-olduser\n"},
        {"base2", "t-base", "2.0", nativeArch, "Multi-Arch: allowed\n"},
        {"base05", "t-base", "0.5", nativeArch, "Multi-Arch: allowed\nProvides: t-mail\n"},
        {"base10", "t-base", "1.0", nativeArch, "Multi-Arch: allowed\nProvides: t-mail\n"},
        {"foreign", "t-foreign", "1.0", foreign, ""},
        {"any", "t-any", "1.0", all, "Depends: t-base:any\n"},
        {"needsapp", "t-needsapp", "1.0", all, "Depends: t-app\n"},
        {"cyc1", "t-cyc1", "1.0", all, "Depends: t-cyc2\n"},
        {"cyc2", "t-cyc2", "1.0", all, "Depends: t-cyc1\n"},
    };
    QVERIFY(QDir().mkpath(scratch->file(QStringLiteral("packages"))));
    QList<QPair<QString, QStringList>> builds;
    for (const Deb &deb : debs) {
        const QString tree = scratch->file(QStringLiteral("deb-") + QLatin1String(deb.file));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/DEBIAN")));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/opt/orvida-test")));
        QVERIFY(pagetest::writeFile(
            tree + QStringLiteral("/opt/orvida-test/") + QLatin1String(deb.file), "file\n"));
        QVERIFY(pagetest::writeFile(tree + QStringLiteral("/DEBIAN/control"),
                                    QStringLiteral("Package: %1\nVersion: %2\nArchitecture: %3\n"
                                                   "Maintainer: Test <test@example.invalid>\n"
                                                   "Description: test package\n%4")
                                        .arg(QLatin1String(deb.name), QLatin1String(deb.version),
                                             deb.arch, QLatin1String(deb.fields))
                                        .toUtf8()));
        builds.append(
            {QStringLiteral("dpkg-deb"),
             {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"), QStringLiteral("-b"),
              tree, package(QLatin1String(deb.file) + QStringLiteral(".deb"))}});
    }
    QVERIFY(runAll(builds));
    QVERIFY(pagetest::writeFile(package(QStringLiteral("junk.deb")), "not a package\n"));
}

void TestCPackageCheck::makeRpms()
{
    // One build recipe whose subpackages are the test's packages; its own package is not used.
    const QString top = scratch->file(QStringLiteral("rpmtop"));
    QVERIFY(QDir().mkpath(top + QStringLiteral("/recipes")));
    struct Rpm {
        const char *name;
        const char *fields;
        bool file; // holds /opt/NAME/file
    };
    const QList<Rpm> rpms = {
        {"t-rapp", "Requires: t-rnotthere >= 2.0", false},
        {"t-rvmet", "Requires: t-rbase >= 1.0", false},
        {"t-rvunmet", "Requires: t-rbase >= 2.0", false},
        {"t-rvirt", "Requires: t-rmail", false},
        {"t-rvirt2", "Requires: t-rmail2", false},
        {"t-rmta2", "Provides: t-rmail2", false},
        {"t-rfile", "Requires: /opt/t-rliba/file", false},
        {"t-rliba", "", true},
        {"t-rusea", "Requires: t-rliba2 >= 1.0", false},
        {"t-rliba2", "", false},
        {"t-rconf", "Conflicts: t-rbase", false},
        {"t-robs", "Obsoletes: t-rbase", false},
        {"t-rvictim", "", false},
        {"t-rhold", "Conflicts: t-rvictim", false},
        {"t-rneedsapp", "Requires: t-rapp", false},
        {"t-rbase", "Provides: t-rmail", false},
    };
    QByteArray recipe = "Name: t-rmain\nVersion: 1.0\nRelease: 1\nSummary: t\nLicense: none\n"
                        "BuildArch: noarch\n%description\nt\n";
    QByteArray install = "%install\n";
    QByteArray files = "%files\n";
    for (const Rpm &rpm : rpms) {
        const QByteArray name(rpm.name);
        recipe += "%package -n " + name + "\nSummary: t\n" + rpm.fields + "\n%description -n " +
                  name + "\nt\n";
        files += "%files -n " + name + "\n";
        if (rpm.file) {
            install += "mkdir -p %{buildroot}/opt/" + name + "\necho x > %{buildroot}/opt/" + name +
                       "/file\n";
            files += "/opt/" + name + "/file\n";
        }
    }
    QVERIFY(
        pagetest::writeFile(top + QStringLiteral("/recipes/set.recipe"), recipe + install + files));
    // The same base, older; and one for another architecture.
    QVERIFY(pagetest::writeFile(top + QStringLiteral("/recipes/old.recipe"),
                                "Name: t-rbase\nVersion: 0.5\nRelease: 1\nSummary: t\n"
                                "License: none\nBuildArch: noarch\nProvides: t-rmail\n"
                                "%description\nt\n%files\n"));
    QVERIFY(pagetest::writeFile(top + QStringLiteral("/recipes/foreign.recipe"),
                                "Name: t-rforeign\nVersion: 1.0\nRelease: 1\nSummary: t\n"
                                "License: none\n%description\nt\n%files\n"));
    QVERIFY(
        runAll({{QStringLiteral("rpmbuild"),
                 {QStringLiteral("-bb"), QStringLiteral("--quiet"),
                  top + QStringLiteral("/recipes/set.recipe"),
                  top + QStringLiteral("/recipes/old.recipe")}},
                {QStringLiteral("rpmbuild"),
                 {QStringLiteral("-bb"), QStringLiteral("--quiet"), QStringLiteral("--target"),
                  QStringLiteral("aarch64"), top + QStringLiteral("/recipes/foreign.recipe")}}}));
    const QFileInfoList built = QDir(top + QStringLiteral("/RPMS/noarch"))
                                    .entryInfoList({QStringLiteral("*.rpm")}, QDir::Files) +
                                QDir(top + QStringLiteral("/RPMS/aarch64"))
                                    .entryInfoList({QStringLiteral("*.rpm")}, QDir::Files);
    for (const QFileInfo &rpm : built) {
        // t-rbase-0.5-1.noarch.rpm -> rbase05.rpm, t-rapp-1.0-1.noarch.rpm -> rapp.rpm
        QString name = rpm.fileName().section(QLatin1Char('-'), 1, 1);
        if (rpm.fileName().startsWith(QLatin1String("t-rbase-0.5"))) name += QStringLiteral("05");
        QVERIFY(QFile::copy(rpm.filePath(), package(name + QStringLiteral(".rpm"))));
    }
    QVERIFY(pagetest::writeFile(package(QStringLiteral("junk.rpm")), "not a package\n"));
    // rpm reads a file that is no package as a list of packages to install from where it says.
    QVERIFY(pagetest::writeFile(package(QStringLiteral("manifest.rpm")),
                                QFile::encodeName(package(QStringLiteral("rliba2.rpm"))) + '\n'));
}

PkgFinishPage *TestCPackageCheck::checkedPage(QWizard &wizard,
                                              const QVector<CPackageList::Entry> &entries)
{
    PkgFinishPage *page = pkgtest::addInstallationPage(
        wizard, entries, trusted.checkers(QStringLiteral(CHECKERS_DIR)));
    pkgtest::showChecked(wizard, page);
    return page;
}

void TestCPackageCheck::freshDatabases()
{
    // The dpkg root: two installed packages, with the files dpkg keeps for each.
    const QString root = scratch->file(QStringLiteral("root"));
    QDir(root).removeRecursively();
    const QString admin = root + QStringLiteral("/var/lib/dpkg");
    for (const char *sub : {"info", "updates", "triggers", "alternatives"})
        QVERIFY(QDir().mkpath(admin + QLatin1Char('/') + QLatin1String(sub)));
    QVERIFY(pagetest::writeFile(admin + QStringLiteral("/status"),
                                QString::fromLatin1(installedDebs).arg(nativeArch).toUtf8()));
    QVERIFY(pagetest::writeFile(admin + QStringLiteral("/available"), QByteArray()));
    for (const char *name : {"t-base", "t-olduser"}) {
        for (const char *kind : {".list", ".md5sums"})
            QVERIFY(pagetest::writeFile(admin + QStringLiteral("/info/") + QLatin1String(name) +
                                            QLatin1String(kind),
                                        QByteArray()));
    }
    // The rpm database: t-rbase 1.0 and t-rhold, recorded without their files.
    QDir(scratch->file(QStringLiteral("rpmdb"))).removeRecursively();
    QVERIFY(run(QStringLiteral("rpm"), {QStringLiteral("--initdb")}));
    QVERIFY(run(QStringLiteral("rpm"),
                {QStringLiteral("-i"), QStringLiteral("--justdb"), QStringLiteral("--nodeps"),
                 package(QStringLiteral("rbase.rpm")), package(QStringLiteral("rhold.rpm"))}));
}

QByteArray TestCPackageCheck::rpmInstalled() const
{
    QString out;
    run(QStringLiteral("rpm"),
        {QStringLiteral("-qa"), QStringLiteral("--qf"), QStringLiteral("%{NAME}-%{VERSION}\\n")},
        &out);
    QStringList names = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names.join(QLatin1Char(' ')).toUtf8();
}

void TestCPackageCheck::verdicts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("verdicts"); // "file: verdict", in the order of installation

    const QString foreign =
        nativeArch == QLatin1String("arm64") ? QStringLiteral("amd64") : QStringLiteral("arm64");
    QTest::newRow("deb: missing dependency")
        << strings({"app.deb"}) << strings({"app.deb: нет пакета t-notthere (>= 2.0)"});
    QTest::newRow("deb: versioned dependency met and unmet")
        << strings({"vmet.deb", "vunmet.deb"})
        << strings({"vmet.deb: будет установлен 1.0", "vunmet.deb: нет пакета t-base (>= 2.0)"});
    QTest::newRow("deb: alternatives")
        << strings({"alt.deb", "altnone.deb"})
        << strings({"alt.deb: будет установлен 1.0",
                    "altnone.deb: нет пакета t-nothere | t-neither (>= 1)"});
    QTest::newRow("deb: virtual package, installed and ticked")
        << strings({"virt.deb", "virt2.deb", "mta2.deb"})
        << strings({"virt.deb: будет установлен 1.0", "mta2.deb: будет установлен 1.0",
                    "virt2.deb: будет установлен 1.0"});
    QTest::newRow("deb: reverse order")
        << strings({"usea.deb", "liba.deb"})
        << strings({"liba.deb: будет установлен 2.0", "usea.deb: будет установлен 1.0"});
    QTest::newRow("deb: conflicts and breaks")
        << strings({"conf.deb", "brk.deb"})
        << strings({"conf.deb: конфликтует с t-base", "brk.deb: конфликтует с t-base"});
    // dpkg removes what the new package conflicts with and replaces.
    QTest::newRow("deb: conflicts and replaces")
        << strings({"rename.deb"}) << strings({"rename.deb: будет установлен 1.0"});
    QTest::newRow("deb: an installed package's dependency broken")
        << strings({"base2.deb"})
        << strings({"base2.deb: нарушит зависимость пакета t-olduser: t-base (<< 2)"});
    QTest::newRow("deb: wrong architecture")
        << strings({"foreign.deb"})
        << QStringList{QStringLiteral("foreign.deb: архитектура %1 не подходит для %2")
                           .arg(foreign, nativeArch)};
    QTest::newRow("deb: any architecture")
        << strings({"any.deb"}) << strings({"any.deb: будет установлен 1.0"});
    QTest::newRow("deb: versions")
        << strings({"base05.deb", "base10.deb"})
        << strings({"base05.deb: откат 1.0 → 0.5", "base10.deb: та же версия 1.0"});
    QTest::newRow("deb: needs a refused one")
        << strings({"needsapp.deb", "app.deb"})
        << strings({"needsapp.deb: нужен пакет t-app, который не может быть установлен",
                    "app.deb: нет пакета t-notthere (>= 2.0)"});
    QTest::newRow("deb: circle")
        << strings({"cyc2.deb", "cyc1.deb"})
        << strings({"cyc2.deb: будет установлен 1.0; круговая зависимость с t-cyc1: порядок списка "
                    "сохранён",
                    "cyc1.deb: будет установлен 1.0; круговая зависимость с t-cyc2: порядок списка "
                    "сохранён"});
    QTest::newRow("deb: cannot decide")
        << strings({"junk.deb", "liba.deb"})
        << strings({"junk.deb: проверка не выполнена: Invalid archive signature",
                    "liba.deb: будет установлен 2.0"});

    QTest::newRow("rpm: missing dependency")
        << strings({"rapp.rpm"}) << strings({"rapp.rpm: нет пакета t-rnotthere >= 2.0"});
    QTest::newRow("rpm: versioned dependency met and unmet")
        << strings({"rvmet.rpm", "rvunmet.rpm"})
        << strings({"rvmet.rpm: будет установлен 1.0-1", "rvunmet.rpm: нет пакета t-rbase >= 2.0"});
    QTest::newRow("rpm: virtual package, installed and ticked")
        << strings({"rvirt.rpm", "rvirt2.rpm", "rmta2.rpm"})
        << strings({"rvirt.rpm: будет установлен 1.0-1", "rmta2.rpm: будет установлен 1.0-1",
                    "rvirt2.rpm: будет установлен 1.0-1"});
    QTest::newRow("rpm: file dependency and reverse order")
        << strings({"rfile.rpm", "rusea.rpm", "rliba2.rpm", "rliba.rpm"})
        << strings({"rliba2.rpm: будет установлен 1.0-1", "rusea.rpm: будет установлен 1.0-1",
                    "rliba.rpm: будет установлен 1.0-1", "rfile.rpm: будет установлен 1.0-1"});
    QTest::newRow("rpm: conflicts and obsoletes")
        << strings({"rconf.rpm", "robs.rpm", "rvictim.rpm"})
        << strings({"rconf.rpm: конфликтует с t-rbase", "robs.rpm: конфликтует с t-rbase",
                    "rvictim.rpm: конфликтует с t-rhold"});
    QTest::newRow("rpm: wrong architecture")
        << strings({"rforeign.rpm"})
        << QStringList{QStringLiteral("rforeign.rpm: архитектура aarch64 не подходит для %1")
                           .arg(QSysInfo::currentCpuArchitecture())};
    QTest::newRow("rpm: versions")
        << strings({"rbase05.rpm", "rbase.rpm"})
        << strings({"rbase05.rpm: откат 1.0-1 → 0.5-1", "rbase.rpm: та же версия 1.0-1"});
    QTest::newRow("rpm: needs a refused one")
        << strings({"rneedsapp.rpm", "rapp.rpm"})
        << strings({"rneedsapp.rpm: нужен пакет t-rapp, который не может быть установлен",
                    "rapp.rpm: нет пакета t-rnotthere >= 2.0"});
    QTest::newRow("rpm: no package at all")
        << strings({"junk.rpm"}) << strings({"junk.rpm: это не пакет rpm"});
}

void TestCPackageCheck::verdicts()
{
    QFETCH(QStringList, files);
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({package(file), file});
    CPackageCheck check;
    check.setCheckerFolder(trusted.checkers(QStringLiteral(CHECKERS_DIR)));
    const CPackageCheck::Result result = check.check(entries);

    QStringList verdicts;
    for (const int i : result.order)
        verdicts << files.at(i) + QStringLiteral(": ") + result.packages.at(i).text;
    QTEST(verdicts, "verdicts");
}

void TestCPackageCheck::runsWithTheRealTools_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("bars"); // in the order of installation
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("debsAfter"); // what dpkg then holds
    QTest::addColumn<QByteArray>("rpmsAfter");  // what rpm then holds

    const QStringList untouched = strings({"t-base 1.0", "t-olduser 1.0"});
    const QByteArray rpmUntouched = "t-rbase-1.0 t-rhold-1.0";
    QTest::newRow("deb: reverse order installs")
        << strings({"usea.deb", "liba.deb"}) << strings({"100%", "100%"}) << 0
        << untouched + strings({"t-liba 2.0", "t-usea 1.0"}) << rpmUntouched;
    QTest::newRow("deb: a missing dependency is refused, the rest installs")
        << strings({"app.deb", "usea.deb", "liba.deb"}) << strings({"Не выполнено", "100%", "100%"})
        << 1 << untouched + strings({"t-liba 2.0", "t-usea 1.0"}) << rpmUntouched;
    QTest::newRow("deb: refused alone leaves the database as it was")
        << strings({"app.deb", "base2.deb"}) << strings({"Не выполнено", "Не выполнено"}) << 1
        << untouched << rpmUntouched;
    QTest::newRow("rpm: reverse order installs")
        << strings({"rusea.rpm", "rliba2.rpm"}) << strings({"100%", "100%"}) << 0 << untouched
        << QByteArray("t-rbase-1.0 t-rhold-1.0 t-rliba2-1.0 t-rusea-1.0");
    QTest::newRow("rpm: a missing dependency is refused")
        << strings({"rapp.rpm", "rconf.rpm"}) << strings({"Не выполнено", "Не выполнено"}) << 1
        << untouched << rpmUntouched;
    QTest::newRow("rpm: a list of packages is not handed to rpm")
        << strings({"manifest.rpm"}) << strings({"Не выполнено"}) << 1 << untouched << rpmUntouched;
}

void TestCPackageCheck::runsWithTheRealTools()
{
    QFETCH(QStringList, files);
    freshDatabases();
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({package(file), file});
    QWizard wizard;
    PkgFinishPage *page = checkedPage(wizard, entries);
    if (QTest::currentTestFailed()) return;

    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QStringList bars;
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>()) {
        if (bar->isVisible()) bars << bar->text();
    }
    QCOMPARE(bars.size(), files.size());
    QTEST(exitStatus, "exitStatus");

    QString audit;
    QVERIFY(run(QStringLiteral("dpkg"), {QStringLiteral("--audit")}, &audit));
    QCOMPARE(audit, QString());
    QString listed;
    QVERIFY(run(
        QStringLiteral("dpkg-query"),
        {QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Package} ${Version}\\n")},
        &listed));
    QStringList debs = listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QFETCH(QStringList, debsAfter);
    debs.sort();
    debsAfter.sort();
    QCOMPARE(debs, debsAfter);
    QTEST(rpmInstalled(), "rpmsAfter");
}

void TestCPackageCheck::downgradeQuestion()
{
    // An older version than the installed one: the question says so, and Return keeps the
    // installed one.
    freshDatabases();
    QWizard wizard;
    PkgFinishPage *page =
        checkedPage(wizard, {{package(QStringLiteral("base05.deb")), QStringLiteral("База")},
                             {package(QStringLiteral("rbase05.rpm")), QStringLiteral("База rpm")}});
    if (QTest::currentTestFailed()) return;

    ModalCatcher catcher(QMessageBox::No);
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    QCOMPARE(catcher.count(), 2);
    QCOMPARE(catcher.boxes().at(0).text,
             QStringLiteral("Уже установлен пакет <b>t-base Version: 1.0</b>, заменить?"));
    QCOMPARE(catcher.boxes().at(0).informativeText,
             QStringLiteral("Будет установлена версия 0.5 — старее установленной 1.0."));
    QCOMPARE(catcher.boxes().at(0).defaultButton, QMessageBox::No);
    QCOMPARE(catcher.boxes().at(1).informativeText,
             QStringLiteral("Будет установлена версия 0.5-1 — старее установленной 1.0-1."));
    QCOMPARE(catcher.boxes().at(1).defaultButton, QMessageBox::No);
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QCOMPARE(bar->text(), QStringLiteral("Уже установлен"));
}

void TestCPackageCheck::downgradeThatDpkgSkips()
{
    // dpkg without the force to downgrade skips the older file and exits with 0: the row fails
    // all the same, as the version checked is not what is installed.
    freshDatabases();
    const pagetest::ScopedEnv force("DPKG_FORCE", "overwrite");
    QWizard wizard;
    PkgFinishPage *page =
        checkedPage(wizard, {{package(QStringLiteral("base05.deb")), QStringLiteral("База")}});
    if (QTest::currentTestFailed()) return;

    ModalCatcher catcher(QMessageBox::Yes);
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(exitStatus, 1);
    QCOMPARE(page->findChild<QProgressBar *>()->text(), QStringLiteral("Не выполнено"));
    const QString error = page->findChild<QTextEdit *>()->toPlainText();
    QVERIFY2(error.contains(QStringLiteral("downgrade")), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("\nУстановлена версия 1.0 пакета t-base вместо 0.5.")),
             qPrintable(error));
    QString version;
    QVERIFY(run(QStringLiteral("dpkg-query"),
                {QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Version}"),
                 QStringLiteral("t-base")},
                &version));
    QCOMPARE(version, QStringLiteral("1.0"));
}

QTEST_MAIN(TestCPackageCheck)
#include "tst_cpackagecheck.moc"
