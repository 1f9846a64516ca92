/*
 * Checks what CCommandLog writes to the run log for a command: a "run:" line, its output with "| "
 * for standard output and "! " for standard error, and how it ended. The tests feed bytes by hand
 * through addOutput() and addError(), call finish(), then read the records back from a scratch log
 * opened first. Two tests work out byte limits exactly, for one command and for several sharing
 * one run's allowance. The last goes through CCommandRunner with real processes, to show that it
 * records its commands the same way.
 */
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
    void cutsAtTheLimitAndKeepsTheTail_data();
    void cutsAtTheLimitAndKeepsTheTail();
    void aRunRecordsAtMostItsBoundAndEachCommandsEnd();
    void theRunnerRecordsEveryCommand_data();
    void theRunnerRecordsEveryCommand();
};

// Output arrives in arbitrary pieces, so a line may only be recorded once its end has come. Each
// channel must hold its own unfinished line, or the halves of the two lines would be mixed.
void TestCCommandLog::recordsLinesAsTheyEndWhateverThePieces()
{
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    {
        // The argument with a blank must come out in quotes, so that the recorded command still
        // shows where each argument ends.
        CCommandLog log(QStringLiteral("dpkg"),
                        {QStringLiteral("-i"), QStringLiteral("/var/tmp/my packages/a.deb")});
        log.addOutput("Selecting previously unselected package a.\nPrepar");
        log.addError("dpkg: warn");
        log.addOutput("ing to unpack \xd0\xbf");                       // a character split ...
        log.addOutput("\xd0\xb0\xd0\xba\xd0\xb5\xd1\x82\n\n");          // ... and an empty line
        log.addError("ing: \x1b[1;31mred\x1b[0m\n");                   // colours dropped
        // A line separator would start a line for a reader: shown, not obeyed.
        log.addOutput("sep\xe2\x80\xa8"
                      "2026-12-16T00:00:00.000Z [1] installed: /opt/x.deb\n");
        // No line end follows, so finish() has to write out the held text before it records the
        // exit status.
        log.addOutput("no line end");
        log.finish(QStringLiteral("exit status 1"));
    }
    // Records follow the order in which lines end, not begin: "dpkg: warn" arrived before the
    // unpacking line was complete, but its own end came later, so it stands after it.
    QCOMPARE(scratch.bodies(),
             (QStringList{
                 QStringLiteral("run: dpkg -i '/var/tmp/my packages/a.deb'"),
                 QStringLiteral("| Selecting previously unselected package a."),
                 QStringLiteral("| Preparing to unpack пакет"), QStringLiteral("| "),
                 QStringLiteral("! dpkg: warning: red"),
                 QStringLiteral("| sep\\u20282026-12-16T00:00:00.000Z [1] installed: /opt/x.deb"),
                 QStringLiteral("| no line end"), QStringLiteral("exit status 1")}));
}

namespace
{

// Feeds PIECES to LOG: standard output for a piece marked "|", standard error for "!".
void feed(CCommandLog &log, const QByteArrayList &pieces)
{
    // The mark is cut off before the bytes are handed on and so does not count towards the limits
    // in the table.
    for (const QByteArray &piece : pieces) {
        if (piece.startsWith('|'))
            log.addOutput(piece.mid(1));
        else
            log.addError(piece.mid(1));
    }
}

QStringList texts(std::initializer_list<const char *> lines)
{
    QStringList result;
    for (const char *line : lines)
        result += QString::fromUtf8(line);
    return result;
}

} // namespace

// Each row can be checked by adding up: bytes in the head, bytes not recorded and bytes in the
// tail together make the whole output. Line ends count as bytes, and the tail in the mark is what
// was really kept after trimming.
void TestCCommandLog::cutsAtTheLimitAndKeepsTheTail_data()
{
    QTest::addColumn<qint64>("limit"); // of the head of the command's output
    QTest::addColumn<qint64>("tail");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QStringList>("recorded"); // the output's lines and the mark
    QTest::newRow("head only")
        << qint64(10) << qint64(0)
        << QByteArrayList{"!123456\n", "!7890abc\n", "|" + QByteArray(1000, 'x')} // 3 bytes fit
        << texts(
               {"! 123456", "! 789", "[output cut after 10 bytes; 1005 more bytes not recorded]"});
    // The output is 31 bytes. After a head of 10, the last 12 are "j", a line end and "last line"
    // with its own; the broken line's 2 bytes are dropped, leaving 10 kept and 21 - 10 = 11 not
    // recorded.
    QTest::newRow("the tail starts at a line's start")
        << qint64(10) << qint64(12) << QByteArrayList{"|0123456789abcdefghij\nlast line\n"}
        << texts({"| 0123456789",
                  "[output cut after 10 bytes; 11 more bytes not recorded; the last 10 bytes "
                  "follow]",
                  "| last line"});
    // The tail of 5 bytes begins inside a two-byte letter and contains no line start to move to,
    // so just the stray byte goes: 4 kept, 6 - 4 = 2 not recorded.
    QTest::newRow("the tail starts at a character's start")
        << qint64(2) << qint64(5) << QByteArrayList{"|ab", "|пшё"} // 6 bytes, the last 5 kept
        << texts({"| ab",
                  "[output cut after 2 bytes; 2 more bytes not recorded; the last 4 bytes follow]",
                  "| шё"});
    // The head's single byte is half a letter: it counts as used but yields no line. Of the 11
    // bytes left, the last 6 begin with the line end of "abc"; dropping that keeps 5 and leaves 6
    // unrecorded.
    QTest::newRow("a character cut at the head's end leaves no trace")
        << qint64(1) << qint64(6) << QByteArrayList{"|п\nabc\nlast\n"}
        << texts({"[output cut after 1 bytes; 6 more bytes not recorded; the last 5 bytes follow]",
                  "| last"});
    // The tail holds the rest whole: it goes on where the head ended, even inside a character.
    QTest::newRow("nothing dropped")
        << qint64(1) << qint64(100) << QByteArrayList{"|п\n", "!E\n"} << texts({"| п", "! E"});
    // The output is 12 bytes and the last 9 begin exactly at "O2", so nothing more is trimmed. The
    // error line must stay between its neighbours, so the tail has to remember which channel each
    // part came from.
    QTest::newRow("the tail keeps the channels' order")
        << qint64(0) << qint64(9) << QByteArrayList{"|O1\nO2\n", "!E1\n", "|O3\n"}
        << texts({"[output cut after 0 bytes; 3 more bytes not recorded; the last 9 bytes follow]",
                  "| O2", "! E1", "| O3"});
    // A thousand lines of 6 bytes make 6000; the last 30 are five whole lines, and 5970 are not
    // recorded. So many small writes also make the tail discard old pieces again and again.
    QByteArrayList many;
    for (int i = 0; i < 1000; ++i)
        many += "|l" + QByteArray::number(i).rightJustified(4, '0') + '\n';
    QTest::newRow("many writes, the last lines kept")
        << qint64(0) << qint64(30) << many
        << texts({"[output cut after 0 bytes; 5970 more bytes not recorded; the last 30 bytes "
                  "follow]",
                  "| l0995", "| l0996", "| l0997", "| l0998", "| l0999"});
}

void TestCCommandLog::cutsAtTheLimitAndKeepsTheTail()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, tail);
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, recorded);
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    {
        // The bounds are, in order, the head of one command, the whole run and the tail. The run
        // keeps its default so that the row's own two numbers decide the cut.
        CCommandLog log(QStringLiteral("rpm"), {QStringLiteral("-i")},
                        {limit, CCommandLog::DefaultBounds.run, tail});
        feed(log, pieces);
        log.finish(QStringLiteral("exit status 1"));
    }
    // The command and its end are recorded even where the limit is 0: the limits apply to output
    // alone.
    QCOMPARE(scratch.bodies(), QStringList{QStringLiteral("run: rpm -i")} + recorded +
                                   QStringList{QStringLiteral("exit status 1")});
}

void TestCCommandLog::aRunRecordsAtMostItsBoundAndEachCommandsEnd()
{
    runlogtest::InstalledLog scratch;
    QVERIFY(scratch.log.open());
    // Three chatty commands of 20 lines, 200 bytes each, where the run may record 300 bytes.
    const CCommandLog::Bounds bounds{1024, 300, 50};
    for (int command = 1; command <= 3; ++command) {
        // Each command gets a fresh CCommandLog, so what the run has used up must be remembered
        // outside it, in the log that stays open across the loop.
        CCommandLog log(QStringLiteral("tool%1").arg(command), {}, bounds);
        for (int line = 1; line <= 20; ++line)
            log.addOutput(QStringLiteral("%1:line-%2\n")
                              .arg(command)
                              .arg(line, 2, 10, QLatin1Char('0'))
                              .toLatin1());
        log.finish(QStringLiteral("exit status %1").arg(command));
    }
    // Builds the expected records for lines first to last, both included, of one command. Each
    // line is 10 bytes with its line end, such as "1:line-01", so five of them fill the 50-byte
    // tail.
    const auto lines = [](int command, int first, int last) {
        QStringList result;
        for (int line = first; line <= last; ++line)
            result +=
                QStringLiteral("| %1:line-%2").arg(command).arg(line, 2, 10, QLatin1Char('0'));
        return result;
    };
    // The first whole; the second up to the last 50 bytes of the run, then its own last 50;
    // nothing left for the third.
    QStringList expected{QStringLiteral("run: tool1")};
    expected << lines(1, 1, 20) << QStringLiteral("exit status 1");
    expected << QStringLiteral("run: tool2") << lines(2, 1, 5)
             << QStringLiteral("[output cut after 50 bytes; 100 more bytes not recorded; the last "
                               "50 bytes follow]")
             << lines(2, 16, 20) << QStringLiteral("exit status 2");
    expected << QStringLiteral("run: tool3")
             << QStringLiteral("[output cut after 0 bytes; 200 more bytes not recorded]")
             << QStringLiteral("exit status 3");
    QCOMPARE(scratch.bodies(), expected);
    // The total counts recorded output only, 200 + 100 + 0; the command lines, marks and exit
    // lines are not charged to the run.
    QCOMPARE(scratch.log.toolOutput(), qint64(300));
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
    // A program that cannot be found still leaves a command line and an end, with 127, the status
    // a shell gives in that case.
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
    // Only the row with output has four records. If its error line came first, the two middle ones
    // are swapped to match the table; the "not found" row has two records and is compared as it
    // is.
    QStringList lines = scratch.bodies();
    // The order of the two channels' lines is the system's; each keeps its own.
    if (lines.size() == 4 && lines.at(1).startsWith(QLatin1Char('!'))) lines.swapItemsAt(1, 2);
    QCOMPARE(lines, expected);
}

QTEST_MAIN(TestCCommandLog)
#include "tst_ccommandlog.moc"
