/*
 * Runs real commands such as sh, printf, sleep and env through CCommandRunner and holds the Result
 * of each run against what the command is known to do: how it ended, its status number and what it
 * wrote on either output channel. Tests with rows take the command and the expected fields from a
 * table; the others script one situation, such as output seen midway or an exit during the wait. A
 * run blocks its caller but keeps processing events, so signals and timers reach the test before
 * run() returns. The setting made by setPassedOn is static, so a test that changes it has to put
 * it back.
 */
#include "package/ccommandrunner.h"
#include "pagetestutil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using Outcome = CCommandRunner::Outcome;

// Qt Test runs the private slots as tests; a slot whose name ends in _data is not a test but fills
// the table for the slot it is named after, which then runs once per row.
class TestCCommandRunner : public QObject
{
    Q_OBJECT

private slots:
    void statusChannel();
    void outcomes_data();
    void outcomes();
    void missingVersusRefused_data();
    void missingVersusRefused();
    void outputArrivesWhileTheCommandRuns();
    void argumentsReachTheCommandUnchanged();
    void standardInputIsClosed();
    void outputIsCutAtTheFirstNul();
    void eventLoopRunsWhileWaiting();
    void commandsGetOnlyTheCleanEnvironment();
    void leavingTheProgramKillsTheCommand();
    void onlyTheTailIsKept_data();
    void onlyTheTailIsKept();
};

void TestCCommandRunner::outcomes_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString sh = QStringLiteral("/bin/sh");
    const QString c = QStringLiteral("-c");
    // A limit of -1 is used by the rows that must end by themselves, so that no row but the one
    // about the limit can report TimedOut.
    QTest::newRow("success") << sh << QStringList{c, QStringLiteral("echo out; echo err >&2")} << -1
                             << Outcome::Exited << 0 << QStringLiteral("out\n")
                             << QStringLiteral("err\n");
    QTest::newRow("exit code") << sh << QStringList{c, QStringLiteral("echo bad >&2; exit 3")} << -1
                               << Outcome::Exited << 3 << QString() << QStringLiteral("bad\n");
    // The shell kills itself through its own process id, after its output is written. The status
    // is a flat 128, not 128 plus the signal's number as a shell would give (137 here), and what
    // was printed before the kill is still returned.
    QTest::newRow("killed by a signal")
        << sh << QStringList{c, QStringLiteral("echo partial; kill -KILL $$")} << -1
        << Outcome::Crashed << 128 << QStringLiteral("partial\n") << QString();
    // With exec the sleep takes over the shell's process, so stopping the started process stops
    // the sleep as well. Left as a child of the shell, it could live on and hold the output pipe
    // open.
    QTest::newRow("over the limit")
        << sh << QStringList{c, QStringLiteral("echo early; exec sleep 30")} << 200
        << Outcome::TimedOut << 124 << QStringLiteral("early\n") << QString();
    QTest::newRow("within the limit") << sh << QStringList{c, QStringLiteral("exit 0")} << 10000
                                      << Outcome::Exited << 0 << QString() << QString();
}

void TestCCommandRunner::outcomes()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, timeoutMs);

    CCommandRunner runner;
    const CCommandRunner::Result result = runner.run(program, arguments, timeoutMs);

    QTEST(result.outcome, "outcome");
    QTEST(result.status(), "status");
    QTEST(result.outputText(), "output");
    QTEST(result.errorText(), "error");
    // succeeded() must agree with status() in every row: true for the two rows with 0, false for
    // 3, 128 and 124.
    QCOMPARE(result.succeeded(), result.status() == 0);
}

void TestCCommandRunner::missingVersusRefused_data()
{
    QTest::addColumn<QString>("program"); // "SCRATCH/" stands for a scratch folder
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path"); // PATH while it runs
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("startError");

    const QString systemPath = QString::fromLocal8Bit(qgetenv("PATH"));
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    QTest::newRow("no such program on PATH") << QStringLiteral("no-such-tool-anywhere") << QString()
                                             << systemPath << Outcome::NotFound << 127 << QString();
    // A name with a slash in it is not looked up on PATH, so this row tests a missing file where
    // the one above tests a failed search.
    QTest::newRow("no such file") << QStringLiteral("SCRATCH/absent") << QString() << systemPath
                                  << Outcome::NotFound << 127 << QString();
    // PATH becomes the scratch folder alone, so the search can meet nothing but the "tool" file
    // there. Finding it without the right to execute it must give 126 and the system's reason, not
    // 127 as if it were absent.
    QTest::newRow("on PATH, not executable")
        << QStringLiteral("tool") << QString() << QStringLiteral("SCRATCH")
        << Outcome::FailedToStart << 126 << denied;
    QTest::newRow("not executable, by path")
        << QStringLiteral("SCRATCH/tool") << QString() << systemPath << Outcome::FailedToStart
        << 126 << denied;
    // A single argument longer than 128 KiB: the system refuses to start the program.
    QTest::newRow("argument too long")
        << QStringLiteral("true") << QString(200 * 1024, QLatin1Char('a')) << systemPath
        << Outcome::FailedToStart << 126 << QString::fromLocal8Bit(std::strerror(E2BIG));
}

void TestCCommandRunner::missingVersusRefused()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, path);
    pagetest::ScratchDir scratch;
    // Only the content is written and no execute permission is set, which the two "not executable"
    // rows rest on. Root is refused as well when no execute bit is set at all.
    QVERIFY(pagetest::writeFile(scratch.file(QStringLiteral("tool")), "#!/bin/sh\nexit 0\n"));
    // The placeholder is filled in here and not in the table, because the scratch folder is made
    // anew for each row and its path is unknown when the table is built.
    program.replace(QStringLiteral("SCRATCH"), scratch.path());
    path.replace(QStringLiteral("SCRATCH"), scratch.path());
    CCommandRunner::Result result;
    {
        // The inner block ends before the checks. A failing QTEST returns from the function at
        // once, so PATH must be restored and the static pass-on list emptied by then, or the tests
        // that follow would run with this row's settings.
        const pagetest::ScopedEnv searched("PATH", QFile::encodeName(path));
        CCommandRunner::setPassedOn({QStringLiteral("PATH")});
        CCommandRunner runner;
        // An empty argument column means no argument at all, not one empty argument.
        result = runner.run(program, argument.isEmpty() ? QStringList() : QStringList{argument});
        CCommandRunner::setPassedOn({});
    }

    QTEST(result.outcome, "outcome");
    QTEST(result.status(), "status");
    QTEST(result.startError, "startError");
}

void TestCCommandRunner::outputArrivesWhileTheCommandRuns()
{
    // The command goes on only once its first line has been seen; had the output come only at
    // the end, it would run into the limit.
    pagetest::ScratchDir scratch;
    const QString seen = scratch.file(QStringLiteral("seen"));
    CCommandRunner runner;
    QString arrived;
    // The text is gathered before it is searched, since a line may arrive in several pieces.
    // Creating the file is what lets the command's loop end; a later piece merely writes the same
    // empty file again.
    connect(&runner, &CCommandRunner::outputArrived, this, [&](const QString &text) {
        arrived += text;
        if (arrived.contains(QStringLiteral("Ждём\n"))) pagetest::writeFile(seen, QByteArray());
    });
    // The argument after the script becomes $0 inside it, so the path reaches the shell without
    // being pasted into the script. The limit of 20 seconds turns a missed signal into a failed
    // outcome instead of an endless loop.
    const CCommandRunner::Result result = runner.run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("echo Ждём; while [ ! -e \"$0\" ]; do sleep 0.02; done; echo дальше >&2"),
         seen},
        20000);

    QCOMPARE(result.outcome, Outcome::Exited);
    // The order of the two texts is certain although they come over separate channels: the second
    // is written only after the first was seen here.
    QCOMPARE(arrived, QStringLiteral("Ждём\nдальше\n"));
    // Both channels are still captured apart.
    QCOMPARE(result.outputText(), QStringLiteral("Ждём\n"));
    QCOMPARE(result.errorText(), QStringLiteral("дальше\n"));
}

void TestCCommandRunner::argumentsReachTheCommandUnchanged()
{
    // No shell in between: blanks, quotes, "$(...)" and ";" arrive as they are, one per argument.
    const QStringList arguments = {QStringLiteral("%s|\n"),     QStringLiteral("a b"),
                                   QStringLiteral("\"q\" 'r'"), QStringLiteral("$(touch x); y"),
                                   QStringLiteral("-i"),        QStringLiteral("Пакет")};
    CCommandRunner runner;
    // printf applies its format again for each argument left over, so the five arguments after
    // "%s|\n" give five lines, and the bar marks where each one ended. An argument split at a
    // blank would show up as an extra line.
    const CCommandRunner::Result result = runner.run(QStringLiteral("printf"), arguments);
    QCOMPARE(result.outcome, Outcome::Exited);
    QCOMPARE(result.outputText(),
             QStringLiteral("a b|\n\"q\" 'r'|\n$(touch x); y|\n-i|\nПакет|\n"));
}

void TestCCommandRunner::standardInputIsClosed()
{
    // A command that waits for an answer meets end of input at once instead of hanging.
    CCommandRunner runner;
    // bash's read returns 1 at end of input and a number above 128 when its -t time runs out, so
    // the printed 1 tells a closed input from one that merely stayed silent. bash is named because
    // -t is not part of the standard sh.
    const CCommandRunner::Result result =
        runner.run(QStringLiteral("/bin/bash"),
                   {QStringLiteral("-c"), QStringLiteral("read -r -t 10 answer; echo $?")}, 20000);
    QCOMPARE(result.outcome, Outcome::Exited);
    QCOMPARE(result.outputText(), QStringLiteral("1\n"));
}

void TestCCommandRunner::outputIsCutAtTheFirstNul()
{
    CCommandRunner runner;
    const CCommandRunner::Result result =
        runner.run(QStringLiteral("printf"), {QStringLiteral("Ошибка\\000tail")});
    // The raw bytes are kept whole: 12 for the six Cyrillic letters in UTF-8, one NUL and four for
    // "tail", 17 in all. Only the text form stops at the NUL.
    QCOMPARE(result.standardOutput.size(), int(QByteArray("Ошибка").size() + 5));
    QCOMPARE(result.outputText(), QStringLiteral("Ошибка"));
}

void TestCCommandRunner::eventLoopRunsWhileWaiting()
{
    // The window must stay alive during a long install: timers fire while the runner waits.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    CCommandRunner runner;
    const CCommandRunner::Result result =
        runner.run(QStringLiteral("sleep"), {QStringLiteral("0.5")});
    QCOMPARE(result.outcome, Outcome::Exited);
    // Half a second has room for about 25 ticks of 20 ms. Asking for three leaves slack for a busy
    // machine, while a wait that blocks the event loop would give none.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestCCommandRunner::commandsGetOnlyTheCleanEnvironment()
{
    // What a caller of a root program may bring: its own search path with an "env" of its own
    // first, a configuration of apt's, preloaded libraries, a temporary folder.
    pagetest::ScratchDir scratch;
    const QString planted = scratch.file(QStringLiteral("env"));
    QVERIFY(pagetest::writeFile(planted, "#!/bin/sh\necho planted\n"));
    // The planted "env" has to be executable, or a search of the caller's PATH would pass over it
    // and the test would succeed for the wrong reason.
    QVERIFY(QFile::setPermissions(planted, QFile::ReadOwner | QFile::ExeOwner));
    const pagetest::ScopedEnv path("PATH", QFile::encodeName(scratch.path()) + ':' + qgetenv("PATH"));
    const pagetest::ScopedEnv apt("APT_CONFIG", "/tmp/evil.conf");
    const pagetest::ScopedEnv preload("LD_LIBRARY_PATH", "/tmp/evil");
    const pagetest::ScopedEnv rpm("RPM_CONFIGDIR", "/tmp/evil");
    const pagetest::ScopedEnv tmp("TMPDIR", "/tmp/evil");
    const pagetest::ScopedEnv home("HOME", "/tmp/evil");
    const pagetest::ScopedEnv lang("LANG", "ru_RU.UTF-8");
    const pagetest::ScopedEnv messages("LC_MESSAGES", "C");
    // LC_ALL and LANGUAGE get no value here, since the list below has no line for either and the
    // machine running the test may have them set.
    const pagetest::ScopedEnv all("LC_ALL", nullptr);
    const pagetest::ScopedEnv language("LANGUAGE", nullptr);

    QProcessEnvironment additions;
    additions.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    CCommandRunner runner;
    const CCommandRunner::Result result = runner.run(QStringLiteral("env"), {}, -1, additions);
    QVERIFY(result.succeeded());
    QStringList lines = result.outputText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // env prints the variables in no promised order, so they are sorted to match the alphabetical
    // list below.
    lines.sort();
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    // The whole list is compared, so a variable too many fails as surely as one missing. HOME must
    // come from the user database and not from the variable set above, while LANG and LC_MESSAGES
    // come through with the caller's values.
    QCOMPARE(lines, QStringList({QStringLiteral("DEBIAN_FRONTEND=noninteractive"),
                                 QStringLiteral("HOME=") + QFile::decodeName(user->pw_dir),
                                 QStringLiteral("LANG=ru_RU.UTF-8"),
                                 QStringLiteral("LC_MESSAGES=C"),
                                 QStringLiteral("PATH=") + CCommandRunner::searchPath()}));
    QCOMPARE(CCommandRunner::searchPath(),
             QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
}

void TestCCommandRunner::leavingTheProgramKillsTheCommand()
{
    // The operator leaves while a command runs: the program's exit ends the runner's wait too,
    // and every wait after it at once. Neither command may pass for one that succeeded.
    CCommandRunner runner;
    CCommandRunner::Result first;
    CCommandRunner::Result second;
    // The runs start from a timer so that they happen inside exec(). The second timer is set
    // before the first run because run() blocks; it fires 100 ms later within the runner's own
    // wait. The captured locals stay valid, as exec() cannot return before this function has.
    QTimer::singleShot(0, &runner, [&] {
        QTimer::singleShot(100, &runner, [] { QCoreApplication::exit(6); });
        first = runner.run(QStringLiteral("sleep"), {QStringLiteral("30")});
        second = runner.run(QStringLiteral("sleep"), {QStringLiteral("30")});
    });
    QCOMPARE(QCoreApplication::exec(), 6);
    for (const CCommandRunner::Result &result : {first, second}) {
        QCOMPARE(result.outcome, CCommandRunner::Outcome::Crashed);
        QVERIFY(!result.succeeded());
        QCOMPARE(result.status(), CCommandRunner::SignalStatus);
    }
}

void TestCCommandRunner::onlyTheTailIsKept_data()
{
    QTest::addColumn<QString>("script"); // writes to standard error
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("dropped");
    QTest::addColumn<QString>("error");

    QTest::newRow("within the limit")
        << QStringLiteral("printf 'abc\\n' >&2") << 16 << qint64(0) << QStringLiteral("abc\n");
    QTest::newRow("exactly the limit") << QStringLiteral("printf '0123456789' >&2") << 10
                                       << qint64(0) << QStringLiteral("0123456789");
    // 50,000,003 bytes are written and 65,536 kept, so 49,934,467 are dropped: the tail is 65,533
    // times "x" and then "END".
    QTest::newRow("a flood keeps its end")
        << QStringLiteral("head -c 50000000 /dev/zero | tr '\\0' x >&2; printf END >&2")
        << CCommandRunner::DefaultOutputLimit << qint64(50000000 + 3 - 64 * 1024)
        << QString(64 * 1024 - 3, QLatin1Char('x')) + QStringLiteral("END");
    // "Ж" is two bytes: a tail that begins in its middle begins after it.
    QTest::newRow("no half character at the start")
        << QStringLiteral("printf 'ЖЖЖ' >&2") << 5 << qint64(1) << QStringLiteral("ЖЖ");
}

void TestCCommandRunner::onlyTheTailIsKept()
{
    QFETCH(QString, script);
    QFETCH(int, limit);
    CCommandRunner runner;
    // The limit counts bytes, not characters, and is set before the run. In the row of three "Ж"
    // the command writes six bytes and five are kept; the first of those is the second half of a
    // letter, so errorText() gives two letters while one byte counts as dropped.
    runner.setOutputLimit(limit);
    const CCommandRunner::Result result =
        runner.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, 60000);
    QCOMPARE(result.outcome, Outcome::Exited);
    QTEST(result.errorDropped, "dropped");
    QVERIFY(result.standardError.size() <= limit);
    QTEST(result.errorText(), "error");
}

void TestCCommandRunner::statusChannel()
{
    // Lines on descriptor 3 arrive whole, a line split over two writes too.
    CCommandRunner runner;
    QSignalSpy lines(&runner, &CCommandRunner::statusLine);
    // The pause separates the two writes, so the first one ends in the bare "pmst". The runner has
    // to hold that back until "atus:b:2:y" and the line end complete it.
    const QString script = QStringLiteral(
        "printf 'pmstatus:a:1:x\\npmst' >&3; sleep 0.2; printf 'atus:b:2:y\\n' >&3; echo out");
    // The channel is asked for before the run, as the command needs descriptor 3 open from its
    // start.
    runner.setStatusChannel(true);
    CCommandRunner::Result result =
        runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, 10000);
    QVERIFY(result.succeeded());
    QCOMPARE(result.outputText(), QStringLiteral("out\n"));
    QStringList got;
    for (const QList<QVariant> &signal : qAsConst(lines))
        got << signal.at(0).toString();
    QCOMPARE(got,
             (QStringList{QStringLiteral("pmstatus:a:1:x"), QStringLiteral("pmstatus:b:2:y")}));
}

// The runner's wait, the timers and exec() need an application object with an event loop, but no
// display.
QTEST_GUILESS_MAIN(TestCCommandRunner)
#include "tst_ccommandrunner.moc"
