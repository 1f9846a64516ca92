#include "crunlog.h"
#include "package/ccommandlog.h"
#include "package/ccommandrunner.h"
#include "pagetestutil.h"
#include "runlogtestutil.h"

#include <QRegularExpression>
#include <QtTest>

class TestCCommandLog : public QObject
{
    Q_OBJECT

private slots:
    void recordsLinesAsTheyEndWhateverThePieces();
    void cutsAtTheLimitAndSaysHowMuchWasLeft();
    void theRunnerRecordsEveryCommand_data();
    void theRunnerRecordsEveryCommand();
};

void TestCCommandLog::recordsLinesAsTheyEndWhateverThePieces()
{
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    {
        CCommandLog log(QStringLiteral("dpkg"),
                        {QStringLiteral("-i"), QStringLiteral("/var/tmp/my packages/a.deb")});
        log.addOutput("Selecting previously unselected package a.\nPrepar");
        log.addError("dpkg: warn");
        log.addOutput("ing to unpack \xd0\xbf");                       // a character split ...
        log.addOutput("\xd0\xb0\xd0\xba\xd0\xb5\xd1\x82\n\n");          // ... and an empty line
        log.addError("ing: \x1b[1;31mred\x1b[0m\n");                   // colours dropped
        log.addOutput("no line end");
        log.finish(QStringLiteral("exit status 1"));
    }
    QCOMPARE(scratch.bodies(),
             (QStringList{QStringLiteral("run: dpkg -i '/var/tmp/my packages/a.deb'"),
                          QStringLiteral("| Selecting previously unselected package a."),
                          QStringLiteral("| Preparing to unpack пакет"), QStringLiteral("| "),
                          QStringLiteral("! dpkg: warning: red"), QStringLiteral("| no line end"),
                          QStringLiteral("exit status 1")}));
}

void TestCCommandLog::cutsAtTheLimitAndSaysHowMuchWasLeft()
{
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    {
        CCommandLog log(QStringLiteral("rpm"), {QStringLiteral("-i")}, 10);
        log.addError("123456\n");
        log.addError("7890abc\n"); // 3 bytes of it fit
        log.addOutput(QByteArray(1000, 'x'));
        log.finish(QStringLiteral("exit status 0"));
    }
    QCOMPARE(scratch.bodies(),
             (QStringList{QStringLiteral("run: rpm -i"), QStringLiteral("! 123456"),
                          QStringLiteral("! 789"),
                          QStringLiteral("[output cut after 10 bytes; 1005 more bytes not recorded]"),
                          QStringLiteral("exit status 0")}));
}

void TestCCommandLog::theRunnerRecordsEveryCommand_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("exits with a status")
        << "sh" << QStringList{QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}
        << QStringList{QStringLiteral("run: sh -c 'echo out; echo err >&2; exit 3'"),
                       QStringLiteral("| out"), QStringLiteral("! err"),
                       QStringLiteral("exit status 3")};
    QTest::newRow("not found")
        << "gatesetup-no-such-tool" << QStringList{QStringLiteral("-s")}
        << QStringList{QStringLiteral("run: gatesetup-no-such-tool -s"),
                       QStringLiteral("not found (status 127)")};
}

void TestCCommandLog::theRunnerRecordsEveryCommand()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    CCommandRunner runner;
    runner.run(program, arguments, 10000);
    QStringList lines = scratch.bodies();
    // The order of the two channels' lines is the system's; each keeps its own.
    if (lines.size() == 4 && lines.at(1).startsWith(QLatin1Char('!'))) lines.swapItemsAt(1, 2);
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestCCommandLog)
#include "tst_ccommandlog.moc"
