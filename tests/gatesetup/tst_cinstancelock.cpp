#include "cinstancelock.h"
#include "modalcatcher.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestCInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void secondStart_data();
    void secondStart();
    void heldUntilDestroyed();
};

void TestCInstanceLock::secondStart_data()
{
    QTest::addColumn<QString>("before"); // what stands at the lock's place before the start
    QTest::addColumn<bool>("acquired");
    QTest::addColumn<QString>("box"); // "title: text", "PATH" standing for the lock's path

    QTest::newRow("first start, folder made") << QStringLiteral("nothing") << true << QString();
    QTest::newRow("another holder alive")
        << QStringLiteral("live") << false << QStringLiteral("Запуск: Программа уже запущена.");
    QTest::newRow("lock of a process that is gone") << QStringLiteral("dead") << true << QString();
    QTest::newRow("folder writable by others")
        << QStringLiteral("0777") << false
        << QStringLiteral("Запуск: Не удалось создать файл блокировки PATH");
    QTest::newRow("a link in place of the folder")
        << QStringLiteral("link") << false
        << QStringLiteral("Запуск: Не удалось создать файл блокировки PATH");
}

void TestCInstanceLock::secondStart()
{
    QFETCH(QString, before);
    QFETCH(QString, box);
    pagetest::ScratchDir scratch;
    const QString folder = scratch.file(QStringLiteral("lock"));
    const QString path = folder + QStringLiteral("/instance.lock");
    const QByteArray local = QFile::encodeName(folder);

    std::unique_ptr<QLockFile> holder;
    if (before == QLatin1String("live")) {
        QVERIFY(QDir().mkpath(folder));
        holder = std::make_unique<QLockFile>(path);
        QVERIFY(holder->tryLock(0));
    } else if (before == QLatin1String("dead")) {
        // A process that took the lock and died without letting it go.
        QVERIFY(QDir().mkpath(folder));
        const pid_t child = ::fork();
        if (child == 0) {
            QLockFile lock(path);
            ::_exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(path));
    } else if (before == QLatin1String("0777")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(local.constData(), 0777) == 0);
    } else if (before == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(scratch.file(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(scratch.file(QStringLiteral("elsewhere")), folder));
    }

    ModalCatcher catcher;
    CInstanceLock lock(path);
    QTEST(lock.acquire(), "acquired");

    QStringList boxes;
    for (const ModalCatcher::Box &shown : catcher.boxes())
        boxes << shown.title + QStringLiteral(": ") + shown.text;
    QCOMPARE(boxes, box.isEmpty()
                        ? QStringList()
                        : QStringList{QString(box).replace(QStringLiteral("PATH"), path)});
    if (before == QLatin1String("nothing")) {
        struct stat st;
        QVERIFY(::lstat(local.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0755));
    }
    // Nothing was planted beside the link's target.
    QVERIFY(!QFile::exists(scratch.file(QStringLiteral("elsewhere/instance.lock"))));
}

void TestCInstanceLock::heldUntilDestroyed()
{
    pagetest::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("lock/instance.lock"));
    ModalCatcher catcher;
    {
        CInstanceLock first(path);
        QVERIFY(first.acquire());
        CInstanceLock second(path);
        QVERIFY(!second.acquire());
        QCOMPARE(catcher.count(), 1);
    }
    CInstanceLock third(path);
    QVERIFY(third.acquire());
    QCOMPARE(catcher.count(), 1);
}

QTEST_MAIN(TestCInstanceLock)
#include "tst_cinstancelock.moc"
