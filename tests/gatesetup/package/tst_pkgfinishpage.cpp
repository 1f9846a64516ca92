/*
 * Runs the installation page of a wizard against fake package tools and fake checkers, and
 * compares what the page shows with what the tools were asked to do. A typical test fixes the
 * checkers' reports and the environment first, then builds the page, lets its check finish with
 * showChecked(), calls finish() and reads the bars, error views, exit status and the fakes' log.
 * The order matters, because addPage() looks at checkerFolder once and the fakes are steered
 * through environment variables. init() and cleanup() give each test and data row its own
 * FakeTools and a clean environment. The first finish() does the run and returns false, and a
 * second one returns true.
 */
#include "elidedlabel.h"
#include "modalcatcher.h"
#include "package/cpackageinstaller.h"
#include "package/cpackagelist.h"
#include "package/faketools.h"
#include "package/pkgfinishpage.h"
#include "package/pkgfinishtestutil.h"
#include "package/trustedscratch.h"
#include "pagetestutil.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>
#include <QWizard>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

using pagetest::strings;

namespace
{

// The system's text for an error number, as the runner reports it.
QString systemText(int error)
{
    // strerror() gives bytes in the locale's encoding, which fromLocal8Bit() decodes with the
    // codec set in initTestCase().
    return QString::fromLocal8Bit(std::strerror(error));
}

// The installs in the fakes' log: "apt-get: a.deb b.deb" for each transaction of apt-get (its
// options that depend on the answers in brackets), "rpm: c.rpm" for each of rpm.
QStringList installs(const QStringList &log)
{
    // Reduces a log line such as "apt-get [install] [--yes] [--no-remove] [/x/a.deb]" to "apt-get:
    // (--no-remove) a.deb". Queries, trial runs and checker calls begin differently and are
    // dropped, so an empty result means that no install was started.
    QStringList found;
    for (const QString &line : log) {
        // The prefixes must match the start of the logged command exactly. If the page ordered its
        // first options differently, its installs would vanish from the result.
        const bool apt = line.startsWith(QLatin1String("apt-get [install] [--yes]"));
        const bool rpm = line.startsWith(QLatin1String("rpm [-U] [--percent]"));
        if (!apt && !rpm) continue;
        QStringList words;
        // Takes the text between one pair of brackets as one argument, so spaces inside an
        // argument do not split it.
        static const QRegularExpression argument(QStringLiteral("\\[([^\\]]*)\\]"));
        auto it = argument.globalMatch(line);
        while (it.hasNext()) {
            // The file suffix is tested before the options, so a file called "--x.rpm" counts as a
            // package and not as an option. Options outside this list are dropped, which keeps the
            // expected values down to those that vary with the answers and versions.
            const QString word = it.next().captured(1);
            if (word.endsWith(QLatin1String(".deb")) || word.endsWith(QLatin1String(".rpm")))
                words << QFileInfo(word).fileName();
            else if (word == QLatin1String("--no-remove") ||
                     word.startsWith(QLatin1String("--allow")) ||
                     word == QLatin1String("--reinstall") ||
                     word == QLatin1String("--oldpackage") ||
                     word == QLatin1String("--replacepkgs"))
                words << QLatin1Char('(') + word + QLatin1Char(')');
        }
        // The words stay in command line order, so the expected strings also fix the order of
        // options and packages.
        found << (apt ? QStringLiteral("apt-get: ") : QStringLiteral("rpm: ")) +
                     words.join(QLatin1Char(' '));
    }
    return found;
}

// Sets each NAME=value of `environment` (separated by ";").
void setEnvironment(const QByteArray &environment)
{
    // Only the first "=" separates name and value, so a value may hold further ones, but never a
    // ";". In "FAKE_INSTALLED=demo;FAKE_STATUS=hold ok installed" two variables are set, the
    // second with spaces in its value. An empty input yields a piece without "=", which the test
    // on eq skips.
    for (const QByteArray &pair : environment.split(';')) {
        const int eq = pair.indexOf('=');
        if (eq > 0) qputenv(pair.left(eq).constData(), pair.mid(eq + 1));
    }
}

} // namespace

// Each slot gets a new `tools` from init(), while `trusted` lives as long as the test object. An
// empty checkerFolder stands for "no checker" and is the state each test starts in.
class TestPkgFinishPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowThePackages();
    void noRows();
    void run_data();
    void run();
    void longPathsAreElided();
    void buttonsDuringAndAfterTheRun();
    void verdicts_data();
    void verdicts();
    void windowAnswersDuringTheCheck();
    void checkerThatHangsDoesNotBlock();
    void replaceQuestionNamesTheNewVersion_data();
    void replaceQuestionNamesTheNewVersion();
    void whatWasCheckedIsInstalled();
    void removalsAskedOnceBeforeTheRun_data();
    void removalsAskedOnceBeforeTheRun();
    void summaryAndFirstFailureInSight();

private:
    // The page belongs to a wizard that the test keeps on its stack, so the pointer must not be
    // used once that wizard is gone.
    PkgFinishPage *addPage(QWizard &wizard, const QStringList &files);
    void useChecker(const QByteArray &debReport, const QByteArray &rpmReport = QByteArray());

    std::unique_ptr<FakeTools> tools;
    // Written by useChecker(), read by addPage() and emptied by cleanup().
    QString checkerFolder;
    // The checkers are run only from folders closed to other users.
    TrustedScratch trusted;
};

void TestPkgFinishPage::initTestCase()
{
    // The expected texts and many captions are Cyrillic. Fixing the codec keeps conversions to and
    // from local 8-bit text independent of the locale the tests are started in.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The run sets a front end for dpkg only where the environment has none.
    qunsetenv("DEBIAN_FRONTEND");
}

void TestPkgFinishPage::init()
{
    // Runs before each data row too, so the log starts afresh and holds only the commands of that
    // row.
    tools = std::make_unique<FakeTools>();
    QVERIFY(tools->isValid());
}

void TestPkgFinishPage::cleanup()
{
    // QTest calls cleanup() after a failed comparison as well, so one row's settings cannot reach
    // the next. A variable newly used in a data row's `environment` has to be added here, since
    // setEnvironment() does not remember what it set.
    for (const char *name : {"FAKE_STATUS", "FAKE_INSTALLED", "FAKE_SIMULATE_ERROR",
                             "FAKE_APT_ERROR", "FAKE_APT_DELAY", "SCENARIO"})
        qunsetenv(name);
    qunsetenv("FAKE_GO");
    qunsetenv("FAKE_REPORT");
    qunsetenv("FAKE_CHECK_DELAY");
    // The run itself may have set this in the test's own process, and the next run should again
    // find it missing.
    qunsetenv("DEBIAN_FRONTEND");
    // Without this the next test would get the checkers of the previous one, and rows meant to be
    // undecided would be decided.
    checkerFolder.clear();
    tools.reset();
}

// The installation page as page 6 of `wizard`, to install `files` (captioned "Пакет FILE"; a
// file "/p/NAME" is made in the scratch folder). Without useChecker() there is no checker: every
// row goes on undecided.
PkgFinishPage *TestPkgFinishPage::addPage(QWizard &wizard, const QStringList &files)
{
    // The order of `files` is the order of the entries, and the expected bars and errors of the
    // data rows rely on it.
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({tools->packageFile(file), QStringLiteral("Пакет ") + file});
    // The folder is chosen at this moment, so a useChecker() call after addPage() has no effect on
    // the page.
    return pkgtest::addInstallationPage(
        wizard, entries,
        checkerFolder.isEmpty() ? tools->file(QStringLiteral("none")) : checkerFolder);
}

// The fake checkers, printing these reports of the .deb and the .rpm files.
void TestPkgFinishPage::useChecker(const QByteArray &debReport, const QByteArray &rpmReport)
{
    // Both fakes share one base path in FAKE_REPORT and the reports differ by suffix: "report.deb"
    // and "report.rpm". With the default argument the rpm report is an empty file.
    const QString report = tools->file(QStringLiteral("report"));
    // A failing QVERIFY here leaves only this helper, not the calling test. checkerFolder then
    // stays empty and the test goes on without a checker, already marked as failed.
    QVERIFY(pagetest::writeFile(report + QStringLiteral(".deb"), debReport));
    QVERIFY(pagetest::writeFile(report + QStringLiteral(".rpm"), rpmReport));
    qputenv("FAKE_REPORT", QFile::encodeName(report));
    // Set last, once the reports are in place. The fakes are taken through `trusted` because their
    // folder in the source tree need not be closed to other users.
    checkerFolder = trusted.checkers(QStringLiteral(TESTS_DIR "/package/fakes/checker"));
}

using pkgtest::showChecked;

void TestPkgFinishPage::rowsFollowThePackages()
{
    QWizard wizard;
    // Calls the helper directly instead of addPage(), because these files must not exist and one
    // caption must be empty. The dash in "-b.rpm" and the markup in the first caption have to come
    // through unchanged.
    PkgFinishPage *page = pkgtest::addInstallationPage(
        wizard,
        {{QStringLiteral("/p/a.deb"), QStringLiteral("Сервер <b>1</b> R&D")},
         {QStringLiteral("/q/-b.rpm"), QString()}},
        tools->file(QStringLiteral("none")));
    // Only shown, not waited for: showChecked() would return after the busy state that is examined
    // first.
    wizard.show();

    // Before the check has said anything: each row busy, "Установить" refused.
    auto texts = [page] {
        // Collects the labels in the order findChildren() returns them, which gives caption, path
        // and verdict for each row. Bold text is marked in the string, so one comparison covers
        // both text and weight.
        QStringList all;
        const QList<QLabel *> labels = page->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (label->text().isEmpty() || label->parentWidget() == page)
                continue; // the page's own title and watermark labels
            all << label->text() + (label->font().bold() ? QStringLiteral(" (bold)") : QString());
        }
        return all;
    };
    // Captions as written, "&" included; a line without one shows its file's name.
    QCOMPARE(texts(), strings({"Сервер <b>1</b> R&D", "/p/a.deb (bold)", "проверка…", "-b.rpm",
                               "/q/-b.rpm (bold)", "проверка…"}));
    // A bar whose maximum is 0 is how Qt shows "busy" without a known end. isVisibleTo(page) asks
    // only about hiding below the page, so the result does not depend on the window being on
    // screen yet.
    QCOMPARE(page->findChildren<QProgressBar *>().size(), 2);
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QVERIFY(bar->isVisibleTo(page) && bar->maximum() == 0);
    QVERIFY(!page->isComplete());
    QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());

    // QTRY_VERIFY runs the event loop while it waits, which the check needs to make progress.
    QTRY_VERIFY(page->checked());
    // Files that could not be read do not block the button. Their reason stands in the verdict,
    // and they are refused row by row when the run comes.
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    const QString unread = QStringLiteral("файл не прочитан: No such file or directory");
    QCOMPARE(texts(),
             QStringList({QStringLiteral("Сервер <b>1</b> R&D"), QStringLiteral("/p/a.deb (bold)"),
                          unread, QStringLiteral("-b.rpm"), QStringLiteral("/q/-b.rpm (bold)"),
                          unread}));
    // After the check the bars are hidden until the run. The error views stay hidden too, although
    // both files are unreadable, since errors are shown there only by the run.
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QVERIFY(!bar->isVisibleTo(page));
    for (const QTextEdit *view : page->findChildren<QTextEdit *>())
        QVERIFY(!view->isVisibleTo(page));
}

void TestPkgFinishPage::noRows()
{
    QWizard wizard;
    // An empty list is a valid input: the check ends, the run ends at once, and the exit status is
    // 0.
    PkgFinishPage *page = addPage(wizard, {});
    showChecked(wizard, page);
    QVERIFY(page->findChildren<QProgressBar *>().isEmpty());

    int exitStatus = 0;
    // Even with nothing to do the first press only turns the button into "Выход", and the second
    // lets the wizard close.
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(wizard.button(QWizard::FinishButton)->text(), QStringLiteral("Выход"));
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    QVERIFY(page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    // The whole log is compared, not just installs(), so this also rules out queries and checker
    // calls.
    QCOMPARE(tools->log(), QStringList());
}

void TestPkgFinishPage::run_data()
{
    QTest::addColumn<QByteArray>("environment"); // NAME=value;..., or empty
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("debReport"); // "NONE": no checker, every row undecided
    QTest::addColumn<QByteArray>("rpmReport");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("questions"); // "title: text" of each box
    // One text for each file, in the order of `files`. "100%" means installed, the other texts are
    // the reasons a row ended differently.
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<QStringList>("errors"); // empty: the error view stays hidden
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("installs");

    // Rows without an expected question also carry an answer. Should a box appear after all, it is
    // answered and the `questions` comparison reports it.
    const int no = QMessageBox::No;
    const int yes = QMessageBox::Yes;
    const QStringList none;
    const QByteArray noChecker("NONE");
    const QString failed = QStringLiteral("Не выполнено");
    // Fields are separated by tabs: the record, the file's number, then name, version and
    // architecture. "installed" gives the installed version and how the new one compares with it,
    // so this report says that 2.0 is newer than 1.0.
    const QByteArray demo("package\t0\tdemo\t2.0\tall\ninstalled\t0\t1.0\tnewer\n");
    const QStringList debQuestion =
        strings({"demo: Уже установлен пакет <b>demo Version: 1.0</b>, заменить?"});

    // File numbers count within one kind. Of a.deb, c.rpm and b.deb, the deb report calls b.deb
    // number 1, not 2, and the rpm report calls c.rpm number 0. The two deb files share one
    // transaction although an rpm stands between them.
    QTest::newRow("one transaction per kind")
        << QByteArray() << strings({"/p/a.deb", "/p/c.rpm", "/p/b.deb"})
        << QByteArray("package\t0\ta\t1.0\tall\npackage\t1\tb\t1.0\tall\n")
        << QByteArray("package\t0\tc\t1.0-1\tnoarch\n") << no << none
        << strings({"100%", "100%", "100%"}) << strings({"", "", ""}) << 0
        << strings({"apt-get: (--no-remove) a.deb b.deb", "rpm: c.rpm"});
    // The two files differ only in name, and the fake fails for the second. Without a verdict from
    // the check, the tool's own message decides the row.
    QTest::newRow("undecided rows go on by the tool's word")
        << QByteArray() << strings({"/p/a.deb", "/p/fail.deb"}) << noChecker << QByteArray() << no
        << none << strings({"100%", "Не выполнено"})
        << strings({"", "dpkg: error processing archive /p/fail.deb (--unpack)"}) << 1
        << strings({"apt-get: (--no-remove) a.deb fail.deb"});
    // Answering "Нет" is a choice and not a failure: the row says so, the exit status stays 0 and
    // no install command is started.
    QTest::newRow("installed deb kept")
        << QByteArray("FAKE_INSTALLED=demo") << strings({"/p/demo.deb"}) << demo << QByteArray()
        << no << debQuestion << strings({"Уже установлен"}) << strings({""}) << 0 << none;
    QTest::newRow("installed deb replaced")
        << QByteArray("FAKE_INSTALLED=demo") << strings({"/p/demo.deb"}) << demo << QByteArray()
        << yes << debQuestion << strings({"100%"}) << strings({""}) << 0
        << strings({"apt-get: (--no-remove) demo.deb"});
    // The last word of the status counts. "hold ok installed" is an installed package, so the
    // question comes.
    QTest::newRow("held package is installed")
        << QByteArray("FAKE_INSTALLED=demo;FAKE_STATUS=hold ok installed")
        << strings({"/p/demo.deb"}) << demo << QByteArray() << no << debQuestion
        << strings({"Уже установлен"}) << strings({""}) << 0 << none;
    // The report still claims that 1.0 is installed, yet no question is asked. Whether to ask
    // follows the status given by the package tool, not the checker's record.
    QTest::newRow("configuration files only is not installed")
        << QByteArray("FAKE_INSTALLED=demo;FAKE_STATUS=deinstall ok config-files")
        << strings({"/p/demo.deb"}) << demo << QByteArray() << no << none << strings({"100%"})
        << strings({""}) << 0 << strings({"apt-get: (--no-remove) demo.deb"});
    // The rpm question has "Version : 1.0" with a space before the colon and without the release,
    // while the report has 1.0-1.
    QTest::newRow("installed rpm kept")
        << QByteArray("FAKE_INSTALLED=tool") << strings({"/p/tool.rpm"}) << QByteArray()
        << QByteArray("package\t0\ttool\t2.0-1\tnoarch\ninstalled\t0\t1.0-1\tnewer\n") << no
        << strings({"tool: Уже установлен пакет <b>tool Version : 1.0</b>, заменить?"})
        << strings({"Уже установлен"}) << strings({""}) << 0 << none;
    // One "Да" for each box. The older deb adds --allow-downgrades to apt-get and the equal rpm
    // adds --replacepkgs to rpm, so an option appears only with the tool and the case that need
    // it.
    QTest::newRow("downgrade and reinstall, as agreed")
        << QByteArray("FAKE_INSTALLED=old same") << strings({"/p/old.deb", "/p/same.rpm"})
        << QByteArray("package\t0\told\t0.9\tall\ninstalled\t0\t1.0\tolder\n")
        << QByteArray("package\t0\tsame\t1.0\tnoarch\ninstalled\t0\t1.0\tsame\n") << yes
        << strings({"old: Уже установлен пакет <b>old Version: 1.0</b>, заменить?",
                    "same: Уже установлен пакет <b>same Version : 1.0</b>, заменить?"})
        << strings({"100%", "100%"}) << strings({"", ""}) << 0
        << strings({"apt-get: (--no-remove) (--allow-downgrades) old.deb",
                    "rpm: (--replacepkgs) same.rpm"});
    // fail1.deb fails while ok.deb in the same transaction succeeds, and the rpm transaction still
    // starts afterwards. Each failed row shows the line that names its own file, and one failure
    // is enough for exit status 1.
    QTest::newRow("a failure leaves the rest installed")
        << QByteArray() << strings({"/p/fail1.deb", "/p/ok.deb", "/p/fail2.rpm"})
        << QByteArray("package\t0\tfail1\t1\tall\npackage\t1\tok\t1\tall\n")
        << QByteArray("package\t0\tfail2\t1-1\tnoarch\n") << no << none
        << strings({"Не выполнено", "100%", "Не выполнено"})
        << strings({"dpkg: error processing archive /p/fail1.deb (--unpack)", "",
                    "error: /p/fail2.rpm: install failed"})
        << 1 << strings({"apt-get: (--no-remove) fail1.deb ok.deb", "rpm: fail2.rpm"});
    // The command is started and no error line names the package, but it is not installed
    // afterwards. The row must then fail with a text of the page's own instead of showing "100%".
    QTest::newRow("the tool skipped it: no success")
        << QByteArray() << strings({"/p/skip.deb"}) << QByteArray("package\t0\tskip\t2.0\tall\n")
        << QByteArray() << no << none << strings({"Не выполнено"})
        << strings({"Пакет skip не установлен."}) << 1
        << strings({"apt-get: (--no-remove) skip.deb"});
    // The refusal arrives by two ways. For deb it stands in the report as "transaction-error"; the
    // rpm report has none, and the text with "error:" comes from the tool. Both stop the set
    // before an install, so `installs` is empty.
    QTest::newRow("the package system refuses the set")
        << QByteArray("FAKE_SIMULATE_ERROR=Unable to correct problems")
        << strings({"/p/a.deb", "/p/b.rpm"})
        << QByteArray("package\t0\ta\t1\tall\ntransaction-error\tUnable to correct problems\n")
        << QByteArray("package\t0\tb\t1-1\tnoarch\n") << no << none
        << strings({"Не выполнено", "Не выполнено"})
        << strings({"система пакетов отказывает в установке: Unable to correct problems",
                    "система пакетов отказывает в установке: error: Unable to correct problems"})
        << 1 << none;
    // This error names no package file, so it is shown in the row of the transaction it ended.
    // Unlike a refused set, the install command does appear in the log.
    QTest::newRow("the whole transaction fails")
        << QByteArray("FAKE_APT_ERROR=Sub-process /usr/bin/dpkg returned an error code (2)")
        << strings({"/p/a.deb"}) << QByteArray("package\t0\ta\t1\tall\n") << QByteArray() << no
        << none << strings({"Не выполнено"})
        << strings({"Sub-process /usr/bin/dpkg returned an error code (2)"}) << 1
        << strings({"apt-get: (--no-remove) a.deb"});
    // SCENARIO makes run() switch to another set of fakes. The missing apt-get is reported as
    // such, and the missing rpm as a refusal of the set.
    QTest::newRow("tools missing")
        << QByteArray("SCENARIO=missing") << strings({"/p/demo.deb", "/p/demo.rpm"}) << noChecker
        << QByteArray() << no << none << strings({"Не выполнено", "Не выполнено"})
        << strings({"apt-get: команда не найдена",
                    "система пакетов отказывает в установке: rpm: команда не найдена"})
        << 1 << none;
    // The suffix is compared with case, so "demo.DEB" is as unknown as a name without a suffix.
    QTest::newRow("neither deb nor rpm")
        << QByteArray() << strings({"/p/demo.DEB", "/p/notes"}) << noChecker << QByteArray() << no
        << none << strings({"Не выполнено", "Не выполнено"})
        << strings({"Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm",
                    "Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm"})
        << 1 << none;
    // Only files under "/p/" are created in the scratch folder, so "/r/gone.deb" cannot be read.
    // It fails alone and the rpm is still installed.
    QTest::newRow("missing file")
        << QByteArray() << strings({"/r/gone.deb", "/p/demo.rpm"}) << noChecker << QByteArray()
        << no << none << strings({"Не выполнено", "100%"})
        << QStringList{QStringLiteral("файл не прочитан: ") + systemText(ENOENT), QString()} << 1
        << strings({"rpm: demo.rpm"});
    // Names with leading dashes must reach the tools as files. installs() lists them without
    // parentheses, so one taken for an option would show up as a difference.
    QTest::newRow("path and name that look like options")
        << QByteArray() << strings({"/p/-demo.deb", "/p/--x.rpm"}) << noChecker << QByteArray()
        << no << none << strings({"100%", "100%"}) << strings({"", ""}) << 0
        << strings({"apt-get: (--no-remove) -demo.deb", "rpm: --x.rpm"});
    Q_UNUSED(failed)
}

void TestPkgFinishPage::run()
{
    QFETCH(QByteArray, environment);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, debReport);
    QFETCH(QByteArray, rpmReport);
    QFETCH(int, answer);

    // Has to come before the page is built and checked, since the fakes inherit this process's
    // environment. SCENARIO on the next line is read from it as well.
    setEnvironment(environment);
    if (qEnvironmentVariableIsSet("SCENARIO")) tools->use(qEnvironmentVariable("SCENARIO"));
    // With "NONE" checkerFolder stays empty, which addPage() turns into a folder without checkers.
    // An empty report is something else: the checker runs but says nothing.
    if (debReport != "NONE") useChecker(debReport, rpmReport);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, files);
    showChecked(wizard, page);

    // Must exist before finish(), which opens its questions as modal boxes and would otherwise
    // wait for an operator. The same answer goes to all boxes of the row.
    ModalCatcher catcher{QMessageBox::StandardButton(answer)};
    int exitStatus = 0;
    // Returns only when the run is over. False means that the wizard stays open to show the
    // results.
    QVERIFY(!page->finish(exitStatus));

    const QStringList questions = catcher.shown();
    QStringList bars;
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        bars << bar->text();
    QStringList errors;
    QCoreApplication::processEvents(); // lets the rows lay out their error views
    // A hidden view counts as an empty string, whatever text it holds. The expected "" therefore
    // means that the operator sees no error in that row.
    for (const QTextEdit *view : page->findChildren<QTextEdit *>()) {
        errors << (view->isVisibleTo(page) ? FakeTools::normalized(view->toPlainText()).trimmed()
                                           : QString());
        // A shown error view gets room in its row instead of being squeezed.
        if (view->isVisibleTo(page))
            QVERIFY2(view->height() >= view->minimumSizeHint().height(),
                     qPrintable(QString::number(view->height())));
    }

    // QTEST compares with the column of that name. The first mismatch ends the function, so an
    // unexpected question is reported before its consequences in the bars and installs.
    QTEST(questions, "questions");
    QTEST(bars, "bars");
    QTEST(errors, "errors");
    QTEST(exitStatus, "exitStatus");
    QTEST(installs(tools->log()), "installs");
}

void TestPkgFinishPage::removalsAskedOnceBeforeTheRun_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<QStringList>("installs");
    // Refusing takes out only a.deb. b.deb is still installed, and with --no-remove, so this
    // transaction can remove nothing.
    QTest::newRow("Нет: the package that removes leaves the set")
        << int(QMessageBox::No) << strings({"Не выполнено", "100%"})
        << strings({"apt-get: (--no-remove) b.deb"});
    // Consent is passed on by leaving --no-remove out. Both packages stay in one transaction.
    QTest::newRow("Да: the transaction may remove")
        << int(QMessageBox::Yes) << strings({"100%", "100%"}) << strings({"apt-get: a.deb b.deb"});
}

void TestPkgFinishPage::removalsAskedOnceBeforeTheRun()
{
    // The report names its files because its text stays the same for both checks: once a.deb has
    // left the set, b.deb moves from number 1 to number 0, and a report by number would fit only
    // the first check.
    QFETCH(int, answer);
    // By file name: the check runs again on what is left of the set.
    useChecker("package\ta.deb\ta\t1.0\tall\nremoves\ta.deb\tvictim\toptional\n"
               "takes-over\ta.deb\tholder\toptional\npackage\tb.deb\tb\t1.0\tall\n");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/a.deb"), QStringLiteral("/p/b.deb")});
    showChecked(wizard, page);
    // The first verdict label belongs to a.deb. Both effects on other packages are told before the
    // operator presses the button.
    QCOMPARE(
        page->findChild<QLabel *>(QStringLiteral("verdictLabel"))->text(),
        QStringLiteral("будет установлен 1.0; удалит пакет victim; заменит файлы пакета holder"));

    ModalCatcher catcher{QMessageBox::StandardButton(answer)};
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    // The removal and the replaced files are put into a single question for the whole run.
    QCOMPARE(catcher.count(), 1);
    const ModalCatcher::Box box = catcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Удаление пакетов"));
    QCOMPARE(box.text, QStringLiteral("Будут удалены установленные пакеты: victim.\n"
                                      "Будут заменены файлы пакетов: holder.\nПродолжить?"));
    // Pressing Enter without reading must not remove anything.
    QCOMPARE(int(box.defaultButton), int(QMessageBox::No));
    QStringList bars;
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        bars << bar->text();
    QTEST(bars, "bars");
    QTEST(installs(tools->log()), "installs");
    // Refusing a removal counts as not done and gives 1, unlike keeping an installed package,
    // which gives 0.
    QCOMPARE(exitStatus, answer == QMessageBox::No ? 1 : 0);
    // The error view repeats what the package would have done and that the operator refused, so
    // the row explains itself after the run.
    if (answer == QMessageBox::No) {
        QCOMPARE(page->findChild<QTextEdit *>()->toPlainText(),
                 QStringLiteral("Не установлен: удалил бы пакет victim; заменил бы файлы пакета "
                                "holder (отказ оператора)"));
    }
}

void TestPkgFinishPage::summaryAndFirstFailureInSight()
{
    // Many rows, one failure in the middle: after the run the summary and that row are in view.
    QStringList files;
    // Forty packages, of which number 23 is "fail23" and the other 39 are "ok0" to "ok39". The
    // summary further down is expected to count exactly these.
    QByteArray report;
    for (int i = 0; i < 40; ++i) {
        const QString name = i == 23 ? QStringLiteral("fail23") : QStringLiteral("ok%1").arg(i);
        files << QStringLiteral("/p/%1.deb").arg(name);
        report += QStringLiteral("package\t%1\t%2\t1\tall\n").arg(i).arg(name).toUtf8();
    }
    useChecker(report);
    QWizard wizard;
    // A fixed size too low for forty rows, so the list has to scroll and the failed row would not
    // be in view by itself.
    wizard.resize(800, 600);
    PkgFinishPage *page = addPage(wizard, files);
    showChecked(wizard, page);
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 1);
    auto *summary = page->findChild<QLabel *>(QStringLiteral("summaryLabel"));
    // isVisible() also needs the window itself to be shown, which showChecked() has done by now.
    QVERIFY(summary && summary->isVisible());
    QCOMPARE(summary->text(), QStringLiteral("Установлено 39, оставлено 0, не выполнено 1"));
    // Lets pending layout and scrolling take effect before positions are read.
    QCoreApplication::processEvents();
    auto *area = page->findChild<QScrollArea *>();
    const QList<QTextEdit *> views = page->findChildren<QTextEdit *>();
    // Only a failed row shows its error view, so the first visible view leads to the row of
    // fail23.
    const auto failed = std::find_if(views.cbegin(), views.cend(),
                                     [page](QTextEdit *v) { return v->isVisibleTo(page); });
    QVERIFY(failed != views.cend());
    const QWidget *row = (*failed)->parentWidget();
    // The row's upper edge measured from the top of the visible part of the list. A negative value
    // means scrolled out above, and a value of the viewport's height or more means still below.
    const int top = row->mapTo(area->viewport(), QPoint(0, 0)).y();
    QVERIFY2(top >= 0 && top < area->viewport()->height(), qPrintable(QString::number(top)));
}

void TestPkgFinishPage::longPathsAreElided()
{
    // Markup in a path is text, in the label and in its tool tip.
    const QString longPath = QStringLiteral("/opt/") + QString(3000, QLatin1Char('a')) +
                             QStringLiteral("/<b>demo</b>_1.0_all.deb");
    // finish() is never called here, so the long path is only displayed and need not be
    // installable.
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {longPath, QStringLiteral("/p/short.deb")});
    wizard.show();
    // Elision depends on the real width of the labels, which is settled once the window is
    // exposed. The end of the check does not matter here.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    // text() holds the shortened form, so the label is found by fullText().
    const QList<ElidedLabel *> labels = page->findChildren<ElidedLabel *>();
    const auto fileLabel = std::find_if(labels.cbegin(), labels.cend(), [&](const ElidedLabel *l) {
        return l->fullText() == longPath;
    });
    QVERIFY(fileLabel != labels.cend());
    const QString text = (*fileLabel)->text();
    // Both ends stay: where the file lies and what it is called.
    QVERIFY2(text.startsWith(QStringLiteral("/opt/aaa")) && text.contains(QChar(0x2026)) &&
                 text.endsWith(QStringLiteral("</b>_1.0_all.deb")),
             qPrintable(text));
    // Guards against a text that was shortened but is still too wide and would be cut off at the
    // edge.
    QVERIFY((*fileLabel)->fontMetrics().horizontalAdvance(text) <=
            (*fileLabel)->contentsRect().width());
    // The tool tip is read back as HTML. Were the path not escaped, "<b>" would be taken as markup
    // and be missing from the plain text.
    QTextDocument tip;
    tip.setHtml((*fileLabel)->toolTip());
    QCOMPARE(tip.toPlainText(), longPath);
    // The rows are as wide as the visible list, so the other rows stay in view too.
    auto *area = page->findChild<QScrollArea *>();
    // A label asking for the width of 3000 letters would stretch the whole list and push the ends
    // of the other rows out of sight.
    QVERIFY2(area->widget()->width() <= area->viewport()->width(),
             qPrintable(QString::number(area->widget()->width())));
    // A path that fits is shown in full, without an ellipsis.
    for (const ElidedLabel *label : labels) {
        if (label->fullText() == QLatin1String("/p/short.deb"))
            QCOMPARE(label->text(), QStringLiteral("/p/short.deb"));
    }
}

void TestPkgFinishPage::buttonsDuringAndAfterTheRun()
{
    // The times fit together: the sample at 500 ms falls inside the install of 1000 ms, and the
    // query limit of 800 ms runs out before the install ends.
    qputenv("FAKE_APT_DELAY", "1"); // the transaction takes a second
    QWizard wizard;
    PkgFinishPage *page =
        addPage(wizard, {QStringLiteral("/p/one.deb"), QStringLiteral("/p/two.deb")});
    // Shorter than an install, yet far longer than a query takes on a loaded machine: it is
    // never applied to an install.
    page->installer()->setQueryTimeout(800);
    showChecked(wizard, page);
    QAbstractButton *finish = wizard.button(QWizard::FinishButton);
    QAbstractButton *cancel = wizard.button(QWizard::CancelButton);
    const QList<QProgressBar *> bars = page->findChildren<QProgressBar *>();
    // Before the run the button still has the wizard's own text, and "Выход" appears only once the
    // run has started.
    QCOMPARE(finish->text(), wizard.buttonText(QWizard::FinishButton));
    QVERIFY(finish->isEnabled());

    // Sampled while the first install is still running.
    bool sampled = false;
    // Set up before finish(), since that call does not return until the run has ended. A failed
    // check inside the lambda leaves only the lambda but still fails the test.
    QTimer::singleShot(500, [&] {
        sampled = true;
        QVERIFY(!finish->isEnabled());
        QCOMPARE(finish->text(), QStringLiteral("Выход"));
        QVERIFY(!cancel->isVisible());
        QCOMPARE(page->runState(), PkgFinishPage::RunState::Running);
        // Both rows show their bars together, as the two packages are in the same transaction.
        QVERIFY(bars.at(0)->isVisible() && bars.at(1)->isVisible());
    });
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    // Shows that timers fire inside finish(), so the window stays alive during an install. Without
    // this the checks in the lambda could be passed over silently.
    QVERIFY(sampled);

    QCOMPARE(page->runState(), PkgFinishPage::RunState::Ended);
    QVERIFY(finish->isEnabled());
    QCOMPARE(finish->text(), QStringLiteral("Выход"));
    QVERIFY(!cancel->isVisible());
    // The install took longer than the query limit and still ended well, so the limit was not
    // applied to it.
    QCOMPARE(bars.at(1)->text(), QStringLiteral("100%"));
    QVERIFY(page->finish(exitStatus));
    // One entry for two packages: they share a transaction, and the second finish() added none.
    QCOMPARE(installs(tools->log()).size(), 1); // a second press installs nothing more
}

void TestPkgFinishPage::verdicts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("debReport");
    QTest::addColumn<QByteArray>("rpmReport");
    QTest::addColumn<QString>("scenario");
    // Taken after the check and before the run. The remaining columns describe the state after it.
    QTest::addColumn<QStringList>("rows");   // "file: verdict", in the order shown
    QTest::addColumn<QStringList>("bars");   // after the run, in the order shown
    QTest::addColumn<QStringList>("errors"); // after the run, in the order shown
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("installs"); // the install commands, in order

    const QString notinstalled = QStringLiteral("notinstalled");
    const QString undecidedHead = QStringLiteral("проверка не выполнена: ");

    // One file for each relation to the installed version. The options are collected for the whole
    // transaction: c.deb with the same version brings --reinstall, d.deb with an older one brings
    // --allow-downgrades, and a.deb and b.deb simply go along. FAKE_INSTALLED is not set, so no
    // question comes up despite the "installed" records.
    QTest::newRow("versions")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.deb", "/p/d.deb", "/p/e.rpm"})
        << QByteArray("package\t0\ta\t2.1-3\tall\n"
                      "package\t1\tb\t2.1\tamd64\ninstalled\t1\t2.0\tnewer\n"
                      "package\t2\tc\t2.1\tall\ninstalled\t2\t2.1\tsame\n"
                      "package\t3\td\t2.0\tall\ninstalled\t3\t2.1\tolder\n")
        << QByteArray("package\t0\te\t1:3.0-1\tnoarch\n") << notinstalled
        << strings({"a.deb: будет установлен 2.1-3", "b.deb: обновление 2.0 → 2.1",
                    "c.deb: та же версия 2.1", "d.deb: откат 2.1 → 2.0",
                    "e.rpm: будет установлен 1:3.0-1"})
        << strings({"100%", "100%", "100%", "100%", "100%"}) << strings({"", "", "", "", ""}) << 0
        << strings({"apt-get: (--no-remove) (--allow-downgrades) (--reinstall) a.deb b.deb c.deb "
                    "d.deb",
                    "rpm: e.rpm"});
    // Each refusal has its own record, and the verdict's text returns as the row's error. In
    // "refused-need 3 2" file 3 needs file 2, which was itself refused for its architecture, so
    // d.deb fails with c.deb. Only f.deb is left for apt-get.
    QTest::newRow("refused rows never reach the tool")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.deb", "/p/d.deb", "/p/e.deb", "/p/f.deb"})
        << QByteArray("package\t0\ta\t1\tall\nmissing\t0\tlibfoo (>= 1.2) | libbar\n"
                      "package\t1\tb\t1\tall\nconflict\t1\tbar\n"
                      "package\t2\tc\t1\tarm64\narch\t2\tarm64\tamd64, i386\n"
                      "package\t3\td\t1\tall\nrefused-need\t3\t2\tc (>= 1)\n"
                      "package\t4\te\t1\tall\nbreaks\t4\told\te (<< 1)\n"
                      "package\t5\tf\t1\tall\n")
        << QByteArray() << notinstalled
        << strings({"a.deb: нет пакета libfoo (>= 1.2) | libbar", "b.deb: конфликтует с bar",
                    "c.deb: архитектура arm64 не подходит для amd64, i386",
                    "d.deb: нужен пакет c, который не может быть установлен",
                    "e.deb: нарушит зависимость пакета old: e (<< 1)", "f.deb: будет установлен 1"})
        << strings({"Не выполнено", "Не выполнено", "Не выполнено", "Не выполнено", "Не выполнено",
                    "100%"})
        << strings({"нет пакета libfoo (>= 1.2) | libbar", "конфликтует с bar",
                    "архитектура arm64 не подходит для amd64, i386",
                    "нужен пакет c, который не может быть установлен",
                    "нарушит зависимость пакета old: e (<< 1)", ""})
        << 1 << strings({"apt-get: (--no-remove) f.deb"});
    // "essential" turns a removal or a takeover into a refusal without a question, while
    // "optional" in removalsAskedOnceBeforeTheRun() leads to one. "same-package 5 0" ties file 5
    // to file 0 and is shown with that file's name and version, "a 1". With all rows refused,
    // apt-get is not started.
    QTest::newRow("what the transaction may not do")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.deb", "/p/d.deb", "/p/e.deb", "/p/f.deb"})
        << QByteArray("package\t0\ta\t1\tall\nremoves\t0\tdash\tessential\n"
                      "package\t1\tb\t1\tall\ntakes-over\t1\thostname\tessential\n"
                      "package\t2\tc\t1\tall\nfile-conflict\t2\tother\t/usr/bin/x\n"
                      "package\t3\td\t1\tall\nunconfigured\t3\thalf\n"
                      "package\t4\te\t1\tall\ncorrupt\t4\tdigest mismatch\n"
                      "package\t5\ta\t2\tall\nsame-package\t5\t0\n")
        << QByteArray() << notinstalled
        << strings({"a.deb: удалит пакет dash, необходимый системе",
                    "b.deb: заменит файлы пакета hostname, необходимого системе",
                    "c.deb: файл /usr/bin/x принадлежит пакету other",
                    "d.deb: нужный пакет half только распакован, не настроен",
                    "e.deb: файл пакета повреждён: digest mismatch",
                    "f.deb: выбрана и другая версия этого пакета: a 1"})
        << strings({"Не выполнено", "Не выполнено", "Не выполнено", "Не выполнено", "Не выполнено",
                    "Не выполнено"})
        << strings({"удалит пакет dash, необходимый системе",
                    "заменит файлы пакета hostname, необходимого системе",
                    "файл /usr/bin/x принадлежит пакету other",
                    "нужный пакет half только распакован, не настроен",
                    "файл пакета повреждён: digest mismatch",
                    "выбрана и другая версия этого пакета: a 1"})
        << 1 << QStringList();
    // A known code such as "not-deb" settles the matter although the record is called undecided,
    // so these rows fail before the tool sees them.
    QTest::newRow("no package at all never reaches the tool")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.rpm"})
        << QByteArray("undecided-code\t0\tnot-deb\npackage\t1\tb\t1\tall\n")
        << QByteArray("undecided-code\t0\tnot-rpm\n") << notinstalled
        << strings({"a.deb: это не пакет deb", "b.deb: будет установлен 1",
                    "c.rpm: это не пакет rpm"})
        << strings({"Не выполнено", "100%", "Не выполнено"})
        << strings({"это не пакет deb", "", "это не пакет rpm"}) << 1
        << strings({"apt-get: (--no-remove) b.deb"});
    // The counterpart of the row above: here the check itself failed, which says nothing against
    // the package, and the tool decides. "error-code" has no file number and applies to the whole
    // rpm set.
    QTest::newRow("a check that cannot decide lets the row go on")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.rpm"})
        << QByteArray("undecided\t0\tInvalid archive signature\npackage\t1\tb\t1\tall\n")
        << QByteArray("error-code\tno-database\n") << notinstalled
        << QStringList{QStringLiteral("a.deb: ") + undecidedHead +
                           QStringLiteral("Invalid archive signature"),
                       QStringLiteral("b.deb: будет установлен 1"),
                       QStringLiteral("c.rpm: ") + undecidedHead +
                           QStringLiteral("не открыта база данных пакетов rpm")}
        << strings({"100%", "100%", "100%"}) << strings({"", "", ""}) << 0
        << strings({"apt-get: (--no-remove) a.deb b.deb", "rpm: c.rpm"});
    // Unknown records, empty fields and file number 7 in a set of one file are all passed over.
    // That leaves a.deb without a record, so it is undecided and not refused.
    QTest::newRow("no report of the file")
        << strings({"/p/a.deb"}) << QByteArray("garbage\n\t\tx\npackage\t7\tz\t1\tall\n")
        << QByteArray() << notinstalled
        << QStringList{QStringLiteral("a.deb: ") + undecidedHead +
                       QStringLiteral("нет сведений о пакете")}
        << strings({"100%"}) << strings({""}) << 0 << strings({"apt-get: (--no-remove) a.deb"});
    // The verdict names the program that was not found, and the row goes on to the tool.
    QTest::newRow("no checker") << strings({"/p/a.deb"}) << QByteArray("NONE") << QByteArray()
                                << notinstalled
                                << QStringList{QStringLiteral("a.deb: ") + undecidedHead +
                                               QStringLiteral("нет программы gatesetup-debcheck")}
                                << strings({"100%"}) << strings({""}) << 0
                                << strings({"apt-get: (--no-remove) a.deb"});
    // The file's name alone decides here, so the empty reports play no part.
    QTest::newRow("neither deb nor rpm")
        << strings({"/p/a.DEB"}) << QByteArray() << QByteArray() << notinstalled
        << strings({"a.DEB: Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm"})
        << strings({"Не выполнено"})
        << strings({"Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm"}) << 1
        << QStringList();
}

void TestPkgFinishPage::verdicts()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, debReport);
    QFETCH(QByteArray, rpmReport);
    if (debReport != "NONE") useChecker(debReport, rpmReport);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, files);
    showChecked(wizard, page);

    // Rows in the order shown, top to bottom.
    auto rows = [page] {
        // Called again after the run, so that positions are read afresh then. Sorting by y
        // compares what the operator sees from top to bottom, independent of the order in which
        // the widgets were created.
        QList<QWidget *> widgets;
        for (QProgressBar *bar : page->findChildren<QProgressBar *>())
            widgets << bar->parentWidget();
        std::sort(widgets.begin(), widgets.end(),
                  [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
        return widgets;
    };
    QStringList shown;
    for (const QWidget *row : rows()) {
        const auto labels = row->findChildren<ElidedLabel *>();
        const auto verdict = row->findChild<QLabel *>(QStringLiteral("verdictLabel"));
        // In each row label 0 is the caption and label 1 the path. fullText() is used because the
        // visible path may be shortened, and only its file name goes into the comparison.
        shown << QFileInfo(labels.at(1)->fullText()).fileName() + QStringLiteral(": ") +
                     verdict->text();
    }
    QTEST(shown, "rows");

    // Guards against a hang should a box appear. None of these rows expects one, which the count
    // after the run confirms.
    ModalCatcher catcher;
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCoreApplication::processEvents();
    QStringList bars;
    QStringList errors;
    for (const QWidget *row : rows()) {
        bars << row->findChild<QProgressBar *>()->text();
        const QTextEdit *view = row->findChild<QTextEdit *>();
        // A view's text is taken only if it is shown, so a row that succeeded gives an empty
        // string.
        errors << (view->isVisibleTo(page) ? FakeTools::normalized(view->toPlainText())
                                           : QString());
    }
    QTEST(bars, "bars");
    QTEST(errors, "errors");
    QTEST(exitStatus, "exitStatus");
    QCOMPARE(catcher.count(), 0);
    QTEST(installs(tools->log()), "installs");
}

void TestPkgFinishPage::windowAnswersDuringTheCheck()
{
    // The checker takes a second: meanwhile timers fire, the rows are busy and "Установить"
    // waits.
    useChecker("package\t0\ta\t1\tall\n");
    qputenv("FAKE_CHECK_DELAY", "1");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/a.deb")});
    // Both are filled in by the timer while showChecked() waits: `ticks` proves that the event
    // loop kept running, and `busy` turns false for good if a single sample finds the page not
    // busy.
    int ticks = 0;
    bool busy = true;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        // Ticks after the check are ignored, since the bar is then hidden and the button enabled.
        if (page->checked()) return;
        ++ticks;
        busy = busy && !wizard.button(QWizard::FinishButton)->isEnabled() &&
               page->findChild<QProgressBar *>()->isVisible() &&
               page->findChild<QProgressBar *>()->maximum() == 0;
    });
    // Started before showChecked(), which returns only after the period to be observed.
    timer.start(20);
    showChecked(wizard, page);
    // A tick each 20 ms in a check of one second allows about 50. Asking for 10 leaves room for a
    // loaded machine, while a blocked window would give close to none.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(busy);
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    // The checker saw the private copy, not the operator's file.
    QCOMPARE(tools->log().first(), QStringLiteral("gatesetup-debcheck [/p/a.deb]"));
}

void TestPkgFinishPage::checkerThatHangsDoesNotBlock()
{
    useChecker("package\t0\ta\t1\tall\n");
    // The checker would need 10 seconds, the page gives it 0.3, and the test accepts up to 5. That
    // is enough slack for a slow machine and still well below the checker's own time.
    qputenv("FAKE_CHECK_DELAY", "10");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/a.deb")});
    // Set before the page is shown, so that the limit is in place when the check starts.
    page->check()->setTimeout(300);
    QElapsedTimer clock;
    clock.start();
    showChecked(wizard, page);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The limit of 300 ms appears in the verdict as "0.3 с".
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("verdictLabel"))->text(),
             QStringLiteral("проверка не выполнена: программа gatesetup-debcheck не ответила за "
                            "0.3 с"));
    int exitStatus = 0;
    // A checker that did not answer leaves the row undecided, so the package is installed and the
    // exit status is 0.
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    QCOMPARE(installs(tools->log()), strings({"apt-get: (--no-remove) a.deb"}));
}

void TestPkgFinishPage::replaceQuestionNamesTheNewVersion_data()
{
    QTest::addColumn<QByteArray>("report");
    // The additional text of the box, which compares the new version with the installed one. It is
    // empty when the check knows neither.
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("defaultButton");

    // The only case where Enter keeps what is installed, because a downgrade should be chosen on
    // purpose.
    QTest::newRow("older: Нет by default")
        << QByteArray("package\t0\tdemo\t2.0\tall\ninstalled\t0\t2.1\tolder\n")
        << QStringLiteral("Будет установлена версия 2.0 — старее установленной 2.1.")
        << int(QMessageBox::No);
    // For a newer or an equal version replacing is the expected wish, so the default is "Да".
    QTest::newRow("newer") << QByteArray("package\t0\tdemo\t2.2\tall\ninstalled\t0\t2.1\tnewer\n")
                           << QStringLiteral(
                                  "Будет установлена версия 2.2 — новее установленной 2.1.")
                           << int(QMessageBox::Yes);
    QTest::newRow("same") << QByteArray("package\t0\tdemo\t2.1\tall\ninstalled\t0\t2.1\tsame\n")
                          << QStringLiteral(
                                 "Будет установлена версия 2.1 — та же, что и установленная.")
                          << int(QMessageBox::Yes);
    // Never shown as markup.
    QTest::newRow("version that looks like markup")
        << QByteArray("package\t0\tdemo\t<b>2</b>\tall\ninstalled\t0\t1&amp;\tnewer\n")
        << QStringLiteral("Будет установлена версия <b>2</b> — новее установленной 1&amp;.")
        << int(QMessageBox::Yes);
    // Named by its tool when the check could not read it: asked about all the same.
    QTest::newRow("undecided: no note")
        << QByteArray("undecided\t0\tbroken\n") << QString() << int(QMessageBox::Yes);
}

void TestPkgFinishPage::replaceQuestionNamesTheNewVersion()
{
    QFETCH(QByteArray, report);
    // This makes the tool report demo as installed, and with it the question is asked even in the
    // row whose report is undecided.
    qputenv("FAKE_INSTALLED", "demo");
    useChecker(report);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    showChecked(wizard, page);

    // With "Нет" the run ends without an install, and the row's bar says that the package was
    // kept.
    ModalCatcher catcher(QMessageBox::No);
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(catcher.count(), 1);
    const ModalCatcher::Box box = catcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral("demo"));
    // The question takes 1.0 from the package tool, while the note below it takes its versions
    // from the checker's report, for example 2.1. The two sources are independent, hence the
    // different numbers.
    QCOMPARE(box.text, QStringLiteral("Уже установлен пакет <b>demo Version: 1.0</b>, заменить?"));
    // The versions in the note come from the report and must stay plain text, apart from the
    // question above, which uses markup of its own.
    QTEST(catcher.boxes().first().informativeText, "note");
    QTEST(int(box.defaultButton), "defaultButton");
    QCOMPARE(page->findChild<QProgressBar *>()->text(), QStringLiteral("Уже установлен"));
}

void TestPkgFinishPage::whatWasCheckedIsInstalled()
{
    // The file is swapped after the page was entered and checked: what the tool gets is the
    // copy taken then, under the file's own name.
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    const QString original = tools->packageFile(QStringLiteral("/p/demo.deb"));
    // Written before showChecked(), since the page takes its copy when it is entered. Until then
    // the file may still change.
    QVERIFY(pagetest::writeFile(original, "checked"));
    showChecked(wizard, page);
    // Removed and written anew, so the path now leads to a different file with other contents.
    QVERIFY(QFile::remove(original));
    QVERIFY(pagetest::writeFile(original, "swapped"));

    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    QCOMPARE(installs(tools->log()), strings({"apt-get: (--no-remove) demo.deb"}));
    // The fake apt-get keeps the contents of the file it was given under the package's name.
    // "swapped" here would mean that the operator's path was read again at install time.
    QCOMPARE(pagetest::readFile(tools->file(QStringLiteral("tools.log.content.demo"))),
             QByteArray("checked"));
    // The copies are root's alone, and never in the temporary folder.
    const QFileInfoList copies = QDir(tools->file(QStringLiteral("copies")))
                                     .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One folder for the run, still there after it, so its permissions can be examined.
    QCOMPARE(copies.size(), 1);
    // Masks out the owner's bits and expects nothing to remain: neither the group nor others may
    // list or enter the folder.
    QCOMPARE(copies.first().permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(QDir(tools->file(QStringLiteral("tmp"))).isEmpty());
    // The row keeps showing the operator's file.
    QVERIFY(page->findChildren<ElidedLabel *>().at(1)->fullText() == original);
}

// Starts a QApplication, which the widgets need, and runs the slots. The class with Q_OBJECT is
// defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestPkgFinishPage)
#include "tst_pkgfinishpage.moc"
