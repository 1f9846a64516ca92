#include "package/cprivatecopies.h"
#include "pagetestutil.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

class TestCPrivateCopies : public QObject
{
    Q_OBJECT

private slots:
    void whichEndFailedIsSaid();
    void copiesKeepTheFileName();
};

void TestCPrivateCopies::whichEndFailedIsSaid()
{
    pagetest::ScratchDir scratch;
    const pagetest::ScopedEnv tmp("TMPDIR", QFile::encodeName(scratch.file(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkdir(scratch.file(QStringLiteral("tmp"))));
    const QString package = scratch.file(QStringLiteral("a.deb"));
    const QByteArray content(64 * 1024, 'p');
    QVERIFY(pagetest::writeFile(package, content));
    const std::atomic_bool stop{false};

    CPrivateCopies copies;
    const QVector<CPrivateCopies::Copy> taken =
        copies.take({package, scratch.file(QStringLiteral("gone.deb"))}, stop);
    QCOMPARE(taken.size(), 2);
    QVERIFY(taken.at(0).path.startsWith(scratch.file(QStringLiteral("tmp/"))));
    QCOMPARE(pagetest::readFile(taken.at(0).path), content);
    QCOMPARE(taken.at(1).path, QString());
    QCOMPARE(taken.at(1).error,
             QStringLiteral("файл не прочитан: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));

    // The operator's file is fine; the folder of the copies is full.
    const pagetest::FileSizeLimit full(1024);
    QVERIFY(full.active());
    const CPrivateCopies::Copy copy = copies.take({package}, stop).first();
    QCOMPARE(copy.path, QString());
    QVERIFY2(copy.error.startsWith(QStringLiteral("копия файла не записана: ") +
                                   scratch.file(QStringLiteral("tmp/"))),
             qPrintable(copy.error));
}

void TestCPrivateCopies::copiesKeepTheFileName()
{
    // Under the file's own name, so that the tools' messages name it; a name that ends in "deb"
    // alone gets ".deb" too, which apt needs to read it as a package file.
    pagetest::ScratchDir scratch;
    const pagetest::ScopedEnv tmp("TMPDIR", QFile::encodeName(scratch.file(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkdir(scratch.file(QStringLiteral("tmp"))));
    const std::atomic_bool stop{false};
    QStringList files;
    for (const char *name : {"a_1.0_all.deb", "toolbox-deb", "b.rpm", "notes"}) {
        files << scratch.file(QString::fromLatin1(name));
        QVERIFY(pagetest::writeFile(files.last(), "x"));
    }
    CPrivateCopies copies;
    QStringList names;
    for (const CPrivateCopies::Copy &copy : copies.take(files, stop))
        names << QFileInfo(copy.path).fileName();
    QCOMPARE(names, (QStringList{QStringLiteral("a_1.0_all.deb"), QStringLiteral("toolbox-deb.deb"),
                                 QStringLiteral("b.rpm"), QStringLiteral("notes")}));
}

QTEST_MAIN(TestCPrivateCopies)
#include "tst_cprivatecopies.moc"
