/*
 * Feeds hand-written checker output, lines of tab-separated fields, to CCheckReport::parse() and
 * compares the structure that comes back. The number passed beside the text is how many files were
 * asked about, and the result has that many entries even where no line describes one. Three tests
 * check well-formed facts about single files and about the set as a whole; two run from tables,
 * one for which single fact makes a file refused, one for malformed lines that must leave no
 * trace. The tests share no state and run no package tool.
 */
#include "package/ccheckreport.h"

#include <QtTest>

// QtTest runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name without that ending, which then runs once for each row, so the two
// names must change together.
class TestCCheckReport : public QObject
{
    Q_OBJECT

private slots:
    void everyFact();
    void transactionFacts();
    void plannedTransaction();
    void whatRefuses_data();
    void whatRefuses();
    void whatIsNotUnderstoodIsIgnored_data();
    void whatIsNotUnderstoodIsIgnored();
};

// The four files play different parts: 0 collects reasons for refusal, 1 is already installed in
// the same version, 2 is undecided with a text and 3 is undecided with a code.
void TestCCheckReport::everyFact()
{
    // The first field is the kind of fact and, for a fact about one file, the second is that
    // file's index. The error-code line has no index, since it belongs to the report and not to a
    // file.
    const CCheckReport report =
        CCheckReport::parse("package\t0\tapp\t1:2.0-1\tamd64\n"
                            "installed\t0\t1.9\tnewer\n"
                            "missing\t0\tlibfoo (>= 1.2) | libbar\n"
                            "conflict\t0\tbar\n"
                            "breaks\t0\told\tapp (<< 2)\n"
                            "arch\t0\tarm64\tamd64, i386\n"
                            "refused-need\t0\t2\tlib (>= 1)\n"
                            "after\t0\t1\nafter\t0\t1\nafter\t0\t2\n"
                            "needs\t0\t1\t2\t1\n"
                            "package\t1\tlib\t2.0\tall\ninstalled\t1\t2.0\tsame\n"
                            "undecided\t2\tInvalid archive signature\n"
                            "undecided-code\t3\tnot-rpm\n"
                            "error-code\tno-database\n",
                            4);
    QCOMPARE(report.files.size(), 4);
    const CCheckReport::File &app = report.files.at(0);
    QVERIFY(app.described);
    QCOMPARE(app.name, QStringLiteral("app"));
    QCOMPARE(app.version, QStringLiteral("1:2.0-1"));
    QCOMPARE(app.architecture, QStringLiteral("amd64"));
    QVERIFY(app.installed);
    QCOMPARE(app.installedVersion, QStringLiteral("1.9"));
    QCOMPARE(app.comparison, CCheckReport::Comparison::Newer);
    QCOMPARE(app.missing, QStringList{QStringLiteral("libfoo (>= 1.2) | libbar")});
    QCOMPARE(app.conflicts, QStringList{QStringLiteral("bar")});
    QCOMPARE(app.breaks.size(), 1);
    QCOMPARE(app.breaks.first().second, QStringLiteral("app (<< 2)"));
    QCOMPARE(app.badArchitecture, QStringLiteral("arm64"));
    QCOMPARE(app.nodeArchitectures, QStringLiteral("amd64, i386"));
    QCOMPARE(app.refusedNeeds.size(), 1);
    QCOMPARE(app.refusedNeeds.first().first, 2);
    // The input says after 1, after 1, after 2: the repeat is dropped and the order of first
    // mention stays.
    QCOMPARE(app.after, (QVector<int>{1, 2}));
    // Each needs line makes one inner list, so the single line with 1, 2, 1 becomes one group {1,
    // 2}, again without the repeat.
    QCOMPARE(app.needs, (QVector<QVector<int>>{{1, 2}}));
    QVERIFY(app.refused());
    QCOMPARE(report.files.at(1).comparison, CCheckReport::Comparison::Same);
    QVERIFY(!report.files.at(1).refused());
    // Only a package line makes a file described; file 2 has just an undecided line, so its reason
    // is kept while it stays undescribed.
    QVERIFY(!report.files.at(2).described);
    QCOMPARE(report.files.at(2).undecided, QStringLiteral("Invalid archive signature"));
    // Text and code are separate fields, and a line of one kind must not fill the other. File 3
    // checks the opposite direction.
    QVERIFY(report.files.at(2).undecidedCode.isEmpty());
    QVERIFY(report.files.at(3).undecided.isEmpty());
    QCOMPARE(report.files.at(3).undecidedCode, QStringLiteral("not-rpm"));
    QVERIFY(report.error.isEmpty());
    QCOMPARE(report.errorCode, QStringLiteral("no-database"));
}

void TestCCheckReport::transactionFacts()
{
    const CCheckReport report = CCheckReport::parse("removes\t0\tmta\toptional\n"
                                                    "removes\t0\tdash\tessential\n"
                                                    "takes-over\t0\tlib:i386\toptional\n"
                                                    "file-conflict\t0\told\t/usr/bin/x\n"
                                                    "file-conflict\t0\tother\t/etc/x y\n"
                                                    "same-package\t1\t0\n"
                                                    "unconfigured\t1\tlibz\n"
                                                    "corrupt\t1\tPayload SHA256 digest: BAD\n",
                                                    2);
    const CCheckReport::File &first = report.files.at(0);
    QCOMPARE(first.removes.size(), 2);
    QCOMPARE(first.removes.at(0).package, QStringLiteral("mta"));
    QVERIFY(!first.removes.at(0).essential);
    QCOMPARE(first.removes.at(1).package, QStringLiteral("dash"));
    QVERIFY(first.removes.at(1).essential);
    QCOMPARE(first.takesOver.size(), 1);
    QCOMPARE(first.takesOver.first().package, QStringLiteral("lib:i386"));
    // Fields are split at tabs only, so the space in "/etc/x y" stays part of the path. Two lines
    // for one file add up, in input order.
    QCOMPARE(first.fileConflicts, (QVector<QPair<QString, QString>>{
                                      {QStringLiteral("old"), QStringLiteral("/usr/bin/x")},
                                      {QStringLiteral("other"), QStringLiteral("/etc/x y")}}));
    const CCheckReport::File &second = report.files.at(1);
    // File 1 is a second file of the package in file 0. Index 0 is a real answer here, so it
    // cannot also stand for "none".
    QCOMPARE(second.sameAs, 0);
    QCOMPARE(second.unconfigured, QStringList{QStringLiteral("libz")});
    QCOMPARE(second.corrupt, QStringLiteral("Payload SHA256 digest: BAD"));
}

void TestCCheckReport::plannedTransaction()
{
    // The order names each file once, where the package system first unpacks it; an index
    // outside the files names none.
    const CCheckReport report = CCheckReport::parse("order\t2\norder\t0\norder\t2\norder\t3\n"
                                                    "order\t-1\norder\n"
                                                    "removes-other\tmta:i386\n"
                                                    "removes-other\tmta:i386\n"
                                                    "removes-other\tlibold\n",
                                                    3);
    // With three files the valid indexes are 0 to 2. The input 2, 0, 2, 3, -1 and a line without
    // an index leaves 2, 0: the second 2 is a repeat and the rest name no file.
    QCOMPARE(report.order, (QVector<int>{2, 0}));
    QCOMPARE(report.otherRemoves, (QStringList{QStringLiteral("mta:i386"), QStringLiteral("libold")}));
    QVERIFY(report.transactionError.isEmpty());
    for (const CCheckReport::File &file : report.files)
        QVERIFY(!file.refused());

    // A refusal of the set as a whole is no file's refusal.
    const CCheckReport refused = CCheckReport::parse(
        "package\t0\tpa\t1\tall\ntransaction-error\tCould not configure 'pb'. \n", 1);
    // The message is kept as it came, including the blank after the full stop; trimming it would
    // fail here.
    QCOMPARE(refused.transactionError, QStringLiteral("Could not configure 'pb'. "));
    QVERIFY(!refused.files.at(0).refused());
    QVERIFY(refused.order.isEmpty());
}

void TestCCheckReport::whatRefuses_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("refused");
    // What the operator may agree to, and what no one can.
    QTest::newRow("an optional removal") << QByteArray("removes\t0\tx\toptional") << false;
    QTest::newRow("an essential removal") << QByteArray("removes\t0\tx\tessential") << true;
    QTest::newRow("an optional takeover") << QByteArray("takes-over\t0\tx\toptional") << false;
    QTest::newRow("an essential takeover") << QByteArray("takes-over\t0\tx\tessential") << true;
    QTest::newRow("a file conflict") << QByteArray("file-conflict\t0\tx\t/x") << true;
    QTest::newRow("a second file of a package") << QByteArray("same-package\t0\t1") << true;
    QTest::newRow("an unconfigured need") << QByteArray("unconfigured\t0\tx") << true;
    QTest::newRow("a corrupt file") << QByteArray("corrupt\t0\tbad") << true;
}

void TestCCheckReport::whatRefuses()
{
    QFETCH(QByteArray, line);
    // Two files are announced so that index 1 in the same-package row is in range; with one file
    // that line would be ignored. The tested line has no line end, so the parser must also accept
    // an unfinished last line.
    const CCheckReport report = CCheckReport::parse("package\t0\tapp\t1.0\tall\n" + line, 2);
    QTEST(report.files.at(0).refused(), "refused");
}

void TestCCheckReport::whatIsNotUnderstoodIsIgnored_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("empty") << QByteArray();
    // A package line needs its version and architecture as well: with the name alone the file must
    // stay undescribed.
    QTest::newRow("unknown kinds and short lines")
        << QByteArray("hello\t0\tx\npackage\t0\tonly-name\nmissing\t0\n\t\t\n\n");
    // Just one file is announced, so index 1 is already one too many. The long number does not fit
    // a 32-bit int and "zero" is no number; neither may end up as index 0.
    QTest::newRow("indexes out of range") << QByteArray(
        "package\t1\tx\t1\tall\nmissing\t-1\tx\nconflict\t99999999999\tx\nmissing\tzero\tx\n");
    // A file cannot come after or need itself. When both members of the needs line are dropped, no
    // empty group may remain, because the test wants the list of groups empty.
    QTest::newRow("references out of range or to itself")
        << QByteArray("after\t0\t0\nafter\t0\t5\nneeds\t0\t0\t-3\nrefused-need\t0\t0\tx\n");
    // An unknown comparison discards the whole line: the file must not even count as installed.
    QTest::newRow("a comparison that is none") << QByteArray("installed\t0\t1.0\tbigger\n");
    // An unknown, empty or absent last field must not be taken for essential, which would refuse
    // the file.
    QTest::newRow("a victim that is neither essential nor optional")
        << QByteArray("removes\t0\tx\tvital\ntakes-over\t0\tx\t\nremoves\t0\tx\n");
    QTest::newRow("a second file of itself or of none")
        << QByteArray("same-package\t0\t0\nsame-package\t0\t3\nsame-package\t0\n");
    QTest::newRow("facts without their fields")
        << QByteArray("file-conflict\t0\tx\nunconfigured\t0\ncorrupt\t0\n");
    QTest::newRow("reasons without their text")
        << QByteArray("undecided\t0\nundecided-code\t0\nerror\nerror-code\n");
    // Index 7 is outside the single file as well, so the line is dropped whatever its bytes decode
    // to.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("undecided\t7\t\xff\xfe\n");
}

// Every row is parsed for one file, and that entry must look as if no line had been read.
void TestCCheckReport::whatIsNotUnderstoodIsIgnored()
{
    QFETCH(QByteArray, report);
    const CCheckReport parsed = CCheckReport::parse(report, 1);
    QCOMPARE(parsed.files.size(), 1);
    const CCheckReport::File &file = parsed.files.first();
    QVERIFY(!file.described);
    QVERIFY(!file.installed);
    QVERIFY(!file.refused());
    QVERIFY(file.undecided.isEmpty() && file.undecidedCode.isEmpty());
    QVERIFY(file.after.isEmpty() && file.needs.isEmpty());
    QVERIFY(parsed.error.isEmpty() && parsed.errorCode.isEmpty());
}

// The parser needs no window system, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestCCheckReport)
#include "tst_ccheckreport.moc"
