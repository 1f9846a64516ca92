/*
 * Calls take() on real files in a scratch folder and checks both its answers and what is left on
 * disk. Answers come in the order of the files asked for: a path when the copy was made, or else
 * an empty path and a Russian reason. The folder for the copies is static state of the class, so
 * every test sets it before making its CPrivateCopies object, and cleanup() puts the default back.
 * Each object keeps its copies in a folder of its own below that one, which goes when the object
 * is destroyed.
 */
#include "package/cprivatecopies.h"
#include "pagetestutil.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

class TestCPrivateCopies : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, also after one that a failed check ended early,
    // so a scratch folder that is gone never stays set for the next test.
    void cleanup() { CPrivateCopies::setFolder(CPrivateCopies::defaultFolder()); }
    void whichEndFailedIsSaid();
    void copiesKeepTheFileName();
    void aSetThatDoesNotFitIsNotCopied();
    void folderOthersMayWriteIsRefused();
    void leftoversOfAKilledRunRemoved();
};

namespace
{

// The copies go to FOLDER/copies, made by the copies themselves.
QString copiesIn(const pagetest::ScratchDir &scratch)
{
    const QString folder = scratch.file(QStringLiteral("copies"));
    CPrivateCopies::setFolder(folder);
    return folder;
}

} // namespace

void TestCPrivateCopies::whichEndFailedIsSaid()
{
    pagetest::ScratchDir scratch;
    const QString folder = copiesIn(scratch);
    const QString package = scratch.file(QStringLiteral("a.deb"));
    // 64 KiB, well above the limit of 1024 bytes set further down, so the same file can be copied
    // first and fails to be written later.
    const QByteArray content(64 * 1024, 'p');
    QVERIFY(pagetest::writeFile(package, content));
    const std::atomic_bool stop{false};

    CPrivateCopies copies;
    // A good file and a missing one in one call: the failure of the second must not cost the first
    // its copy.
    const QVector<CPrivateCopies::Copy> taken =
        copies.take({package, scratch.file(QStringLiteral("gone.deb"))}, stop);
    QCOMPARE(taken.size(), 2);
    QVERIFY(taken.at(0).path.startsWith(folder + QStringLiteral("/packages-")));
    // take() made this folder itself, closed to everybody but its owner.
    QCOMPARE(pagetest::modeOf(folder), mode_t(0700));
    QCOMPARE(pagetest::readFile(taken.at(0).path), content);
    QCOMPARE(taken.at(1).path, QString());
    // strerror() gives the text in the current locale, so the expected reason is put together the
    // same way and not spelled out.
    QCOMPARE(taken.at(1).error,
             QStringLiteral("файл не прочитан: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));

    // The operator's file is fine; the folder of the copies is full.
    const pagetest::FileSizeLimit full(1024);
    // The package was written before the limit came into force, so only writing the copy can run
    // into it. If the limit did not take hold, the copy would succeed and the check below would
    // prove nothing.
    QVERIFY(full.active());
    const CPrivateCopies::Copy copy = copies.take({package}, stop).first();
    QCOMPARE(copy.path, QString());
    QVERIFY2(copy.error.startsWith(QStringLiteral("копия файла не записана: ") + folder),
             qPrintable(copy.error));
}

void TestCPrivateCopies::copiesKeepTheFileName()
{
    // Under the file's own name, so that the tools' messages name it; a name that ends in "deb"
    // alone gets ".deb" too, which apt needs to read it as a package file.
    pagetest::ScratchDir scratch;
    copiesIn(scratch);
    const std::atomic_bool stop{false};
    QStringList files;
    for (const char *name : {"a_1.0_all.deb", "toolbox-deb", "b.rpm", "notes"}) {
        files << scratch.file(QString::fromLatin1(name));
        QVERIFY(pagetest::writeFile(files.last(), "x"));
    }
    CPrivateCopies copies;
    QStringList names;
    // A copy that failed has an empty path and so adds an empty name, which the comparison of the
    // whole list catches.
    for (const CPrivateCopies::Copy &copy : copies.take(files, stop))
        names << QFileInfo(copy.path).fileName();
    QCOMPARE(names, (QStringList{QStringLiteral("a_1.0_all.deb"), QStringLiteral("toolbox-deb.deb"),
                                 QStringLiteral("b.rpm"), QStringLiteral("notes")}));
}

void TestCPrivateCopies::aSetThatDoesNotFitIsNotCopied()
{
    // A sparse file far larger than any disk here, ticked with a small one: neither is copied,
    // and both say why, naming the folder and the sizes.
    pagetest::ScratchDir scratch;
    const QString folder = copiesIn(scratch);
    const QString small = scratch.file(QStringLiteral("small.deb"));
    QVERIFY(pagetest::writeFile(small, "x"));
    const QString huge = scratch.file(QStringLiteral("huge.deb"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the length is set and no data is written, so the file takes up next to no space while
    // its size still counts as 4 TiB.
    QVERIFY(file.resize(qint64(1) << 42)); // 4 TiB
    file.close();
    const std::atomic_bool stop{false};

    CPrivateCopies copies;
    const QVector<CPrivateCopies::Copy> taken = copies.take({small, huge}, stop);
    QCOMPARE(taken.size(), 2);
    // 2^42 bytes are 2^22 = 4194304 MiB, and the single byte of the small file disappears in the
    // rounding to one decimal. Digits are grouped by no-break spaces. The free space differs
    // between machines, so only its form is matched, and the folder is escaped because a path may
    // hold characters special to the expression.
    const QRegularExpression said(
        QStringLiteral("^нет места для копий в папке %1: файлам нужно 4\u00a0194\u00a0304,0 МиБ, "
                       "свободно [\\d\u00a0]+,\\d МиБ$")
            .arg(QRegularExpression::escape(folder)));
    for (const CPrivateCopies::Copy &copy : taken) {
        QCOMPARE(copy.path, QString());
        QVERIFY2(said.match(copy.error).hasMatch(), qPrintable(copy.error));
    }
    // The run's own folder exists but is empty: the sizes are added up before the first byte is
    // copied, so even the small file leaves nothing behind.
    const QStringList runs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs.size(), 1);
    QVERIFY(QDir(folder + QLatin1Char('/') + runs.first())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                .isEmpty());
    // The small one alone fits.
    QVERIFY(!copies.take({small}, stop).first().path.isEmpty());
}

void TestCPrivateCopies::folderOthersMayWriteIsRefused()
{
    pagetest::ScratchDir scratch;
    const QString parent = scratch.file(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(parent));
    // Set by chmod, since mkdir() would have the umask take the write bits away.
    QCOMPARE(::chmod(QFile::encodeName(parent).constData(), 0777), 0);
    // The folder itself does not exist yet. Whoever may write to its parent could swap it for
    // another, so the parent is what gets refused.
    CPrivateCopies::setFolder(parent + QStringLiteral("/gatesetup"));
    const QString package = scratch.file(QStringLiteral("a.deb"));
    QVERIFY(pagetest::writeFile(package, "x"));
    const std::atomic_bool stop{false};

    CPrivateCopies copies;
    const CPrivateCopies::Copy copy = copies.take({package}, stop).first();
    QCOMPARE(copy.path, QString());
    QCOMPARE(copy.error, QStringLiteral("не удалось создать каталог для копий: Папка %1 доступна "
                                        "для записи другим пользователям")
                             .arg(QFileInfo(parent).canonicalFilePath()));
}

void TestCPrivateCopies::leftoversOfAKilledRunRemoved()
{
    pagetest::ScratchDir scratch;
    const QString folder = copiesIn(scratch);
    // Laid out like the remains of a run that never got to clean up: a "packages-" folder with a
    // numbered folder inside. The file "notes" has no such name and has to survive.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/packages-Ab12Cd/1")));
    QVERIFY(pagetest::writeFile(folder + QStringLiteral("/packages-Ab12Cd/1/a.deb"), "x"));
    QVERIFY(pagetest::writeFile(folder + QStringLiteral("/notes"), "not ours"));
    const QString package = scratch.file(QStringLiteral("a.deb"));
    QVERIFY(pagetest::writeFile(package, "x"));
    const std::atomic_bool stop{false};

    {
        // The inner block ends the object's life before the last check, which needs its destructor
        // to have run.
        CPrivateCopies copies;
        const QString copy = copies.take({package}, stop).first().path;
        QVERIFY(QFileInfo::exists(copy));
        // Already gone when take() returns, while this run's own folder, which has the same
        // prefix, stays.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/packages-Ab12Cd")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes")));
    }
    // The run's own copies go with it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notes")});
}

QTEST_MAIN(TestCPrivateCopies)
#include "tst_cprivatecopies.moc"
