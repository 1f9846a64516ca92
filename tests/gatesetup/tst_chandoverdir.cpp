/*
 * Checks a folder through which files are handed over by bare name: writing, opening for reading
 * and removing. CHandoverDir is used through static functions that share one folder path, so each
 * test calls setPath() with a path in its own scratch folder before anything else of that class.
 * The folder itself is made by the first write, not by setPath(). The tests then look at the disk
 * directly, for modes, contents and leftover names, and at the error text where a call has to
 * refuse.
 */
#include "chandoverdir.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using pagetest::readFile;

namespace
{

// chmod() and chown() take bytes, not a QString; this gives the name in the encoding Qt itself
// uses for files.
QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

using pagetest::modeOf;
using pagetest::Umask;

class TestCHandoverDir : public QObject
{
    Q_OBJECT

private slots:
    void createsTheFolderWithMode0755_data();
    void createsTheFolderWithMode0755();
    void writesTheContentExactly_data();
    void writesTheContentExactly();
    void replacesALinkAtTheFinalNameInsteadOfFollowingIt();
    void refusesAnUntrustedFolder_data();
    void refusesAnUntrustedFolder();
    void openForReadRefusesALink();
    void removeFileTakesTheNameOnly();
};

void TestCHandoverDir::createsTheFolderWithMode0755_data()
{
    QTest::addColumn<int>("mask");
    // Root's umask may be anything: the modes are the manual's all the same.
    QTest::newRow("umask 000") << 0000;
    // 0027 would cut a plain mkdir with 0755 down to 0750, and a file asked for with 0644 down to
    // 0640.
    QTest::newRow("umask 027") << 0027;
    QTest::newRow("umask 077") << 0077;
}

void TestCHandoverDir::createsTheFolderWithMode0755()
{
    QFETCH(int, mask);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    // Set after the scratch folder is made, so the mask bears on what writeFile() creates and not
    // on the folder around it.
    const Umask umask(static_cast<mode_t>(mask));
    QString error;
    QVERIFY2(CHandoverDir::writeFile(QStringLiteral("gate"), "1", &error), qPrintable(error));
    // Both modes come from the one write: the folder did not exist before it.
    QCOMPARE(modeOf(folder), mode_t(0755));
    QCOMPARE(modeOf(folder + QStringLiteral("/gate")), mode_t(0644));
}

void TestCHandoverDir::writesTheContentExactly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("one byte, no line end") << QByteArray("2");
    QTest::newRow("lines") << QByteArray("ntp\nnetwork\n");
    QTest::newRow("empty") << QByteArray("");
}

void TestCHandoverDir::writesTheContentExactly()
{
    QFETCH(QByteArray, content);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    // The first write makes the folder and leaves a longer file, so the second has something to
    // replace. With the "empty" row the file must end up at zero bytes and still exist.
    QVERIFY(CHandoverDir::writeFile(QStringLiteral("services"), "an older, longer content\n"));
    QVERIFY(CHandoverDir::writeFile(QStringLiteral("services"), content));
    QCOMPARE(readFile(folder + QStringLiteral("/services")), content);
    // Nothing is left behind but the file itself.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("services")});
}

// The final name is a link to a file outside the folder. Writing must swap the link for a regular
// file; opening the name and writing through it would destroy the victim's content.
void TestCHandoverDir::replacesALinkAtTheFinalNameInsteadOfFollowingIt()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    const QString victim = dir.file(QStringLiteral("victim"));
    QVERIFY(pagetest::writeFile(victim, "precious\n"));
    QVERIFY(QDir().mkdir(folder));
    // The mode is set outright, because mkdir under a loose umask could leave the folder
    // group-writable and writeFile() would then refuse it for that reason.
    QCOMPARE(::chmod(local(folder).constData(), 0755), 0);
    QVERIFY(QFile::link(victim, folder + QStringLiteral("/gate")));
    CHandoverDir::setPath(folder);

    QVERIFY(CHandoverDir::writeFile(QStringLiteral("gate"), "2"));
    QCOMPARE(readFile(victim), QByteArray("precious\n"));
    QVERIFY(!QFileInfo(folder + QStringLiteral("/gate")).isSymLink());
    QCOMPARE(readFile(folder + QStringLiteral("/gate")), QByteArray("2"));
}

void TestCHandoverDir::refusesAnUntrustedFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("group-writable") << "group";
    QTest::newRow("other-writable") << "other";
    QTest::newRow("another user's") << "owner";
    QTest::newRow("a plain file") << "file";
}

// Each row puts one wrong thing at the folder's path, and the three operations must all refuse it
// with an error text. Where a folder can be reached, its contents are checked as well.
void TestCHandoverDir::refusesAnUntrustedFolder()
{
    QFETCH(QString, kind);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    // The link's target is in order by itself, so in the "link" row the link is the sole ground
    // for refusing.
    QCOMPARE(::chmod(local(elsewhere).constData(), 0755), 0);

    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (kind == QLatin1String("file")) {
        QVERIFY(pagetest::writeFile(folder, "not a folder\n"));
    } else {
        QVERIFY(QDir().mkdir(folder));
        // The accepted mode is 0755. The group row adds 0020 and gets 0775, the other row adds
        // 0002 and gets 0757, and the owner row keeps 0755 so that ownership is the only
        // difference.
        const mode_t mode = kind == QLatin1String("group")   ? 0775
                            : kind == QLatin1String("other") ? 0757
                                                             : 0755;
        QCOMPARE(::chmod(local(folder).constData(), mode), 0);
        if (kind == QLatin1String("owner")) {
            // The skip ends the "owner" row alone; the rows before and after it still run.
            if (::geteuid() != 0) QSKIP("handing a folder to another user needs root");
            const passwd *nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QCOMPARE(::chown(local(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    CHandoverDir::setPath(folder);

    QString error;
    QVERIFY(!CHandoverDir::writeFile(QStringLiteral("gate"), "1", &error));
    QVERIFY(!error.isEmpty());
    // Looked for at the link's target too: a write that followed the link would land there and not
    // show as a failure otherwise.
    QVERIFY(!QFile::exists(elsewhere + QStringLiteral("/gate")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/gate")));
    QFile file;
    QVERIFY(!CHandoverDir::openForRead(QStringLiteral("gate"), file, &error));

    // Nothing is removed through, or from, a folder somebody else could have prepared.
    const QString planted =
        (kind == QLatin1String("link") ? elsewhere : folder) + QStringLiteral("/services");
    // Planted after the refused write and read, so that removeFile() has a real file it could
    // take. In the "file" row the path is no folder and nothing can be put under it, but the
    // refusal is still expected.
    if (kind != QLatin1String("file")) QVERIFY(pagetest::writeFile(planted, "ntp\n"));
    // Emptied first, or the text left by the calls above would satisfy the check for
    // removeFile()'s own message.
    error.clear();
    QVERIFY(!CHandoverDir::removeFile(QStringLiteral("services"), &error));
    QVERIFY(!error.isEmpty());
    if (kind != QLatin1String("file")) QCOMPARE(readFile(planted), QByteArray("ntp\n"));
}

// The same name is opened twice, first as the regular file writeFile() made, then as a link, so
// the refusal can come from nothing but the link.
void TestCHandoverDir::openForReadRefusesALink()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    QVERIFY(CHandoverDir::writeFile(QStringLiteral("packages.list"), "/a/x.deb|X\n"));
    QFile file;
    QVERIFY(CHandoverDir::openForRead(QStringLiteral("packages.list"), file));
    QCOMPARE(file.readAll(), QByteArray("/a/x.deb|X\n"));
    file.close();

    const QString planted = dir.file(QStringLiteral("planted"));
    QVERIFY(pagetest::writeFile(planted, "/evil.deb|E\n"));
    // The name must be free first, since QFile::link() does not replace an existing entry.
    QVERIFY(QFile::remove(folder + QStringLiteral("/packages.list")));
    QVERIFY(QFile::link(planted, folder + QStringLiteral("/packages.list")));
    QString error;
    // A fresh object, so that isOpen() tells what the refused call did and nothing from the
    // earlier read.
    QFile linked;
    QVERIFY(!CHandoverDir::openForRead(QStringLiteral("packages.list"), linked, &error));
    QVERIFY(!linked.isOpen());
    QVERIFY(!error.isEmpty());
}

// Goes through the states a name can be in, one after another on the same folder: no folder, a
// file, nothing, a link, and a folder that is not empty. The order matters, as each step starts
// from what the last one left.
void TestCHandoverDir::removeFileTakesTheNameOnly()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    const QString services = folder + QStringLiteral("/services");

    // No folder yet: nothing to remove, and no folder made for it.
    QString error;
    QVERIFY2(CHandoverDir::removeFile(QStringLiteral("services"), &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(CHandoverDir::writeFile(QStringLiteral("services"), "ntp\n"));
    QVERIFY(CHandoverDir::writeFile(QStringLiteral("gate"), "2"));
    QVERIFY(CHandoverDir::removeFile(QStringLiteral("services")));
    QVERIFY(!QFileInfo::exists(services));
    // The neighbour written just before must survive the removal.
    QCOMPARE(readFile(folder + QStringLiteral("/gate")), QByteArray("2"));
    // Already gone is fine.
    QVERIFY(CHandoverDir::removeFile(QStringLiteral("services")));

    // A link in its place goes; what it points to stays.
    const QString victim = dir.file(QStringLiteral("victim"));
    QVERIFY(pagetest::writeFile(victim, "precious\n"));
    QVERIFY(QFile::link(victim, services));
    QVERIFY(CHandoverDir::removeFile(QStringLiteral("services")));
    // isSymLink() looks at the name itself, whereas exists() would follow a link to its target.
    QVERIFY(!QFileInfo(services).isSymLink());
    QCOMPARE(readFile(victim), QByteArray("precious\n"));

    // What cannot be removed says why.
    QVERIFY(QDir().mkdir(services));
    // The content keeps the folder from going even by rmdir(), which takes empty folders only.
    QVERIFY(pagetest::writeFile(services + QStringLiteral("/x"), "x"));
    QVERIFY(!CHandoverDir::removeFile(QStringLiteral("services"), &error));
    QVERIFY(error.contains(services));
}

QTEST_MAIN(TestCHandoverDir)
#include "tst_chandoverdir.moc"
