/*
 * Checks a lock that lets one instance of the program run at a time, held through a kernel lock on
 * a file and not through what the file says. The tests put something at the lock's place, call
 * acquire(), and compare its result and the message boxes that ModalCatcher saw. A second holder
 * is played by another descriptor in this process or by a forked child. Letting go is tried both
 * ways, by the destructor, which also removes the file, and by the holder's death, which leaves
 * it.
 */
#include "cinstancelock.h"
#include "modalcatcher.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using pagetest::modeOf;
using pagetest::Umask;

class TestCInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void secondStart_data();
    void secondStart();
    void modesWhateverTheUmask_data();
    void modesWhateverTheUmask();
    void heldUntilDestroyed();
    void releasedWhenTheHolderIsKilled();
};

void TestCInstanceLock::secondStart_data()
{
    QTest::addColumn<QString>("before"); // what stands at the lock's place before the start
    QTest::addColumn<bool>("acquired");
    // "title: text"; PATH stands for the lock's path, FOLDER for its folder, {ELOOP} and {EISDIR}
    // for the system's texts of these errors.
    QTest::addColumn<QString>("box");

    // Builds the whole box for a failed creation: title, the sentence with the path, then the
    // reason on a line of its own. secondStart() fills the placeholders in later, since the
    // scratch path is not known yet.
    const auto refused = [](const char *reason) {
        return QStringLiteral("Запуск: Не удалось создать файл блокировки PATH\n") +
               QString::fromUtf8(reason);
    };
    QTest::newRow("first start, folder made") << QStringLiteral("nothing") << true << QString();
    QTest::newRow("another holder alive")
        << QStringLiteral("live") << false << QStringLiteral("Запуск: Программа уже запущена.");
    // What the file holds never matters: only a live holder's kernel lock does.
    QTest::newRow("left by a process that is gone") << QStringLiteral("dead") << true << QString();
    QTest::newRow("empty file") << QStringLiteral("empty") << true << QString();
    QTest::newRow("garbage") << QStringLiteral("garbage") << true << QString();
    QTest::newRow("written on another machine, process id alive here")
        << QStringLiteral("foreign") << true << QString();
    QTest::newRow("folder writable by others")
        << QStringLiteral("0777") << false
        << refused("FOLDER: доступен для записи другим пользователям");
    QTest::newRow("a link in place of the folder")
        << QStringLiteral("link") << false << refused("FOLDER: это не каталог");
    QTest::newRow("a link in place of the file")
        << QStringLiteral("filelink") << false << refused("PATH: {ELOOP}");
    QTest::newRow("a FIFO in place of the file")
        << QStringLiteral("fifo") << false << refused("PATH: это не обычный файл");
    QTest::newRow("a folder in place of the file")
        << QStringLiteral("folder") << false << refused("PATH: {EISDIR}");
}

// Runs in three steps: prepare what "before" names, start once under a catcher, then check the
// disk. A holder descriptor stays open until the end so that the lock in the "live" row lasts
// through the start.
void TestCInstanceLock::secondStart()
{
    QFETCH(QString, before);
    QFETCH(QString, box);
    pagetest::ScratchDir scratch;
    const QString folder = scratch.file(QStringLiteral("lock"));
    const QString path = folder + QStringLiteral("/instance.lock");
    const QByteArray local = QFile::encodeName(folder);
    const QByteArray file = QFile::encodeName(path);

    int holder = -1;
    // Two rows must not find a folder: "nothing" has acquire() create it, and "link" needs the
    // name free for the link.
    if (before != QLatin1String("nothing") && before != QLatin1String("link")) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(local.constData(), 0755), 0);
    }
    if (before == QLatin1String("live")) {
        // Another open file description locks it, as another process would.
        holder = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(holder >= 0);
        // flock() belongs to the open file description, so a second open of the same file
        // conflicts with it even within one process.
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    } else if (before == QLatin1String("dead")) {
        const pid_t child = ::fork();
        // The child leaves through _exit() in any case, so it never returns into the test run. Its
        // status carries the result of acquire() to the parent.
        if (child == 0) {
            CInstanceLock lock(path);
            ::_exit(lock.acquire() ? 0 : 1); // no destructor: the file stays
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFile::exists(path));
    } else if (before == QLatin1String("empty")) {
        QVERIFY(pagetest::writeFile(path, QByteArray()));
    } else if (before == QLatin1String("garbage")) {
        // The length 9 is given because of the zero byte, which would otherwise end the array
        // after six bytes. Repeated 100 times this makes 900 bytes.
        QVERIFY(pagetest::writeFile(path, QByteArray("\x01\xff\n-7\n\0zz", 9).repeated(100)));
    } else if (before == QLatin1String("foreign")) {
        // QLockFile's layout: process id, program, host; our own id, alive.
        QVERIFY(pagetest::writeFile(path, QByteArray::number(qint64(::getpid())) +
                                              "\ngatesetup\nanother-node\n"));
    } else if (before == QLatin1String("0777")) {
        QCOMPARE(::chmod(local.constData(), 0777), 0);
    } else if (before == QLatin1String("link")) {
        // The target folder exists, so a start that followed the link would succeed in it and
        // leave a lock file for the check at the end to find.
        QVERIFY(QDir().mkpath(scratch.file(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(scratch.file(QStringLiteral("elsewhere")), folder));
    } else if (before == QLatin1String("filelink")) {
        // Not even the target's folder exists in this row. An open that followed the link would
        // fail with ENOENT, and the box would not show the expected ELOOP text.
        QVERIFY(QFile::link(scratch.file(QStringLiteral("elsewhere/instance.lock")), path));
    } else if (before == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(file.constData(), 0644), 0);
    } else if (before == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }

    // Must be there before acquire(), which opens a message box when it refuses.
    ModalCatcher catcher;
    {
        // The inner block destroys the lock before the disk is checked.
        CInstanceLock lock(path);
        QTEST(lock.acquire(), "acquired");
        // The system's error texts depend on the locale, so they are asked for here and not
        // written into the table. "PATH: {EISDIR}" becomes the lock's path followed by
        // strerror(EISDIR).
        const QString expected =
            QString(box)
                .replace(QStringLiteral("PATH"), path)
                .replace(QStringLiteral("FOLDER"), folder)
                .replace(QStringLiteral("{ELOOP}"), QString::fromLocal8Bit(std::strerror(ELOOP)))
                .replace(QStringLiteral("{EISDIR}"), QString::fromLocal8Bit(std::strerror(EISDIR)));
        // An empty "box" means that no box was shown, not one box without text.
        QCOMPARE(catcher.shown(), box.isEmpty() ? QStringList() : QStringList{expected});
    }
    // Checked in this row alone, because in the others the test itself made the folder or a link.
    if (before == QLatin1String("nothing")) QCOMPARE(modeOf(folder), mode_t(0755));
    // Nothing was planted beside a link's target.
    QVERIFY(!QFile::exists(scratch.file(QStringLiteral("elsewhere/instance.lock"))));
    if (holder >= 0) ::close(holder);
}

void TestCInstanceLock::modesWhateverTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("root's umask 000") << 0000;
    QTest::newRow("umask 027") << 0027;
    QTest::newRow("umask 077") << 0077;
}

void TestCInstanceLock::modesWhateverTheUmask()
{
    QFETCH(int, mask);
    pagetest::ScratchDir scratch;
    const QString folder = scratch.file(QStringLiteral("lock"));
    const QString path = folder + QStringLiteral("/instance.lock");
    // A mask of 0077 would turn 0755 into 0700 and 0644 into 0600 if the modes were left to
    // mkdir() and open(); 0000 would show a mode asked for too widely.
    const Umask umask(static_cast<mode_t>(mask));
    ModalCatcher catcher;
    CInstanceLock lock(path);
    QVERIFY(lock.acquire());
    QCOMPARE(modeOf(folder), mode_t(0755));
    QCOMPARE(modeOf(path), mode_t(0644));
    QCOMPARE(catcher.count(), 0);
}

void TestCInstanceLock::heldUntilDestroyed()
{
    pagetest::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("lock/instance.lock"));
    ModalCatcher catcher;
    {
        CInstanceLock first(path);
        QVERIFY(first.acquire());
        // The lock of an older gatesetup, a QLockFile, sees it held too.
        QLockFile older(path);
        // A timeout of 0 makes tryLock() answer at once and not wait for the holder.
        QVERIFY(!older.tryLock(0));
        CInstanceLock second(path);
        QVERIFY(!second.acquire());
        // The one box is from second; first took the lock silently. The count is compared again
        // after third to show that a free lock brings no box either.
        QCOMPARE(catcher.count(), 1);
    }
    // Let go, and the file is gone with it.
    QVERIFY(!QFile::exists(path));
    CInstanceLock third(path);
    QVERIFY(third.acquire());
    QCOMPARE(catcher.count(), 1);
}

void TestCInstanceLock::releasedWhenTheHolderIsKilled()
{
    pagetest::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("lock/instance.lock"));
    // The child reports through this pipe once it has tried the lock, so the parent never starts
    // its own attempt too early.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child holds the lock and sleeps until it is killed. The endless loop keeps it from
    // running on into the parent's half of the test.
    if (child == 0) {
        CInstanceLock lock(path);
        const char held = lock.acquire() ? '1' : '0';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    // The parent has closed its own writing end, so if the child dies without a word the read
    // returns 0 and the test fails, where it would otherwise wait forever.
    QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(held, '1');

    ModalCatcher catcher;
    {
        CInstanceLock whileAlive(path);
        QVERIFY(!whileAlive.acquire());
    }
    QCOMPARE(catcher.count(), 1);
    // SIGKILL runs no destructor, so whatever frees the lock now is the kernel closing the dead
    // process's descriptors.
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child to end comes before the next acquire(), which could otherwise run
    // while the lock is still held.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(QFile::exists(path)); // nobody removed it
    CInstanceLock afterwards(path);
    QVERIFY(afterwards.acquire());
    QCOMPARE(catcher.count(), 1);
}

QTEST_MAIN(TestCInstanceLock)
#include "tst_cinstancelock.moc"
