// The package checkers run as root, so the check runs one only where nobody else can have
// planted or changed it: a checker in a folder that others may write to is not run, and its rows
// say why.

#include "package/cpackagecheck.h"
#include "package/faketools.h"
#include "package/trustedscratch.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Each row names a folder layout by a short key. The test builds the trusted layout first and then
// spoils one thing in it according to the key, so every refusal has a single cause. Whether the
// checker ran is read from a file it creates, not from the verdict, which is the same in all rows.
class TestCPackageCheckFolder : public QObject
{
    Q_OBJECT

private slots:
    void onlyTrustedCheckersRun_data();
    void onlyTrustedCheckersRun();
};

void TestCPackageCheckFolder::onlyTrustedCheckersRun_data()
{
    // Matched as plain text against the chain of branches in the test. A key that no branch knows
    // changes nothing and so behaves like "trusted".
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("runs");
    // Why not, after "проверка не выполнена: "; "%1" is the scratch folder, "%2" the checker.
    QTest::addColumn<QString>("reason");
    // The placeholders stay in the text here, since the scratch folder exists only once the test
    // itself runs.
    const QString notRun = QStringLiteral("программа %2 не запущена: ");
    const QString others = QStringLiteral("доступен для записи другим пользователям");
    const QString owner = QStringLiteral("принадлежит другому пользователю");
    QTest::newRow("trusted folders") << QStringLiteral("trusted") << true << QString();
    QTest::newRow("through a link to trusted folders")
        << QStringLiteral("linked folder") << true << QString();
    QTest::newRow("its folder writable by others")
        << QStringLiteral("folder 0777") << false
        << notRun + QStringLiteral("%1/a/libexec: ") + others;
    // Group write alone is enough to refuse: 0775 gives others no write bit, yet the reason is the
    // same as for 0777.
    QTest::newRow("a folder above writable by group")
        << QStringLiteral("above 0775") << false << notRun + QStringLiteral("%1/a: ") + others;
    // The sticky bit does not excuse a writable folder on the way to the checker.
    QTest::newRow("a folder above like /tmp")
        << QStringLiteral("above 1777") << false << notRun + QStringLiteral("%1/a: ") + others;
    QTest::newRow("a folder above of another user")
        << QStringLiteral("above nobody's") << false << notRun + QStringLiteral("%1/a: ") + owner;
    QTest::newRow("the checker writable by others")
        << QStringLiteral("checker 0757") << false << notRun + QStringLiteral("%2: ") + others;
    QTest::newRow("the checker of another user")
        << QStringLiteral("checker nobody's") << false << notRun + QStringLiteral("%2: ") + owner;
    QTest::newRow("the checker a link") << QStringLiteral("checker link") << false
                                        << notRun + QStringLiteral("%2: это не обычный файл");
    // A missing checker has a reason of its own, without the "не запущена" prefix and without a
    // path.
    QTest::newRow("no checker") << QStringLiteral("missing") << false
                                << QStringLiteral("нет программы gatesetup-debcheck");
}

void TestCPackageCheckFolder::onlyTrustedCheckersRun()
{
    QFETCH(QString, how);
    QFETCH(bool, runs);
    QFETCH(QString, reason);
    // Only root can give files away with lchown, which the two rows about another user depend on.
    if (::geteuid() != 0) QSKIP("files of another user take root");
    FakeTools tools;
    QVERIFY(tools.isValid());
    TrustedScratch scratch;
    QVERIFY(scratch.isValid());

    // A checker that leaves a mark when it runs.
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    // Built on the canonical base, because the reasons are compared letter for letter and a link
    // inside the temporary path would make them differ.
    const QString folder = base + QStringLiteral("/a/libexec");
    QVERIFY(QDir().mkpath(folder));
    // mkpath leaves the modes to the umask. Under a umask of 002 the folders would be 0775, and
    // even the trusted row would be refused.
    for (const QString &dir : {base + QStringLiteral("/a"), folder})
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    const QString checker = folder + QStringLiteral("/gatesetup-debcheck");
    const QString mark = tools.file(QStringLiteral("ran"));
    QVERIFY(pagetest::writeFile(checker, "#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\n"));
    QCOMPARE(::chmod(QFile::encodeName(checker).constData(), 0755), 0);

    const auto mode = [](const QString &path, mode_t bits) {
        return ::chmod(QFile::encodeName(path).constData(), bits) == 0;
    };
    // lchown changes the path itself and does not follow a link.
    const auto nobodys = [](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    QString checkerFolder = folder;
    if (how == QLatin1String("linked folder")) {
        // The link itself lies where anybody may write: what it leads to is what is checked.
        const QString open = base + QStringLiteral("/open");
        QVERIFY(QDir().mkpath(open));
        QVERIFY(mode(open, 01777));
        QVERIFY(QFile::link(folder, open + QStringLiteral("/libexec")));
        checkerFolder = open + QStringLiteral("/libexec");
    } else if (how == QLatin1String("folder 0777")) {
        QVERIFY(mode(folder, 0777));
    } else if (how == QLatin1String("above 0775")) {
        QVERIFY(mode(base + QStringLiteral("/a"), 0775));
    } else if (how == QLatin1String("above 1777")) {
        QVERIFY(mode(base + QStringLiteral("/a"), 01777));
    } else if (how == QLatin1String("above nobody's")) {
        QVERIFY(nobodys(base + QStringLiteral("/a")));
    } else if (how == QLatin1String("checker 0757")) {
        QVERIFY(mode(checker, 0757));
    } else if (how == QLatin1String("checker nobody's")) {
        QVERIFY(nobodys(checker));
    } else if (how == QLatin1String("checker link")) {
        // The real program keeps its owner and mode and stays in the same trusted folder, so the
        // link in the checker's place is the only thing left to object to.
        QVERIFY(QFile::rename(checker, folder + QStringLiteral("/real")));
        QVERIFY(QFile::link(folder + QStringLiteral("/real"), checker));
    } else if (how == QLatin1String("missing")) {
        QVERIFY(QFile::remove(checker));
    }

    CPackageCheck check;
    check.setCheckerFolder(checkerFolder);
    const CPackageCheck::Result result =
        check.check({{tools.packageFile(QStringLiteral("/p/a.deb")), QStringLiteral("a")}});
    // The direct proof of running: the script's only act is to create this file, which nothing
    // else in the test makes.
    QCOMPARE(QFileInfo::exists(mark), runs);
    QCOMPARE(result.packages.size(), 1);
    // Undecided in the rows that run as well, because the script prints no answer about the
    // package. The verdict therefore cannot tell a refused checker from one that ran.
    QCOMPARE(result.packages.at(0).verdict, CPackageCheck::Verdict::Undecided);
    if (!runs) {
        // replace() and not arg(): arg() fills the lowest number present, so in a reason that
        // holds only "%2" the scratch folder would land where the checker's path belongs.
        QCOMPARE(
            result.packages.at(0).text,
            QStringLiteral("проверка не выполнена: ") +
                reason.replace(QLatin1String("%1"), base).replace(QLatin1String("%2"), checker));
    }
}

QTEST_GUILESS_MAIN(TestCPackageCheckFolder)
#include "tst_cpackagecheckfolder.moc"
