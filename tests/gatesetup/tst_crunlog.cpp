/*
 * Checks a run log: a file of stamped lines that is appended to over several runs. The path under
 * test goes from open(), which makes or refuses the folder and file, to write(), which stamps each
 * line and escapes control characters, and back through bodies(), which gives the lines without
 * their stamps. CRunLog also has one installed log for the whole process, which record() writes to
 * and through which CBoxRecorder, an event filter on the application, notes message boxes and
 * answers. The helpers entry(), oneLine() and commandLine() only shape text and are compared with
 * tables.
 */
#include "cboxrecorder.h"
#include "crunlog.h"
#include "modalcatcher.h"
#include "pagetestutil.h"
#include "runlogtestutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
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

// The characters of a log file that a terminal or a reader of lines would take for a line end
// or a command: any control but the line feed and the tab, and the line and paragraph
// separators. None may stand in the file.
QString linebreakersIn(const QByteArray &file)
{
    // Gathers the hits and does not stop at the first, so that a failed test names them: a
    // carriage return gives "U+000d ", an empty result means none was found.
    QString found;
    // With its size: a zero byte must not end the text early.
    for (const QChar c : QString::fromUtf8(file.constData(), file.size())) {
        // Works on decoded characters, not bytes. The byte 0x85 is also the second half of the
        // Cyrillic letter "х" (D1 85), and a search by bytes would report ordinary Russian text.
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 ||
            u == 0x2029)
            found += QStringLiteral("U+%1 ").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return found;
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
    void outsideTextCannotForgeAnEntry_data();
    void outsideTextCannotForgeAnEntry();
    void aCommandLineCanBeTypedAgain_data();
    void aCommandLineCanBeTypedAgain();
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
    // A mask of 077 would cut 0750 to 0700 and 0640 to 0600, while 0 hides nothing of a mode asked
    // for too widely. The middle mask, 022, takes no bit away from either mode.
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
        // Destroyed at the end of its block, so the second log opens a file that already has a
        // line and must add to it, not truncate it.
        CRunLog first(path);
        QVERIFY(first.open());
        first.write(QStringLiteral("start: первый"));
    }
    CRunLog second(path);
    QVERIFY(second.open());
    // An entry of several lines (a tool's output) keeps each line findable by time.
    second.write(QStringLiteral("output:\n| line 1\n| строка 2"));
    // Four lines from two writes: the one of the first run, still in front, then three from the
    // single entry with line feeds.
    QCOMPARE(bodies(path), (QStringList{QStringLiteral("start: первый"), QStringLiteral("output:"),
                                        QStringLiteral("| line 1"), QStringLiteral("| строка 2")}));
}

void TestCRunLog::theStampCarriesTheNodesZone()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    {
        // The C library reads TZ when tzset() is called. The second call stands after the block,
        // so it takes the environment as it is once zone is gone, and later tests do not inherit
        // this offset.
        const pagetest::ScopedEnv zone("TZ", "Europe/Moscow");
        ::tzset();
        CRunLog log(path);
        QVERIFY(log.open());
        log.write(QStringLiteral("в Москве"));
    }
    ::tzset();
    // The whole file is matched, so it must hold exactly one line: date and time with
    // milliseconds, the offset, a number in brackets, then the text. Moscow keeps no summer time,
    // so +03:00 fits all year round.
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

// Each row spoils one thing about the folder or the file. open() must refuse it, give an error and
// emit failed() once, and a write after that must neither reach the disk nor emit again.
void TestCRunLog::refusesWhatOthersCouldChange()
{
    QFETCH(QString, setUp);
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("log"));
    const QString path = folder + QStringLiteral("/gatesetup.log");
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // Used by the two rows that give something away; chown() to another user needs root.
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);

    if (setUp == QLatin1String("folder-link")) {
        // The target is an existing empty folder, so a log opened through the link would leave its
        // file there, where the check at the end looks.
        QVERIFY(QFile::link(elsewhere, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        // The mode a log gives its own folder. Starting from it, the rows below change one thing
        // each, and the refusal can be put down to that change.
        QVERIFY(::chmod(local(folder).constData(), 0750) == 0);
    }
    if (setUp == QLatin1String("folder-0770"))
        QVERIFY(::chmod(local(folder).constData(), 0770) == 0);
    if (setUp == QLatin1String("folder-nobody"))
        QVERIFY(::chown(local(folder).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    // The target does not exist. An open with creation that followed the link would make it in
    // "elsewhere".
    if (setUp == QLatin1String("file-link"))
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/target"), path));
    if (setUp == QLatin1String("file-0666") || setUp == QLatin1String("file-nobody")) {
        QVERIFY(pagetest::writeFile(path, ""));
        QVERIFY(::chmod(local(path).constData(), 0666) == 0);
        if (setUp == QLatin1String("file-nobody")) {
            // Takes back the 0666 of the line above, leaving the owner as the only thing wrong in
            // this row.
            QVERIFY(::chmod(local(path).constData(), 0640) == 0);
            QVERIFY(::chown(local(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
    }
    // Opening a FIFO for writing normally blocks until somebody reads from it, so this row also
    // shows that open() returns and does not hang the start.
    if (setUp == QLatin1String("file-fifo")) QVERIFY(::mkfifo(local(path).constData(), 0640) == 0);

    CRunLog log(path);
    // Connected before open(), because the signal is emitted during that call.
    QSignalSpy failed(&log, &CRunLog::failed);
    QString error;
    QVERIFY(!log.open(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(failed.count(), 1);
    log.write(QStringLiteral("secret"));
    QCOMPARE(failed.count(), 1);
    // Nothing went through a planted link, nor into a file that others may change.
    QVERIFY(QDir(elsewhere).isEmpty());
    // isFile() is false for the FIFO, which keeps readFile() away from it; reading one without a
    // writer would block. It is false as well where no file came into being.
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
        // The limit equals the file's present size, so not one more byte fits and a failed write
        // cannot leave part of a line.
        const pagetest::FileSizeLimit full(static_cast<rlim_t>(QFileInfo(path).size()));
        QVERIFY(full.active());
        log.write(QStringLiteral("does not fit"));
        log.write(QStringLiteral("does not fit either"));
    }

    // Two writes failed but one signal came: the second failure in a row is not told again.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    // Room again: the log goes on where it was.
    log.write(QStringLiteral("fits again"));
    // The two lost entries leave no trace, neither a fragment nor an empty line, between the one
    // before and the one after.
    QCOMPARE(bodies(path), (QStringList{QStringLiteral("fits"), QStringLiteral("fits again")}));
}

void TestCRunLog::recordWithoutALogDoesNothing()
{
    // Clears the process-wide log explicitly, so the result does not hang on which test ran
    // before.
    CRunLog::install(nullptr);
    CRunLog::record(QStringLiteral("nowhere")); // must neither crash nor write anything
    QVERIFY(!CRunLog::installed());
}

void TestCRunLog::recordsEveryBoxAndItsAnswer()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    // Installed as the process's log, since the recorder is given none and has to find it by
    // itself.
    InstalledLog installed(path);
    QVERIFY(installed.log.open());
    CBoxRecorder recorder;
    // A filter on the application object sees the events of its other objects too, so the boxes
    // below need no connection to the recorder.
    qApp->installEventFilter(&recorder);

    // Closes the boxes, which would otherwise wait for a click in exec() and critical().
    ModalCatcher catcher(QMessageBox::No);
    // Rich text, as the replace question has it, is recorded as the operator read it.
    QMessageBox box(QMessageBox::Question, QStringLiteral("orvida-demo"),
                    QStringLiteral("Уже установлен пакет <b>orvida-demo 1.0</b>, заменить?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setInformativeText(QStringLiteral("<p>Будет установлена версия 2.0 &mdash; новее.</p>"));
    box.exec();
    QMessageBox::critical(nullptr, QStringLiteral("Инсталляция"),
                          QStringLiteral("Ошибка записи файла /tmp/orvida/gate"));
    // The recorder is a local object; it is taken off the application before the checks and before
    // it goes out of scope.
    qApp->removeEventFilter(&recorder);

    QCOMPARE(catcher.count(), 2);
    const QStringList lines = bodies(path);
    // Two boxes give five lines: the first has a text and an informative text, so two lines, then
    // its answer; the second has one line and its answer.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0),
             QStringLiteral("box: orvida-demo: Уже установлен пакет orvida-demo 1.0, заменить?"));
    // The box's second line belongs to its entry: indented, never taken for an entry of its own.
    QCOMPARE(lines.at(1), QStringLiteral("  Будет установлена версия 2.0 — новее."));
    // Just the beginning is compared, because the text of a standard button depends on the
    // translation in use.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("answer: orvida-demo: ")), qPrintable(lines.at(2)));
    QCOMPARE(lines.at(3), QStringLiteral("box: Инсталляция: Ошибка записи файла /tmp/orvida/gate"));
    QVERIFY2(lines.at(4).startsWith(QStringLiteral("answer: Инсталляция: ")), qPrintable(lines.at(4)));
}

void TestCRunLog::anEntrysLaterLinesAreIndented_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("entry");
    // Without a body the head stands alone, with no line end after it.
    QTest::newRow("no body") << QString() << QStringLiteral("head:");
    QTest::newRow("one line") << QStringLiteral("a") << QStringLiteral("head:\n  a");
    // A tool's output ends with a line end: no empty line is added for it.
    QTest::newRow("final line end") << QStringLiteral("a\nb\n") << QStringLiteral("head:\n  a\n  b");
    // The blank line gets no indentation, so it carries no trailing blanks.
    QTest::newRow("blank line kept blank")
        << QStringLiteral("a\n\nb") << QStringLiteral("head:\n  a\n\n  b");
    // The two blanks are added to those already there: one blank in the body makes three in the
    // entry.
    QTest::newRow("own indentation kept") << QStringLiteral(" x") << QStringLiteral("head:\n   x");
}

void TestCRunLog::anEntrysLaterLinesAreIndented()
{
    QFETCH(QString, body);
    QFETCH(QString, entry);
    // entry() returns the finished text and needs no open log.
    QCOMPARE(CRunLog::entry(QStringLiteral("head:"), body), entry);
}

void TestCRunLog::outsideTextCannotForgeAnEntry_data()
{
    // A caption, a settings value, a box's text: whatever a file or a tool gave, recorded after
    // "installed: " as callers do, as it is or (oneLine) as a value meant for one line.
    QTest::addColumn<QString>("outside");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QStringList>("lines");
    // Has the shape of a real stamped line. If it ever started a line of its own in the file, a
    // reader could not tell it from a true entry.
    const QString forged =
        QStringLiteral("2026-12-16T00:00:00.000Z [1] installed: /opt/backdoor.deb");
    // The control becomes four visible characters, a backslash, x, 0 and d, and the forged text
    // stays in the middle of the line it came in.
    QTest::newRow("carriage return before a forged entry")
        << QStringLiteral("Новый\r") + forged << false
        << QStringList{QStringLiteral("installed: Новый\\x0d") + forged};
    QTest::newRow("vertical tab") << QStringLiteral("a\vb") << false
                                  << QStringList{QStringLiteral("installed: a\\x0bb")};
    QTest::newRow("form feed") << QStringLiteral("a\fb") << false
                               << QStringList{QStringLiteral("installed: a\\x0cb")};
    // On a terminal these sequences would wipe the line and return to its start. With the escape
    // character spelled out, the rest is ordinary text.
    QTest::newRow("escape sequence that clears the line")
        << QStringLiteral("a\x1b[2K\x1b[1G") + forged << false
        << QStringList{QStringLiteral("installed: a\\x1b[2K\\x1b[1G") + forged};
    QTest::newRow("next line (NEL)") << QStringLiteral("a") + QChar(0x85) + forged << false
                                     << QStringList{QStringLiteral("installed: a\\u0085") + forged};
    QTest::newRow("C1 control sequence introducer")
        << QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2K") << false
        << QStringList{QStringLiteral("installed: a\\u009b2K")};
    QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + forged << false
                                    << QStringList{QStringLiteral("installed: a\\u2028") + forged};
    QTest::newRow("paragraph separator") << QStringLiteral("a") + QChar(0x2029) << false
                                         << QStringList{QStringLiteral("installed: a\\u2029")};
    // The zero is appended as a QChar, since within a literal read as a C string it would end the
    // text. The "b" behind it proves that nothing was cut off.
    QTest::newRow("delete and a zero byte")
        << QStringLiteral("a") + QChar(0x7f) + QChar(0) + QStringLiteral("b") << false
        << QStringList{QStringLiteral("installed: a\\x7f\\x00b")};
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << false
                              << QStringList{QStringLiteral("installed: a\tb")};
    // The line ends of an entry are the log's own: each line gets a stamp of its own.
    QTest::newRow("line feed of an entry")
        << QStringLiteral("a\n  b\r") << false
        << QStringList{QStringLiteral("installed: a"), QStringLiteral("  b\\x0d")};
    // oneLine() spells out the line feed as well, so the value gives one line in the file, where
    // the row above gives two.
    QTest::newRow("line feed in a one-line value")
        << QStringLiteral("/opt/a.deb\r\n") + forged << true
        << QStringList{QStringLiteral("installed: /opt/a.deb\\x0d\\x0a") + forged};
    // A backslash that is already in the value is left as it is, so this text reads the same as an
    // escaped line feed would.
    QTest::newRow("one-line value without controls")
        << QStringLiteral("/opt/a b\\x0a.deb") << true
        << QStringList{QStringLiteral("installed: /opt/a b\\x0a.deb")};
}

void TestCRunLog::outsideTextCannotForgeAnEntry()
{
    QFETCH(QString, outside);
    QFETCH(bool, oneLine);
    QFETCH(QStringList, lines);
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("log/gatesetup.log"));
    CRunLog log(path);
    QVERIFY(log.open());
    // oneLine() comes first and write() then handles its result. The backslashes it put in are
    // plain characters to write(), so nothing is escaped twice.
    log.write(QStringLiteral("installed: ") + (oneLine ? CRunLog::oneLine(outside) : outside));
    // A second, known entry shows that the one before it ended properly and did not run into the
    // next.
    log.write(QStringLiteral("exit: status 0"));

    // Looks at the file as written, before it is split into lines.
    const QString breakers = linebreakersIn(readFile(path));
    QVERIFY2(breakers.isEmpty(), qPrintable(breakers));
    // Every line at its stamp, and nothing but the two entries.
    QCOMPARE(bodies(path), lines + QStringList{QStringLiteral("exit: status 0")});
}

void TestCRunLog::aCommandLineCanBeTypedAgain_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("line");
    // Letters outside ASCII, and the signs in a package's file name, need no quotes.
    QTest::newRow("plain words") << QStringList{QStringLiteral("dpkg"), QStringLiteral("-i"),
                                                QStringLiteral("/var/tmp/пакет_1.0+b1.deb")}
                                 << QStringLiteral("dpkg -i /var/tmp/пакет_1.0+b1.deb");
    // A quote cannot stand inside single quotes, so the word is closed, an escaped quote is added
    // and the word is opened again. The empty word needs its '' or it would vanish from the
    // command.
    QTest::newRow("blank and quote")
        << QStringList{QStringLiteral("ls"), QStringLiteral("it's a b"), QString()}
        << QStringLiteral("ls 'it'\\''s a b' ''");
    // Single quotes leave a backslash alone, so bash hands back the same five characters: a, \, x,
    // 0, d.
    QTest::newRow("backslash without a control")
        << QStringList{QStringLiteral("echo"), QStringLiteral("a\\x0d")}
        << QStringLiteral("echo 'a\\x0d'");
    // A control character switches the word to the $'...' form, in which bash turns the escapes
    // back into characters. Words without one keep the plain form.
    QTest::newRow("carriage return before a forged entry")
        << QStringList{QStringLiteral("gatesetup"),
                       QStringLiteral("x\r2026-12-16T00:00:00.000Z [1] exit: status 0")}
        << QStringLiteral("gatesetup $'x\\x0d2026-12-16T00:00:00.000Z [1] exit: status 0'");
    // The tab is spelled out here, although write() keeps it. The "b" and "c" behind the escapes
    // are hex digits too: bash takes at most two after \x, so "\x0ab" is a line feed and the
    // letter b.
    QTest::newRow("line feed, tab and escape")
        << QStringList{QStringLiteral("-pkg"), QStringLiteral("a\nb\tc\x1b[0m")}
        << QStringLiteral("-pkg $'a\\x0ab\\x09c\\x1b[0m'");
    // Within $'...' a quote and a backslash have a meaning of their own, so both get a backslash
    // in front, which the plain form does not do.
    QTest::newRow("quote and backslash beside a control")
        << QStringList{QStringLiteral("it's\\") + QChar(0x7f)}
        << QStringLiteral("$'it\\'s\\\\\\x7f'");
    QTest::newRow("next line and line separator")
        << QStringList{QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") + QChar(0x2028) +
                       QStringLiteral("c")}
        << QStringLiteral("$'a\\u0085b\\u2028c'");
}

void TestCRunLog::aCommandLineCanBeTypedAgain()
{
    QFETCH(QStringList, words);
    QFETCH(QString, line);
    const QString typed = CRunLog::commandLine(words);
    QCOMPARE(typed, line);

    // bash, given the line, gets the very words back (in the UTF-8 locale the tests run in).
    QProcess bash;
    // printf repeats its format for each word and ends each with a zero byte, the one character an
    // argument cannot contain. A line feed inside a word therefore does not split it, and an empty
    // word still shows.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + typed});
    QVERIFY(bash.waitForFinished());
    QCOMPARE(bash.exitCode(), 0);
    // Three words end in three zero bytes, and the split makes four pieces of them, the last one
    // empty.
    QList<QByteArray> printed = bash.readAllStandardOutput().split('\0');
    printed.removeLast(); // after the last word's end
    QStringList back;
    for (const QByteArray &word : qAsConst(printed))
        back += QString::fromUtf8(word);
    QCOMPARE(back, words);
}

QTEST_MAIN(TestCRunLog)
#include "tst_crunlog.moc"
