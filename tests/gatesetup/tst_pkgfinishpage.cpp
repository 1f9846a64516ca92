/*
 * Runs PkgFinishPage in a real QWizard while fake dpkg and rpm tools take the place of the
 * system's, and checks its rows, questions, exit status and commands. A test picks a scenario for
 * the fakes, prepares the handover folder, and then builds and shows the page. The first finish()
 * call does the whole run and returns false with the status in its argument; the next one returns
 * true. Results are read from the page's child widgets and from the log the fakes keep.
 */
#include "chandoverdir.h"
#include "cpackageinstaller.h"
#include "cpackagelist.h"
#include "faketools.h"
#include "modalcatcher.h"
#include "pkgfinishpage.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QWizard>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace
{

// Decodes the literals as UTF-8, so the tables below can hold Cyrillic text as plain strings.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// What the fakes log for the three commands of one package.
QStringList debCommands(const char *file, const char *name, bool install = true)
{
    // The order is the order of the run: read the package name from the file, ask whether that
    // name is installed, then install. With install false the third line is left out, as when the
    // operator keeps the installed package. Each argument has its own brackets, so a path with
    // blanks still shows as one argument.
    QStringList log = {QStringLiteral("dpkg [-f] [%1] [Package]").arg(QString::fromUtf8(file)),
                       QStringLiteral("dpkg [-s] [%1]").arg(QString::fromUtf8(name))};
    if (install)
        log << QStringLiteral("dpkg [-i] [--force-overwrite] [%1]").arg(QString::fromUtf8(file));
    return log;
}

// The rpm counterpart: -qip reads the package file, -qi asks about the installed package, and only
// the -i line depends on install.
QStringList rpmCommands(const char *file, const char *name, bool install = true)
{
    QStringList log = {QStringLiteral("rpm [-qip] [%1]").arg(QString::fromUtf8(file)),
                       QStringLiteral("rpm [-qi] [%1]").arg(QString::fromUtf8(name))};
    if (install) log << QStringLiteral("rpm [-i] [--force] [%1]").arg(QString::fromUtf8(file));
    return log;
}

} // namespace

class TestPkgFinishPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheList();
    void noRows_data();
    void noRows();
    void run_data();
    void run();
    void buttonsDuringAndAfterTheRun();

private:
    void writeList(const QStringList &files);

    // Made anew by init() and destroyed by cleanup(), which QtTest calls around each data row as
    // well, so no scenario or log carries over to the next row.
    std::unique_ptr<FakeTools> tools;
};

void TestPkgFinishPage::initTestCase()
{
    // Qt's local 8-bit conversions follow this codec, so the Cyrillic texts do not depend on the
    // locale the test is started in.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The run sets a front end for dpkg only where the environment has none.
    qunsetenv("DEBIAN_FRONTEND");
}

void TestPkgFinishPage::init()
{
    tools = std::make_unique<FakeTools>();
    QVERIFY(tools->isValid());
}

void TestPkgFinishPage::cleanup()
{
    // QtTest calls cleanup() after a failed row too, so a variable that run() has set cannot reach
    // the next row.
    qunsetenv("FAKE_STATUS");
    qunsetenv("DEBIAN_FRONTEND");
    tools.reset();
}

// Keeps the order of the files, which is the order of the rows and of the run. A failed check in
// here marks the test as failed but returns only from this helper, not from its caller.
void TestPkgFinishPage::writeList(const QStringList &files)
{
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({file, QStringLiteral("Пакет ") + file});
    QString error;
    QVERIFY2(CPackageList::writeList(entries, &error), qPrintable(error));
}

void TestPkgFinishPage::rowsFollowTheList()
{
    // The second entry has no description, so two packages give three labels. Its path is shown as
    // written, without the "./" that the commands put before a leading dash.
    QVERIFY(
        CPackageList::writeList({{QStringLiteral("/p/a.deb"), QStringLiteral("Сервер <b>1</b>")},
                                 {QStringLiteral("-b.rpm"), QString()}}));
    QWizard wizard;
    auto *page = new PkgFinishPage;
    // setPage() makes the wizard the owner of the page, hence the plain new. As the only page it
    // is also the start page, so show() opens it at once.
    wizard.setPage(6, page);
    wizard.show();

    QStringList texts;
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text().isEmpty() || label->parentWidget() == page)
            continue; // the page's own title and watermark labels
        // Turning the bold font into a suffix lets a single comparison check text, weight and
        // order together.
        texts << label->text() + (label->font().bold() ? QStringLiteral(" (bold)") : QString());
    }
    QCOMPARE(texts, strings({"Сервер <b>1</b>", "/p/a.deb (bold)", "-b.rpm (bold)"}));
    QCOMPARE(page->findChildren<QProgressBar *>().size(), 2);
    // isVisibleTo() asks whether the bar would show if the page did, so the result does not depend
    // on the window being on screen.
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QVERIFY(!bar->isVisibleTo(page));
    for (const QTextEdit *view : page->findChildren<QTextEdit *>())
        QVERIFY(!view->isVisibleTo(page));
}

void TestPkgFinishPage::noRows_data()
{
    QTest::addColumn<bool>("listWritten");
    QTest::addColumn<int>("folderMode");

    QTest::newRow("no list file") << false << 0755;
    QTest::newRow("folder writable by others") << true << 0777;
}

void TestPkgFinishPage::noRows()
{
    QFETCH(bool, listWritten);
    QFETCH(int, folderMode);
    tools->use(QStringLiteral("notinstalled"));
    QVERIFY(QDir().mkpath(CHandoverDir::path()));
    if (listWritten) writeList({QStringLiteral("/p/demo.deb")});
    // The mode is set after the list is written, so it is the page that meets the folder in this
    // mode, not the writer.
    QVERIFY(::chmod(QFile::encodeName(CHandoverDir::path()).constData(), mode_t(folderMode)) == 0);

    QWizard wizard;
    auto *page = new PkgFinishPage;
    wizard.setPage(6, page);
    wizard.show();
    QVERIFY(page->findChildren<QProgressBar *>().isEmpty());

    int exitStatus = 0;
    // Even with nothing to install the page takes two presses: the first only ends the run and
    // renames the button, the second lets the wizard close with status 0.
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(wizard.button(QWizard::FinishButton)->text(), QStringLiteral("Выход"));
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    QVERIFY(page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    // The scenario has working fakes that log what they are asked, so an empty log means that no
    // tool was started.
    QCOMPARE(tools->log(), QStringList());
}

void TestPkgFinishPage::run_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("environment"); // NAME=value, or empty
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("questions"); // "title: text" of each box
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<QStringList>("errors"); // empty: the error view stays hidden
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("log");

    const QString notinstalled = QStringLiteral("notinstalled");
    const QString installed = QStringLiteral("installed");
    // The button ModalCatcher answers with. Rows that expect no question pass it as well; a box
    // that came up there would show in the questions column.
    const int no = QMessageBox::No;
    const int yes = QMessageBox::Yes;
    const QStringList none;
    const QStringList done = strings({"100%"});
    // One empty string, not an empty list: run() adds an entry for every error view, hidden ones
    // included. Rows with two packages therefore add up two such lists.
    const QStringList noError = strings({""});
    const QStringList kept = strings({"Уже установлен"});
    const QStringList failed = strings({"Не выполнено"});
    // The title and the text of the box, joined by ": " in run(). Here the title is demo, the
    // package name.
    const QStringList debQuestion =
        strings({"demo: Уже установлен пакет <b>demo Version: 1.0</b>, заменить?"});

    QTest::newRow("deb not installed")
        << notinstalled << QByteArray() << strings({"/p/demo.deb"}) << no << none << done << noError
        << 0 << debCommands("/p/demo.deb", "demo");
    QTest::newRow("rpm not installed")
        << notinstalled << QByteArray() << strings({"/p/tool.rpm"}) << no << none << done << noError
        << 0 << rpmCommands("/p/tool.rpm", "tool");
    QTest::newRow("installed deb kept")
        << installed << QByteArray() << strings({"/p/demo.deb"}) << no << debQuestion << kept
        << noError << 0 << debCommands("/p/demo.deb", "demo", false);
    QTest::newRow("installed deb replaced")
        << installed << QByteArray() << strings({"/p/demo.deb"}) << yes << debQuestion << done
        << noError << 0 << debCommands("/p/demo.deb", "demo");
    QTest::newRow("installed rpm kept")
        << installed << QByteArray() << strings({"/p/tool.rpm"}) << no
        << strings({"tool: Уже установлен пакет <b>tool Version : 2.5</b>, заменить?"}) << kept
        << noError << 0 << rpmCommands("/p/tool.rpm", "tool", false);
    // A dpkg status has three words, and the last one decides: "hold ok installed" brings up the
    // question, while "deinstall ok config-files" in the next row is installed over without one.
    QTest::newRow("held package is installed")
        << installed << QByteArray("FAKE_STATUS=hold ok installed") << strings({"/p/demo.deb"})
        << no << debQuestion << kept << noError << 0 << debCommands("/p/demo.deb", "demo", false);
    QTest::newRow("configuration files only is not installed")
        << installed << QByteArray("FAKE_STATUS=deinstall ok config-files")
        << strings({"/p/demo.deb"}) << no << none << done << noError << 0
        << debCommands("/p/demo.deb", "demo");
    // A failure does not stop the run, and a later success does not clear its status: 1, then 2,
    // then a success gives 2.
    QTest::newRow("failures, the last status wins")
        << QStringLiteral("failing") << QByteArray()
        << strings({"/p/exit1.deb", "/p/exit2.rpm", "/p/exit0.deb"}) << no << none
        << strings({"Не выполнено", "Не выполнено", "100%"})
        << strings({"dpkg: error processing archive /p/exit1.deb (--install):\n",
                    "error: /p/exit2.rpm: not an rpm package\n", ""})
        << 2
        << debCommands("/p/exit1.deb", "exit1") + rpmCommands("/p/exit2.rpm", "exit2") +
               debCommands("/p/exit0.deb", "exit0");
    // Without standard error the view shows the standard output, and failing that a line with the
    // exit code. The status 4 is that of rpm, the last to fail.
    QTest::newRow("failure without standard error")
        << QStringLiteral("quiet") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"}) << no
        << none << failed + failed
        << strings({"only on standard output\n", "rpm: завершено с кодом 4"}) << 4
        << debCommands("/p/demo.deb", "demo") + rpmCommands("/p/demo.rpm", "demo");
    // 127 is what a shell returns for a command it cannot find. Nothing was started, so the log is
    // empty.
    QTest::newRow("tools missing")
        << QStringLiteral("missing") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"})
        << no << none << failed + failed
        << strings({"dpkg: команда не найдена", "rpm: команда не найдена"}) << 127 << none;
    // The status is a plain 128, without the signal number that a shell would add.
    QTest::newRow("install killed by a signal")
        << QStringLiteral("signal") << QByteArray() << strings({"/p/demo.deb"}) << no << none
        << failed << strings({"dpkg: аварийное завершение"}) << 128
        << debCommands("/p/demo.deb", "demo");
    // The ending is compared with case, so .DEB is refused just like a name without an ending, and
    // no tool is asked.
    QTest::newRow("neither deb nor rpm")
        << notinstalled << QByteArray() << strings({"/p/demo.DEB", "/p/notes"}) << no << none
        << failed + failed
        << strings({"Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm",
                    "Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm"})
        << 1 << none;
    // The "./" put before a leading dash makes the tool read a file name: "-demo.deb" becomes
    // "./-demo.deb". Without it the path would be taken for options.
    QTest::newRow("path that looks like an option")
        << notinstalled << QByteArray() << strings({"-demo.deb", "--x.rpm"}) << no << none
        << done + done << noError + noError << 0
        << debCommands("./-demo.deb", "-demo") + rpmCommands("./--x.rpm", "--x");
    // The path arrives as one unchanged argument, with its quotes and $(pkg) intact, which shows
    // that no shell expands it on the way.
    QTest::newRow("blanks and quotes in the path")
        << notinstalled << QByteArray() << strings({"/p/my \"odd\" $(pkg).deb"}) << no << none
        << done << noError << 0 << debCommands("/p/my \"odd\" $(pkg).deb", "my \"odd\" $(pkg)");
    // Only the query has a time limit. One that is cut counts as "not installed", so the install
    // follows without a question and is waited for to its end.
    QTest::newRow("hung query cut, slow install waited for")
        << QStringLiteral("slow") << QByteArray() << strings({"/p/demo.deb"}) << no << none << done
        << noError << 0 << debCommands("/p/demo.deb", "demo");
    // The extra log line is the variable as the fake saw it: noninteractive when the environment
    // has none, the given value in the next row.
    QTest::newRow("install meets end of input, quiet front end")
        << QStringLiteral("stdin") << QByteArray() << strings({"/p/demo.deb"}) << no << none << done
        << noError << 0
        << debCommands("/p/demo.deb", "demo") + strings({"DEBIAN_FRONTEND=noninteractive"});
    QTest::newRow("front end of the environment kept")
        << QStringLiteral("stdin") << QByteArray("DEBIAN_FRONTEND=readline")
        << strings({"/p/demo.deb"}) << no << none << done << noError << 0
        << debCommands("/p/demo.deb", "demo") + strings({"DEBIAN_FRONTEND=readline"});
}

void TestPkgFinishPage::run()
{
    QFETCH(QString, scenario);
    QFETCH(QByteArray, environment);
    QFETCH(QStringList, files);
    QFETCH(int, answer);

    tools->use(scenario);
    if (!environment.isEmpty()) {
        // Splits at the first "=", so "FAKE_STATUS=hold ok installed" keeps its blanks in the
        // value. The tools inherit the variable, so it must be set before the run.
        const int eq = environment.indexOf('=');
        qputenv(environment.left(eq).constData(), environment.mid(eq + 1));
    }
    writeList(files);
    QWizard wizard;
    auto *page = new PkgFinishPage;
    page->installer()->setQueryTimeout(300); // the "slow" tools hang in their installed query
    wizard.setPage(6, page);
    wizard.show();

    // Must exist before finish() is called, because a question box blocks inside that call until
    // something answers it.
    ModalCatcher catcher{QMessageBox::StandardButton(answer)};
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));

    QStringList questions;
    for (const ModalCatcher::Box &box : catcher.boxes())
        questions << box.title + QStringLiteral(": ") + box.text;
    QStringList bars;
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        bars << bar->text();
    QStringList errors;
    QCoreApplication::processEvents(); // lets the rows lay out their error views
    for (const QTextEdit *view : page->findChildren<QTextEdit *>()) {
        errors << (view->isVisibleTo(page) ? view->toPlainText() : QString());
        // A shown error view gets room in its row instead of being squeezed.
        if (view->isVisibleTo(page))
            QVERIFY2(view->height() >= view->minimumSizeHint().height(),
                     qPrintable(QString::number(view->height())));
    }

    // QTEST compares with the named column of the current row, which is why these five columns are
    // not fetched above.
    QTEST(questions, "questions");
    QTEST(bars, "bars");
    QTEST(errors, "errors");
    QTEST(exitStatus, "exitStatus");
    QTEST(tools->log(), "log");
}

void TestPkgFinishPage::buttonsDuringAndAfterTheRun()
{
    tools->use(QStringLiteral("slow")); // each install takes a second
    writeList({QStringLiteral("/p/one.deb"), QStringLiteral("/p/two.deb")});
    QWizard wizard;
    auto *page = new PkgFinishPage;
    page->installer()->setQueryTimeout(100);
    wizard.setPage(6, page);
    wizard.show();
    QAbstractButton *finish = wizard.button(QWizard::FinishButton);
    QAbstractButton *cancel = wizard.button(QWizard::CancelButton);
    const QList<QProgressBar *> bars = page->findChildren<QProgressBar *>();
    QCOMPARE(finish->text(), wizard.buttonText(QWizard::FinishButton));
    QVERIFY(finish->isEnabled());

    // Sampled while the first install is still running.
    bool sampled = false;
    // Fires only because finish() keeps handling events while it waits. The first query is cut at
    // 100 ms and the install then takes a second, so 500 ms falls inside it. The captured locals
    // stay alive, as finish() returns only after the whole run.
    QTimer::singleShot(500, [&] {
        sampled = true;
        QVERIFY(!finish->isEnabled());
        QCOMPARE(finish->text(), QStringLiteral("Выход"));
        QVERIFY(!cancel->isVisible());
        QCOMPARE(page->runState(), PkgFinishPage::RunState::Running);
        QVERIFY(bars.at(0)->isVisible());
        QCOMPARE(bars.at(0)->maximum(), 0); // busy
        QVERIFY(!bars.at(1)->isVisible());
    });
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    // A check that fails in the lambda leaves only the lambda, and a timer that never fired would
    // check nothing at all; this line catches the second case.
    QVERIFY(sampled);

    QCOMPARE(page->runState(), PkgFinishPage::RunState::Ended);
    QVERIFY(finish->isEnabled());
    QCOMPARE(finish->text(), QStringLiteral("Выход"));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(bars.at(1)->text(), QStringLiteral("100%"));
    QVERIFY(page->finish(exitStatus));
    // Two packages with three commands each: read the name, ask whether it is installed, install.
    QCOMPARE(tools->log().size(), 6); // a second press installs nothing more
}

QTEST_MAIN(TestPkgFinishPage)
#include "tst_pkgfinishpage.moc"
