#include "cboxrecorder.h"
#include "crunlog.h"
#include "modalcatcher.h"
#include "pagetestutil.h"
#include "runlogtestutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using pagetest::modeOf;
using pagetest::readFile;
using pagetest::Umask;
using runlogtest::bodies;
using runlogtest::InstalledLog;

namespace
{

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

class TestCRunLog : public QObject
{
    Q_OBJECT

private slots:
    void createsFolderAndFileRootOnlyWhateverTheUmask_data();
    void createsFolderAndFileRootOnlyWhateverTheUmask();
    void stampsEveryLineAndAppendsAcrossRuns();
    void theStampCarriesTheNodesZone();
    void refusesWhatOthersCouldChange_data();
    void refusesWhatOthersCouldChange();
    void aFailedWriteIsToldOnceAndTheRunGoesOn();
    void recordWithoutALogDoesNothing();
    void recordsEveryBoxAndItsAnswer();
    void anEntrysLaterLinesAreIndented_data();
    void anEntrysLaterLinesAreIndented();
};

void TestCRunLog::createsFolderAndFileRootOnlyWhateverTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
}

void TestCRunLog::createsFolderAndFileRootOnlyWhateverTheUmask()
{
    QFETCH(int, mask);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    const QString path = folder + QStringLiteral("/gatesetup.log");
    Umask umask(static_cast<mode_t>(mask));
    CRunLog log(path);
    QString error;
    QVERIFY2(log.open(&error), qPrintable(error));
    QCOMPARE(modeOf(folder), mode_t(0750));
    QCOMPARE(modeOf(path), mode_t(0640));
}

void TestCRunLog::stampsEveryLineAndAppendsAcrossRuns()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    {
        CRunLog first(path);
        QVERIFY(first.open());
        first.write(QStringLiteral("start: первый"));
    }
    CRunLog second(path);
    QVERIFY(second.open());
    // An entry of several lines (a tool's output) keeps each line findable by time.
    second.write(QStringLiteral("output:\n| line 1\n| строка 2"));
    QCOMPARE(bodies(path), (QStringList{QStringLiteral("start: первый"), QStringLiteral("output:"),
                                        QStringLiteral("| line 1"), QStringLiteral("| строка 2")}));
}

void TestCRunLog::theStampCarriesTheNodesZone()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    {
        const pagetest::ScopedEnv zone("TZ", "Europe/Moscow");
        ::tzset();
        CRunLog log(path);
        QVERIFY(log.open());
        log.write(QStringLiteral("в Москве"));
    }
    ::tzset();
    const QByteArray line = readFile(path);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                                               "\\+03:00 \\[\\d+\\] в Москве\\n$"))
                 .match(QString::fromUtf8(line))
                 .hasMatch(),
             line.constData());
}

void TestCRunLog::refusesWhatOthersCouldChange_data()
{
    QTest::addColumn<QString>("setUp"); // what stands at <scratch>/log and <scratch>/log/gatesetup.log
    QTest::newRow("folder is a link") << "folder-link";
    QTest::newRow("folder writable by the group") << "folder-0770";
    QTest::newRow("folder of another user") << "folder-nobody";
    QTest::newRow("file is a link") << "file-link";
    QTest::newRow("file writable by others") << "file-0666";
    QTest::newRow("file of another user") << "file-nobody";
    QTest::newRow("file is a FIFO") << "file-fifo";
}

void TestCRunLog::refusesWhatOthersCouldChange()
{
    QFETCH(QString, setUp);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("log"));
    const QString path = folder + QStringLiteral("/gatesetup.log");
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);

    if (setUp == QLatin1String("folder-link")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(local(folder).constData(), 0750) == 0);
    }
    if (setUp == QLatin1String("folder-0770"))
        QVERIFY(::chmod(local(folder).constData(), 0770) == 0);
    if (setUp == QLatin1String("folder-nobody"))
        QVERIFY(::chown(local(folder).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    if (setUp == QLatin1String("file-link"))
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/target"), path));
    if (setUp == QLatin1String("file-0666") || setUp == QLatin1String("file-nobody")) {
        QVERIFY(pagetest::writeFile(path, ""));
        QVERIFY(::chmod(local(path).constData(), 0666) == 0);
        if (setUp == QLatin1String("file-nobody")) {
            QVERIFY(::chmod(local(path).constData(), 0640) == 0);
            QVERIFY(::chown(local(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
    }
    if (setUp == QLatin1String("file-fifo")) QVERIFY(::mkfifo(local(path).constData(), 0640) == 0);

    CRunLog log(path);
    QSignalSpy failed(&log, &CRunLog::failed);
    QString error;
    QVERIFY(!log.open(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(failed.count(), 1);
    log.write(QStringLiteral("secret"));
    QCOMPARE(failed.count(), 1);
    // Nothing went through a planted link, nor into a file that others may change.
    QVERIFY(QDir(elsewhere).isEmpty());
    if (QFileInfo(path).isFile()) QVERIFY(readFile(path).isEmpty());
}

void TestCRunLog::aFailedWriteIsToldOnceAndTheRunGoesOn()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    CRunLog log(path);
    QVERIFY(log.open());
    QSignalSpy failed(&log, &CRunLog::failed);
    log.write(QStringLiteral("fits"));

    // The next writes fail as on a full disk.
    {
        const pagetest::FileSizeLimit full(static_cast<rlim_t>(QFileInfo(path).size()));
        QVERIFY(full.active());
        log.write(QStringLiteral("does not fit"));
        log.write(QStringLiteral("does not fit either"));
    }

    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    // Room again: the log goes on where it was.
    log.write(QStringLiteral("fits again"));
    QCOMPARE(bodies(path), (QStringList{QStringLiteral("fits"), QStringLiteral("fits again")}));
}

void TestCRunLog::recordWithoutALogDoesNothing()
{
    CRunLog::install(nullptr);
    CRunLog::record(QStringLiteral("nowhere")); // must neither crash nor write anything
    QVERIFY(!CRunLog::installed());
}

void TestCRunLog::recordsEveryBoxAndItsAnswer()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    InstalledLog installed(path);
    QVERIFY(installed.log.open());
    CBoxRecorder recorder;
    qApp->installEventFilter(&recorder);

    ModalCatcher catcher(QMessageBox::No);
    // Rich text, as the replace question has it, is recorded as the operator read it.
    QMessageBox box(QMessageBox::Question, QStringLiteral("orvida-demo"),
                    QStringLiteral("Уже установлен пакет <b>orvida-demo 1.0</b>, заменить?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setInformativeText(QStringLiteral("<p>Будет установлена версия 2.0 &mdash; новее.</p>"));
    box.exec();
    QMessageBox::critical(nullptr, QStringLiteral("Инсталляция"),
                          QStringLiteral("Ошибка записи файла /tmp/orvida/gate"));
    qApp->removeEventFilter(&recorder);

    QCOMPARE(catcher.count(), 2);
    const QStringList lines = bodies(path);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0),
             QStringLiteral("box: orvida-demo: Уже установлен пакет orvida-demo 1.0, заменить?"));
    // The box's second line belongs to its entry: indented, never taken for an entry of its own.
    QCOMPARE(lines.at(1), QStringLiteral("  Будет установлена версия 2.0 — новее."));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("answer: orvida-demo: ")), qPrintable(lines.at(2)));
    QCOMPARE(lines.at(3), QStringLiteral("box: Инсталляция: Ошибка записи файла /tmp/orvida/gate"));
    QVERIFY2(lines.at(4).startsWith(QStringLiteral("answer: Инсталляция: ")), qPrintable(lines.at(4)));
}

void TestCRunLog::anEntrysLaterLinesAreIndented_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("entry");
    QTest::newRow("no body") << QString() << QStringLiteral("head:");
    QTest::newRow("one line") << QStringLiteral("a") << QStringLiteral("head:\n  a");
    // A tool's output ends with a line end: no empty line is added for it.
    QTest::newRow("final line end") << QStringLiteral("a\nb\n") << QStringLiteral("head:\n  a\n  b");
    QTest::newRow("blank line kept blank")
        << QStringLiteral("a\n\nb") << QStringLiteral("head:\n  a\n\n  b");
    QTest::newRow("own indentation kept") << QStringLiteral(" x") << QStringLiteral("head:\n   x");
}

void TestCRunLog::anEntrysLaterLinesAreIndented()
{
    QFETCH(QString, body);
    QFETCH(QString, entry);
    QCOMPARE(CRunLog::entry(QStringLiteral("head:"), body), entry);
}

QTEST_MAIN(TestCRunLog)
#include "tst_crunlog.moc"
