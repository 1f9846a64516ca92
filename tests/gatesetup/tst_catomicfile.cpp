/*
 * Checks the replacement of a file through a temporary one beside it, and the recognition and
 * removal of temporaries that were left behind. The tests that touch the disk build a scratch
 * folder of their own, call a static CAtomicFile function, then look at content, mode or names in
 * that folder. The name test is a table of rows and needs no files. The calls take the folder, in
 * the system's encoding, and the bare file name apart.
 */
#include "catomicfile.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using pagetest::readFile;

class TestCAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void knowsItsOwnLeftovers_data();
    void knowsItsOwnLeftovers();
    void replacesWholeWithAFileOfItsOwn();
    void failedPreparationLeavesTheOldFileAndNothingElse();
    void foreignLeftoverStays();
};

void TestCAtomicFile::knowsItsOwnLeftovers_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("ours");
    // The one name that counts: a dot, the file's name, the fixed middle part and exactly six
    // letters or digits. The other rows each break one of these.
    QTest::newRow("ours") << QByteArray(".ether.xml.gatesetup-tmp.aZ09Qx") << true;
    QTest::newRow("five random characters")
        << QByteArray(".ether.xml.gatesetup-tmp.aZ09Q") << false;
    QTest::newRow("seven") << QByteArray(".ether.xml.gatesetup-tmp.aZ09Qxy") << false;
    QTest::newRow("not from the alphabet")
        << QByteArray(".ether.xml.gatesetup-tmp.aZ-9Qx") << false;
    QTest::newRow("another file's") << QByteArray(".ntp.xml.gatesetup-tmp.aZ09Qx") << false;
    QTest::newRow("QSaveFile's") << QByteArray("ether.xml.aZ09Qx") << false;
    QTest::newRow("the file itself") << QByteArray("ether.xml") << false;
    QTest::newRow("without the dot") << QByteArray("ether.xml.gatesetup-tmp.aZ09Qx") << false;
}

void TestCAtomicFile::knowsItsOwnLeftovers()
{
    QFETCH(QByteArray, entry);
    QTEST(CAtomicFile::isLeftover(entry, "ether.xml"), "ours");
}

void TestCAtomicFile::replacesWholeWithAFileOfItsOwn()
{
    pagetest::ScratchDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString path = dir.file(QStringLiteral("f"));
    // The old text is the longer one, so a rewrite in place without truncation would leave its
    // tail behind and fail the comparison.
    QVERIFY(pagetest::writeFile(path, "old, and longer than the new\n"));
    QString error;
    QVERIFY2(CAtomicFile::replace(folder, "f", "new\n", {}, &error), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("new\n"));
    QCOMPARE(pagetest::modeOf(path), mode_t(0600)); // nothing given, nothing for others
    // Hidden entries are listed too, since a forgotten temporary starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("f")});
}

void TestCAtomicFile::failedPreparationLeavesTheOldFileAndNothingElse()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("f"));
    QVERIFY(pagetest::writeFile(path, "old\n"));
    QString error;
    // Stands in for a preparation step that fails: replace() must give up before the new content
    // takes the name f.
    const auto refuse = [](int) {
        errno = ENOTSUP;
        return false;
    };
    QVERIFY(!CAtomicFile::replace(QFile::encodeName(dir.path()), "f", "new\n", refuse, &error));
    // The message has to name the temporary file, the one the step failed on. Its random end is
    // unknown here, so the fixed start is looked for.
    QVERIFY2(error.contains(QStringLiteral(".f.gatesetup-tmp.")), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("old\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("f")});
}

void TestCAtomicFile::foreignLeftoverStays()
{
    if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
    pagetest::ScratchDir dir;
    const QString ours = dir.file(QStringLiteral(".f.gatesetup-tmp.AAAAAA"));
    const QString theirs = dir.file(QStringLiteral(".f.gatesetup-tmp.BBBBBB"));
    QVERIFY(pagetest::writeFile(ours, "x"));
    QVERIFY(pagetest::writeFile(theirs, "x"));
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    // Both names fit the pattern, so the owner alone decides: one file is removed and counted, the
    // other stays.
    QCOMPARE(CAtomicFile::removeLeftovers(QFile::encodeName(dir.path()), "f"), 1);
    QVERIFY(!QFile::exists(ours));
    QVERIFY(QFile::exists(theirs));
}

QTEST_MAIN(TestCAtomicFile)
#include "tst_catomicfile.moc"
