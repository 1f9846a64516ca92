// Transactions of the real apt-get, dpkg and rpm over small packages that the test builds. The
// test runs inside throwaway overlays of this node's package databases (in_package_overlays.sh),
// so apt-get sees the node as it is and nothing of the machine's changes; rpm keeps its database
// where a temporary HOME/.rpmmacros says.

#include "package/cpackageinstaller.h"
#include "package/rpmhome.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

#include <memory>
#include <unistd.h>

using Kind = CPackageInstaller::Kind;
using Result = CPackageInstaller::Result;

namespace
{

// Runs a shell command of the test's own set-up; its output (both channels).
QString sh(const QString &script, bool *ok = nullptr)
{
    // A caller that passes ok judges failure itself and gets no warning; without ok a failure is
    // only logged and the output still comes back. Since the channels are merged, the returned
    // text may be an error message, which callers that compare it have to expect.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    // The command sees end of file on its input, so a tool that asks a question cannot hang
    // waiting for an answer.
    process.closeWriteChannel();
    // Running out of the 120 seconds, a crash and a non-zero exit status all count as failure.
    const bool done = process.waitForFinished(120000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString output = QString::fromUtf8(process.readAll());
    if (ok) *ok = done;
    if (!done && !ok) qWarning().noquote() << script << "failed:" << output;
    return output;
}

} // namespace

// All tests share one dpkg database and one rpm database and run in the order of declaration, so
// what one installs is still there for the next. Each therefore uses package names of its own, and
// a test that leaves a package broken has to remove it, or a later auditClean() would fail.
// Packages are built on the spot by deb() and rpm(), wrapped by item(), and handed to the
// installer as one transaction.
class TestCPackageInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void debCircleInOneTransaction();
    void changedConffileIsKept();
    void failedScriptLeavesItUnconfigured();
    void busyDatabaseIsTold_data();
    void busyDatabaseIsTold();
    void rpmUpgradeReplacesTheOldVersion();
    void rpmCircleInOneTransaction();
    void removalOnlyWhenAgreed();
    void rpmSimulationRefuses();

private:
    // A .deb of package NAME VERSION with CONTROL lines, a file /opt/gstest/NAME, and
    // optionally a conffile /etc/gstest/NAME.conf and a postinst.
    QString deb(const QString &name, const QString &version, const QString &control = QString(),
                bool conffile = false, const QString &postinst = QString());
    // A noarch .rpm of NAME VERSION with release 1, holding /opt/gstest/NAME. REQUIRES is a single
    // requirement, or empty for none. Returns the path of the built file.
    QString rpm(const QString &name, const QString &version, const QString &requires = QString());
    static CPackageInstaller::Item item(const QString &file, const QString &name,
                                        const QString &version, const QString &arch)
    {
        return {file, name, version, arch};
    }
    // dpkg --audit prints only packages left in a broken state, so silence means that all are
    // whole. An error message from dpkg itself also counts as not clean, since sh() returns both
    // channels.
    static bool auditClean() { return sh(QStringLiteral("dpkg --audit")).trimmed().isEmpty(); }

    // Made in initTestCase() and kept for the whole class, because rpm's database and all built
    // packages lie in it. Being declared before home, it is destroyed after it.
    std::unique_ptr<pagetest::ScratchDir> scratch;
    pagetest::ScopedEnv home{"HOME"};
};

void TestCPackageInstaller::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so no test function needs to repeat
    // these two conditions.
    if (::geteuid() != 0) QSKIP("the package tools need root");
    // The variable is what tells the overlays from the real machine. Without this check a run as
    // root would install the test packages into the machine's own databases.
    if (qEnvironmentVariableIsEmpty("IN_PACKAGE_OVERLAYS"))
        QSKIP("runs only inside in_package_overlays.sh, never over the machine's own databases");
    // Text converted through the locale's codec is then UTF-8 whatever the environment says; in a
    // plain C locale Cyrillic would be lost.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    scratch = std::make_unique<pagetest::ScratchDir>();
    QVERIFY(scratch->isValid());
    // rpm keeps its database, and rpmbuild its tree, in the scratch folder.
    QVERIFY(pkgtest::useRpmHome(*scratch, home));
}

QString TestCPackageInstaller::deb(const QString &name, const QString &version,
                                   const QString &control, bool conffile, const QString &postinst)
{
    // Name and version both go into the paths, so that gstest-conf 1.0 and 2.0 get separate trees
    // and files and the second build does not pick up remains of the first.
    const QString tree = scratch->file(QStringLiteral("tree-%1-%2").arg(name, version));
    const QString file = scratch->file(QStringLiteral("%1_%2.deb").arg(name, version));
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QDir().mkpath(tree + QStringLiteral("/opt/gstest"));
    QString text = QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\n"
                                  "Maintainer: Test <test@example.invalid>\nDescription: test\n")
                       .arg(name, version);
    // CONTROL may hold several fields divided by line ends, such as "Conflicts: x\nReplaces: x".
    // It is appended only when there is something, as an empty line would end the package's
    // paragraph.
    if (!control.isEmpty()) text += control + QLatin1Char('\n');
    pagetest::writeFile(tree + QStringLiteral("/DEBIAN/control"), text.toUtf8());
    pagetest::writeFile(tree + QStringLiteral("/opt/gstest/") + name, version.toUtf8());
    if (conffile) {
        QDir().mkpath(tree + QStringLiteral("/etc/gstest"));
        // The content names the version, so the conffile differs between 1.0 and 2.0. dpkg has a
        // conflict to settle only if the package's copy changed as well as the one on disk.
        pagetest::writeFile(tree + QStringLiteral("/etc/gstest/%1.conf").arg(name),
                            "version " + version.toUtf8() + "\n");
        // dpkg treats a file as a conffile only if it is listed here by its absolute path, without
        // the tree in front.
        pagetest::writeFile(tree + QStringLiteral("/DEBIAN/conffiles"),
                            QStringLiteral("/etc/gstest/%1.conf\n").arg(name).toUtf8());
    }
    if (!postinst.isEmpty()) {
        const QString script = tree + QStringLiteral("/DEBIAN/postinst");
        pagetest::writeFile(script, "#!/bin/sh\n" + postinst.toUtf8() + "\n");
        // Mode 0755, since dpkg-deb refuses to build a package whose maintainer script is not
        // executable.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
    }
    bool ok = false;
    // The packed files belong to root whoever owns the tree.
    sh(QStringLiteral("dpkg-deb --root-owner-group -Zgzip -b '%1' '%2'").arg(tree, file), &ok);
    // The path is returned even when the build failed. The test then fails where it uses the file,
    // and this warning shows the earlier cause.
    if (!ok) qWarning() << "dpkg-deb failed for" << file;
    return file;
}

QString TestCPackageInstaller::rpm(const QString &name, const QString &version,
                                   const QString &requires)
{
    const QString recipe = scratch->file(QStringLiteral("%1-%2.rpmbuild").arg(name, version));
    QString text =
        QStringLiteral("Name: %1\nVersion: %2\nRelease: 1\nSummary: test\nLicense: none\n"
                       "BuildArch: noarch\n")
            .arg(name, version);
    // Requirements are looked at when the package is installed, not when it is built. That is why
    // two packages that need each other, or one that needs something nonexistent, can be built at
    // all.
    if (!requires.isEmpty()) text += QStringLiteral("Requires: %1\n").arg(requires);
    // arg() touches only a percent sign with a number after it, so rpm's own %install, %files and
    // %{buildroot} pass through. For gstest-up 2.0 the middle line becomes "echo 2.0 >
    // %{buildroot}/opt/gstest/gstest-up".
    text += QStringLiteral("%description\ntest\n%install\nmkdir -p %{buildroot}/opt/gstest\n"
                           "echo %2 > %{buildroot}/opt/gstest/%1\n%files\n/opt/gstest/%1\n")
                .arg(name, version);
    pagetest::writeFile(recipe, text.toUtf8());
    bool ok = false;
    const QString output = sh(QStringLiteral("rpmbuild -bb '%1' 2>&1").arg(recipe), &ok);
    if (!ok) qWarning().noquote() << output;
    // rpmbuild names the file from name, version, release and architecture: gstest-up 2.0 gives
    // gstest-up-2.0-1.noarch.rpm. The release is also why the rpm items state their version as
    // "2.0-1" while the deb items have no such suffix.
    return scratch->file(
        QStringLiteral("rpmtop/RPMS/noarch/%1-%2-1.noarch.rpm").arg(name, version));
}

void TestCPackageInstaller::debCircleInOneTransaction()
{
    // Each needs the other: dpkg alone, one file at a time, leaves the first half-installed.
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Deb;
    transaction.items = {
        item(deb(QStringLiteral("gstest-ca"), QStringLiteral("1.0"),
                 QStringLiteral("Depends: gstest-cb")),
             QStringLiteral("gstest-ca"), QStringLiteral("1.0"), QStringLiteral("all")),
        item(deb(QStringLiteral("gstest-cb"), QStringLiteral("1.0"),
                 QStringLiteral("Depends: gstest-ca")),
             QStringLiteral("gstest-cb"), QStringLiteral("1.0"), QStringLiteral("all"))};
    CPackageInstaller installer;
    QSignalSpy progress(&installer, &CPackageInstaller::progress);
    const CPackageInstaller::Run run = installer.run(transaction);
    QVERIFY2(run.command.succeeded(), qPrintable(run.command.errorText()));
    // One outcome for each item; the other tests rely on them being in the order of the items.
    QCOMPARE(run.outcomes.size(), 2);
    for (const CPackageInstaller::Outcome &outcome : run.outcomes)
        QVERIFY2(outcome.result == Result::Installed, qPrintable(outcome.reason));
    QVERIFY(auditClean());
    // The status stream moved both rows.
    QSet<int> moved;
    // The first argument of the signal is the row's index. A set is used because a row may be
    // reported many times and the order is up to the package system.
    for (const QList<QVariant> &signal : qAsConst(progress))
        moved << signal.at(0).toInt();
    QCOMPARE(moved, (QSet<int>{0, 1}));
}

void TestCPackageInstaller::changedConffileIsKept()
{
    bool ok = false;
    // The edit comes after the install, so the file on disk differs from what 1.0 brought, and 2.0
    // brings a third content. This is the case in which dpkg would normally stop and ask.
    sh(QStringLiteral("dpkg -i '%1' && echo mine > /etc/gstest/gstest-conf.conf")
           .arg(deb(QStringLiteral("gstest-conf"), QStringLiteral("1.0"), QString(), true)),
       &ok);
    QVERIFY(ok);
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Deb;
    transaction.items = {
        item(deb(QStringLiteral("gstest-conf"), QStringLiteral("2.0"), QString(), true),
             QStringLiteral("gstest-conf"), QStringLiteral("2.0"), QStringLiteral("all"))};
    CPackageInstaller installer;
    const CPackageInstaller::Run run = installer.run(transaction);
    QCOMPARE(int(run.outcomes.at(0).result), int(Result::Installed));
    // The kept file comes first, then the package's new version, which dpkg puts beside it under
    // the .dpkg-dist suffix when the old one stays.
    QCOMPARE(run.outcomes.at(0).keptFiles,
             (QStringList{QStringLiteral("/etc/gstest/gstest-conf.conf"),
                          QStringLiteral("/etc/gstest/gstest-conf.conf.dpkg-dist")}));
    QCOMPARE(pagetest::readFile(QStringLiteral("/etc/gstest/gstest-conf.conf")),
             QByteArray("mine\n"));
    QCOMPARE(pagetest::readFile(QStringLiteral("/etc/gstest/gstest-conf.conf.dpkg-dist")),
             QByteArray("version 2.0\n"));
    QVERIFY(auditClean());
}

void TestCPackageInstaller::failedScriptLeavesItUnconfigured()
{
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Deb;
    // The first package unpacks and then fails in its postinst; the second does not depend on it.
    // The pair shows that one failure is not spread over the whole transaction.
    transaction.items = {
        item(deb(QStringLiteral("gstest-bad"), QStringLiteral("1.0"), QString(), false,
                 QStringLiteral("echo cannot configure >&2; exit 1")),
             QStringLiteral("gstest-bad"), QStringLiteral("1.0"), QStringLiteral("all")),
        item(deb(QStringLiteral("gstest-good"), QStringLiteral("1.0")),
             QStringLiteral("gstest-good"), QStringLiteral("1.0"), QStringLiteral("all"))};
    CPackageInstaller installer;
    const CPackageInstaller::Run run = installer.run(transaction);
    // The command as a whole fails although one package is installed, so the state of a package
    // has to be read from its outcome and not from the exit status.
    QVERIFY(!run.command.succeeded());
    // A failed script must not be mistaken for a busy database, which also ends without success.
    QVERIFY(!run.locked);
    QCOMPARE(int(run.outcomes.at(0).result), int(Result::Unconfigured));
    QVERIFY2(run.outcomes.at(0).reason.contains(QLatin1String("exit status 1")),
             qPrintable(run.outcomes.at(0).reason));
    QCOMPARE(int(run.outcomes.at(1).result), int(Result::Installed));
    // Clears the half-configured package, which dpkg --audit would otherwise report in
    // removalOnlyWhenAgreed(), run later on the same database.
    sh(QStringLiteral("dpkg --purge gstest-bad"));
}

void TestCPackageInstaller::busyDatabaseIsTold_data()
{
    QTest::addColumn<int>("kind");
    // Empty for rpm, whose lock path depends on its configuration and is asked for in the test.
    QTest::addColumn<QString>("lock"); // what the other program holds
    QTest::newRow("dpkg's front end")
        << int(Kind::Deb) << QStringLiteral("/var/lib/dpkg/lock-frontend");
    QTest::newRow("rpm's transaction lock") << int(Kind::Rpm) << QString();
}

void TestCPackageInstaller::busyDatabaseIsTold()
{
    // Another program holds the lock, as the tools take it (a record lock); after the wait the
    // run gives up without doing anything, and says who holds it.
    QFETCH(int, kind);
    QFETCH(QString, lock);
    // QFETCH makes a local variable, so it can be filled in here. rpm expands the macro with the
    // same HOME that the installer's rpm will see.
    if (lock.isEmpty()) lock = sh(QStringLiteral("rpm --eval '%{_rpmlock_path}'")).trimmed();
    // The folder of rpm's lock may not exist yet, and the holder's open() creates the file but not
    // its folder.
    QVERIFY(QDir().mkpath(QFileInfo(lock).path()));
    QProcess holder;
    // Mode 'a' creates a missing lock file and leaves the content of an existing one alone. "held"
    // is printed after the lock is taken and flushed at once, so its arrival is the sign that the
    // lock is in force. The 60 seconds have to cover building the package and the installer's
    // whole wait.
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys,time\n"
                                 "f=open(sys.argv[1],'a')\n"
                                 "fcntl.lockf(f,fcntl.LOCK_EX)\nprint('held',flush=True)\n"
                                 "time.sleep(60)\n"),
                  lock});
    // Without this wait the installer could start first and find the database free.
    QVERIFY(holder.waitForReadyRead(10000));
    CPackageInstaller::Transaction transaction;
    // The kind travels through the data table as an int, a type that the table can store without
    // registering the enum.
    transaction.kind = Kind(kind);
    transaction.items = {kind == int(Kind::Deb)
                             ? item(deb(QStringLiteral("gstest-lock"), QStringLiteral("1.0")),
                                    QStringLiteral("gstest-lock"), QStringLiteral("1.0"),
                                    QStringLiteral("all"))
                             : item(rpm(QStringLiteral("gstest-rlock"), QStringLiteral("1.0")),
                                    QStringLiteral("gstest-rlock"), QStringLiteral("1.0-1"),
                                    QStringLiteral("noarch"))};
    CPackageInstaller installer;
    installer.setLockWait(1);
    const CPackageInstaller::Run run = installer.run(transaction);
    // The kernel drops a record lock when its process ends. Waiting for that end keeps the next
    // row or test from meeting a lock that is still held.
    holder.kill();
    holder.waitForFinished();
    QVERIFY(run.locked);
    QCOMPARE(int(run.outcomes.at(0).result), int(Result::NotInstalled));
    // Only the beginning is compared, as the process number that follows differs from run to run.
    QVERIFY2(run.outcomes.at(0).reason.startsWith(
                 QStringLiteral("База пакетов занята другой программой: python3 (процесс ")),
             qPrintable(run.outcomes.at(0).reason));
}

void TestCPackageInstaller::rpmUpgradeReplacesTheOldVersion()
{
    bool ok = false;
    // --nodeps, so that no requirement missing from the scratch database can spoil the set-up; rpm
    // does not look into dpkg's database for it.
    sh(QStringLiteral("rpm -i --nodeps '%1'")
           .arg(rpm(QStringLiteral("gstest-up"), QStringLiteral("1.0"))),
       &ok);
    QVERIFY(ok);
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Rpm;
    transaction.items = {item(rpm(QStringLiteral("gstest-up"), QStringLiteral("2.0")),
                              QStringLiteral("gstest-up"), QStringLiteral("2.0-1"),
                              QStringLiteral("noarch"))};
    CPackageInstaller installer;
    QSignalSpy progress(&installer, &CPackageInstaller::progress);
    const CPackageInstaller::Run run = installer.run(transaction);
    QVERIFY2(run.outcomes.at(0).result == Result::Installed, qPrintable(run.outcomes.at(0).reason));
    // rpm -q prints one line for each installed version. The exact match therefore also proves
    // that 1.0 is gone and does not stand beside 2.0.
    QCOMPARE(sh(QStringLiteral("rpm -q gstest-up")).trimmed(),
             QStringLiteral("gstest-up-2.0-1.noarch"));
    QVERIFY(!progress.isEmpty());
}

void TestCPackageInstaller::rpmCircleInOneTransaction()
{
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Rpm;
    // Neither package can be installed before the other, so the set passes only if rpm gets both
    // files in a single call.
    transaction.items = {
        item(rpm(QStringLiteral("gstest-ra"), QStringLiteral("1.0"), QStringLiteral("gstest-rb")),
             QStringLiteral("gstest-ra"), QStringLiteral("1.0-1"), QStringLiteral("noarch")),
        item(rpm(QStringLiteral("gstest-rb"), QStringLiteral("1.0"), QStringLiteral("gstest-ra")),
             QStringLiteral("gstest-rb"), QStringLiteral("1.0-1"), QStringLiteral("noarch"))};
    CPackageInstaller installer;
    // The same set is then run for real, so a simulation that agrees is checked against what rpm
    // does.
    QVERIFY(installer.simulate(transaction).ok);
    const CPackageInstaller::Run run = installer.run(transaction);
    for (const CPackageInstaller::Outcome &outcome : run.outcomes)
        QVERIFY2(outcome.result == Result::Installed, qPrintable(outcome.reason));
}

void TestCPackageInstaller::removalOnlyWhenAgreed()
{
    bool ok = false;
    sh(QStringLiteral("dpkg -i '%1'")
           .arg(deb(QStringLiteral("gstest-victim"), QStringLiteral("1.0"))),
       &ok);
    QVERIFY(ok);
    CPackageInstaller installer;
    CPackageInstaller::Transaction transaction;
    transaction.kind = Kind::Deb;
    // Conflicts forbids the two to be installed together, and Replaces along with it lets the
    // newcomer push the victim out. Installing this package is thus impossible without a removal.
    transaction.items = {
        item(deb(QStringLiteral("gstest-taker"), QStringLiteral("1.0"),
                 QStringLiteral("Conflicts: gstest-victim\nReplaces: gstest-victim")),
             QStringLiteral("gstest-taker"), QStringLiteral("1.0"), QStringLiteral("all"))};
    // dpkg-query pads the abbreviation with a space, hence trimmed(). "ii" means wanted and
    // installed. For a package dpkg no longer knows, the query fails and the result is its error
    // message.
    auto victimState = [] {
        return sh(QStringLiteral("dpkg-query -W -f='${db:Status-Abbrev}' gstest-victim")).trimmed();
    };
    // Unagreed, the removal stops the transaction before it starts.
    CPackageInstaller::Run run = installer.run(transaction);
    // The refusal has to come with a reason, and the victim has to be untouched: the second half
    // of the test needs it still installed.
    QCOMPARE(int(run.outcomes.at(0).result), int(Result::NotInstalled));
    QVERIFY(!run.outcomes.at(0).reason.isEmpty());
    QCOMPARE(victimState(), QStringLiteral("ii"));
    QVERIFY(auditClean());
    // Agreed, the package system removes it as part of the transaction.
    transaction.allowRemovals = true;
    // The installer and the items are the same as before, so the flag alone makes the difference.
    run = installer.run(transaction);
    QVERIFY2(run.outcomes.at(0).result == Result::Installed, qPrintable(run.outcomes.at(0).reason));
    // Any state but installed will do. The exact text after a removal may be another abbreviation
    // or an error message, so it is not compared.
    QVERIFY2(!victimState().startsWith(QLatin1String("ii")), qPrintable(victimState()));
    QVERIFY(auditClean());
}

void TestCPackageInstaller::rpmSimulationRefuses()
{
    // What rpm itself says when it would refuse the set: a requirement nothing meets.
    CPackageInstaller::Transaction transaction;
    // gstest-rnobody is never built, so the requirement cannot be met by the database or by the
    // set itself.
    transaction.kind = Kind::Rpm;
    transaction.items = {item(rpm(QStringLiteral("gstest-rlonely"), QStringLiteral("1.0"),
                                  QStringLiteral("gstest-rnobody")),
                              QStringLiteral("gstest-rlonely"), QStringLiteral("1.0-1"),
                              QStringLiteral("noarch"))};
    CPackageInstaller installer;
    const CPackageInstaller::Simulation refused = installer.simulate(transaction);
    QVERIFY(!refused.ok);
    // The name of the missing requirement has to reach the operator; the wording around it is
    // rpm's and is not compared.
    QVERIFY2(refused.errorText.contains(QLatin1String("gstest-rnobody")),
             qPrintable(refused.errorText));
}

QTEST_GUILESS_MAIN(TestCPackageInstaller)
#include "tst_cpackageinstaller.moc"
