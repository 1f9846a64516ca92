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
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the fakes log for the three commands of one package.
QStringList debCommands(const char *file, const char *name, bool install = true)
{
    QStringList log = {QStringLiteral("dpkg [-f] [%1] [Package]").arg(QString::fromUtf8(file)),
                       QStringLiteral("dpkg [-s] [%1]").arg(QString::fromUtf8(name))};
    if (install)
        log << QStringLiteral("dpkg [-i] [--force-overwrite] [%1]").arg(QString::fromUtf8(file));
    return log;
}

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

    void rowsFollowThePackages();
    void noRows();
    void run_data();
    void run();
    void liveOutputInTheRunningRow();
    void longPathsAreElided();
    void buttonsDuringAndAfterTheRun();
    void verdicts_data();
    void verdicts();
    void windowAnswersDuringTheCheck();
    void checkerThatHangsDoesNotBlock();
    void replaceQuestionNamesTheNewVersion_data();
    void replaceQuestionNamesTheNewVersion();
    void whatWasCheckedIsInstalled();
    void skippedInstallIsNoSuccess_data();
    void skippedInstallIsNoSuccess();
    void floodOfOutputKeepsItsEnd();

private:
    PkgFinishPage *addPage(QWizard &wizard, const QStringList &files);
    void useChecker(const QByteArray &debReport, const QByteArray &rpmReport = QByteArray());

    std::unique_ptr<FakeTools> tools;
    QString checkerFolder;
    // The checkers are run only from folders closed to other users.
    TrustedScratch trusted;
};

void TestPkgFinishPage::initTestCase()
{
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
    qunsetenv("FAKE_STATUS");
    qunsetenv("FAKE_GO");
    qunsetenv("FAKE_REPORT");
    qunsetenv("FAKE_CHECK_DELAY");
    qunsetenv("DEBIAN_FRONTEND");
    checkerFolder.clear();
    tools.reset();
}

// The installation page as page 6 of `wizard`, to install `files` (captioned "Пакет FILE"; a
// file "/p/NAME" is made in the scratch folder). Without useChecker() there is no checker: every
// row goes on undecided.
PkgFinishPage *TestPkgFinishPage::addPage(QWizard &wizard, const QStringList &files)
{
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({tools->packageFile(file), QStringLiteral("Пакет ") + file});
    return pkgtest::addInstallationPage(
        wizard, entries,
        checkerFolder.isEmpty() ? tools->file(QStringLiteral("none")) : checkerFolder);
}

// The fake checkers, printing these reports of the .deb and the .rpm files.
void TestPkgFinishPage::useChecker(const QByteArray &debReport, const QByteArray &rpmReport)
{
    const QString report = tools->file(QStringLiteral("report"));
    QVERIFY(pagetest::writeFile(report + QStringLiteral(".deb"), debReport));
    QVERIFY(pagetest::writeFile(report + QStringLiteral(".rpm"), rpmReport));
    qputenv("FAKE_REPORT", QFile::encodeName(report));
    checkerFolder = trusted.checkers(QStringLiteral(TESTS_DIR "/package/fakes/checker"));
}

using pkgtest::showChecked;

void TestPkgFinishPage::rowsFollowThePackages()
{
    QWizard wizard;
    PkgFinishPage *page = pkgtest::addInstallationPage(
        wizard,
        {{QStringLiteral("/p/a.deb"), QStringLiteral("Сервер <b>1</b> R&D")},
         {QStringLiteral("/q/-b.rpm"), QString()}},
        tools->file(QStringLiteral("none")));
    wizard.show();

    // Before the check has said anything: each row busy, "Установить" refused.
    auto texts = [page] {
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
    QCOMPARE(page->findChildren<QProgressBar *>().size(), 2);
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QVERIFY(bar->isVisibleTo(page) && bar->maximum() == 0);
    QVERIFY(!page->isComplete());
    QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());

    QTRY_VERIFY(page->checked());
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    const QString unread = QStringLiteral("файл не прочитан: No such file or directory");
    QCOMPARE(texts(),
             QStringList({QStringLiteral("Сервер <b>1</b> R&D"), QStringLiteral("/p/a.deb (bold)"),
                          unread, QStringLiteral("-b.rpm"), QStringLiteral("/q/-b.rpm (bold)"),
                          unread}));
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        QVERIFY(!bar->isVisibleTo(page));
    for (const QTextEdit *view : page->findChildren<QTextEdit *>())
        QVERIFY(!view->isVisibleTo(page));
}

void TestPkgFinishPage::noRows()
{
    tools->use(QStringLiteral("notinstalled"));
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {});
    showChecked(wizard, page);
    QVERIFY(page->findChildren<QProgressBar *>().isEmpty());

    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(wizard.button(QWizard::FinishButton)->text(), QStringLiteral("Выход"));
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    QVERIFY(page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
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
    const int no = QMessageBox::No;
    const int yes = QMessageBox::Yes;
    const QStringList none;
    const QStringList done = strings({"100%"});
    const QStringList noError = strings({""});
    const QStringList kept = strings({"Уже установлен"});
    const QStringList failed = strings({"Не выполнено"});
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
    QTest::newRow("held package is installed")
        << installed << QByteArray("FAKE_STATUS=hold ok installed") << strings({"/p/demo.deb"})
        << no << debQuestion << kept << noError << 0 << debCommands("/p/demo.deb", "demo", false);
    QTest::newRow("configuration files only is not installed")
        << installed << QByteArray("FAKE_STATUS=deinstall ok config-files")
        << strings({"/p/demo.deb"}) << no << none << done << noError << 0
        << debCommands("/p/demo.deb", "demo");
    QTest::newRow("failures, the last status wins")
        << QStringLiteral("failing") << QByteArray()
        << strings({"/p/exit1.deb", "/p/exit2.rpm", "/p/exit0.deb"}) << no << none
        << strings({"Не выполнено", "Не выполнено", "100%"})
        << strings({"dpkg: error processing archive /p/exit1.deb (--install):\n",
                    "error: /p/exit2.rpm: not an rpm package\n", ""})
        << 2
        << debCommands("/p/exit1.deb", "exit1") + rpmCommands("/p/exit2.rpm", "exit2") +
               debCommands("/p/exit0.deb", "exit0");
    QTest::newRow("failure without standard error")
        << QStringLiteral("quiet") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"}) << no
        << none << failed + failed
        << strings({"only on standard output\n", "rpm: завершено с кодом 4"}) << 4
        << debCommands("/p/demo.deb", "demo") + rpmCommands("/p/demo.rpm", "demo");
    QTest::newRow("tools missing")
        << QStringLiteral("missing") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"})
        << no << none << failed + failed
        << strings({"dpkg: команда не найдена", "rpm: команда не найдена"}) << 127 << none;
    QTest::newRow("install killed by a signal")
        << QStringLiteral("signal") << QByteArray() << strings({"/p/demo.deb"}) << no << none
        << failed << strings({"dpkg: аварийное завершение"}) << 128
        << debCommands("/p/demo.deb", "demo");
    QTest::newRow("neither deb nor rpm")
        << notinstalled << QByteArray() << strings({"/p/demo.DEB", "/p/notes"}) << no << none
        << failed + failed
        << strings({"Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm",
                    "Неизвестный тип пакета: имя файла должно оканчиваться на deb или rpm"})
        << 1 << none;
    // The tools get the private copy, by its full path; the fakes name a package after its file:
    // "-demo" would reach the installed query as an option, so it is not asked.
    QTest::newRow("path and name that look like options")
        << notinstalled << QByteArray() << strings({"/p/-demo.deb", "/p/--x.rpm"}) << no << none
        << done + done << noError + noError << 0
        << strings({"dpkg [-f] [/p/-demo.deb] [Package]",
                    "dpkg [-i] [--force-overwrite] [/p/-demo.deb]", "rpm [-qip] [/p/--x.rpm]",
                    "rpm [-i] [--force] [/p/--x.rpm]"});
    QTest::newRow("failed or empty name query: no installed query")
        << QStringLiteral("noname") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"}) << no
        << none << done + done << noError + noError << 0
        << strings({"dpkg [-f] [/p/demo.deb] [Package]",
                    "dpkg [-i] [--force-overwrite] [/p/demo.deb]", "rpm [-qip] [/p/demo.rpm]",
                    "rpm [-i] [--force] [/p/demo.rpm]"});
    QTest::newRow("tools that may not be run")
        << QStringLiteral("noexec") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"}) << no
        << none << failed + failed
        << QStringList{QStringLiteral("dpkg: не удалось запустить: ") + systemText(EACCES),
                       QStringLiteral("rpm: не удалось запустить: ") + systemText(EACCES)}
        << 126 << none;
    // A file that cannot be read is refused as the tool would refuse it, and never handed on.
    QTest::newRow("path too long to be read")
        << notinstalled << QByteArray()
        << QStringList{QStringLiteral("/r/") + QString(200 * 1024, QLatin1Char('x')) +
                       QStringLiteral(".deb")}
        << no << none << failed
        << QStringList{QStringLiteral("файл не прочитан: ") + systemText(ENAMETOOLONG)} << 1
        << none;
    QTest::newRow("missing file")
        << notinstalled << QByteArray() << strings({"/r/gone.deb", "/p/demo.rpm"}) << no << none
        << failed + done
        << QStringList{QStringLiteral("файл не прочитан: ") + systemText(ENOENT), QString()} << 1
        << rpmCommands("/p/demo.rpm", "demo");
    QTest::newRow("blanks and quotes in the path")
        << notinstalled << QByteArray() << strings({"/p/my \"odd\" $(pkg).deb"}) << no << none
        << done << noError << 0 << debCommands("/p/my \"odd\" $(pkg).deb", "my \"odd\" $(pkg)");
    QTest::newRow("slow install waited for")
        << QStringLiteral("slow") << QByteArray() << strings({"/p/demo.deb"}) << no << none << done
        << noError << 0 << debCommands("/p/demo.deb", "demo");
    QTest::newRow("hung queries fail their rows")
        << QStringLiteral("hung") << QByteArray() << strings({"/p/demo.deb", "/p/demo.rpm"}) << no
        << none << failed + failed
        << strings({"Команда \"dpkg -s demo\" не завершилась за 0.3 с и прервана",
                    "Команда \"rpm -qip /p/demo.rpm\" не завершилась за 0.3 с и прервана"})
        << 124 << debCommands("/p/demo.deb", "demo", false) + strings({"rpm [-qip] [/p/demo.rpm]"});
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
        const int eq = environment.indexOf('=');
        qputenv(environment.left(eq).constData(), environment.mid(eq + 1));
    }
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, files);
    page->installer()->setQueryTimeout(300); // the "hung" tools hang in their queries
    showChecked(wizard, page);

    ModalCatcher catcher{QMessageBox::StandardButton(answer)};
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));

    const QStringList questions = catcher.shown();
    QStringList bars;
    for (const QProgressBar *bar : page->findChildren<QProgressBar *>())
        bars << bar->text();
    QStringList errors;
    QCoreApplication::processEvents(); // lets the rows lay out their error views
    for (const QTextEdit *view : page->findChildren<QTextEdit *>()) {
        errors << (view->isVisibleTo(page) ? FakeTools::normalized(view->toPlainText())
                                           : QString());
        // A shown error view gets room in its row instead of being squeezed.
        if (view->isVisibleTo(page))
            QVERIFY2(view->height() >= view->minimumSizeHint().height(),
                     qPrintable(QString::number(view->height())));
    }

    QTEST(questions, "questions");
    QTEST(bars, "bars");
    QTEST(errors, "errors");
    QTEST(exitStatus, "exitStatus");
    QTEST(tools->log(), "log");
}

void TestPkgFinishPage::liveOutputInTheRunningRow()
{
    // The fake install writes a line to standard error and waits for "go.1", then writes three
    // lines to standard output, the last one an unfinished prompt, and waits for "go.2".
    tools->use(QStringLiteral("chatty"));
    const QString go = tools->file(QStringLiteral("go"));
    qputenv("FAKE_GO", QFile::encodeName(go));
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    showChecked(wizard, page);
    auto *output = page->findChild<ElidedLabel *>(QStringLiteral("outputLabel"));
    QVERIFY(output);
    QVERIFY(!output->isVisibleTo(page));

    QStringList shown; // what the row showed while the tool waited, at each step
    connect(page->installer(), &CPackageInstaller::outputArrived, this, [&] {
        const QString text = output->isVisible() ? output->fullText() : QStringLiteral("<hidden>");
        if (shown.isEmpty() && text.contains(QStringLiteral("Настройка"))) {
            shown << text;
            QVERIFY(pagetest::writeFile(go + QStringLiteral(".1"), QByteArray()));
        } else if (shown.size() == 1 && text.contains(QStringLiteral("Введите"))) {
            shown << text;
            QVERIFY(pagetest::writeFile(go + QStringLiteral(".2"), QByteArray()));
        }
    });
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    qunsetenv("FAKE_GO");

    QCOMPARE(shown, strings({"Настройка <b>demo</b>", "третья строка\nВведите адрес сервера: "}));
    QCOMPARE(output->textFormat(), Qt::PlainText);
    QCOMPARE(exitStatus, 0); // the tool went on once it had been seen waiting
    QVERIFY(!output->isVisibleTo(page));
    QCOMPARE(page->findChild<QProgressBar *>()->text(), QStringLiteral("100%"));
}

void TestPkgFinishPage::longPathsAreElided()
{
    // Markup in a path is text, in the label and in its tool tip.
    const QString longPath = QStringLiteral("/opt/") + QString(3000, QLatin1Char('a')) +
                             QStringLiteral("/<b>demo</b>_1.0_all.deb");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {longPath, QStringLiteral("/p/short.deb")});
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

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
    QVERIFY((*fileLabel)->fontMetrics().horizontalAdvance(text) <=
            (*fileLabel)->contentsRect().width());
    QTextDocument tip;
    tip.setHtml((*fileLabel)->toolTip());
    QCOMPARE(tip.toPlainText(), longPath);
    // The rows are as wide as the visible list, so the other rows stay in view too.
    auto *area = page->findChild<QScrollArea *>();
    QVERIFY2(area->widget()->width() <= area->viewport()->width(),
             qPrintable(QString::number(area->widget()->width())));
    for (const ElidedLabel *label : labels) {
        if (label->fullText() == QLatin1String("/p/short.deb"))
            QCOMPARE(label->text(), QStringLiteral("/p/short.deb"));
    }
}

void TestPkgFinishPage::buttonsDuringAndAfterTheRun()
{
    tools->use(QStringLiteral("slow")); // each install takes a second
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
    QCOMPARE(finish->text(), wizard.buttonText(QWizard::FinishButton));
    QVERIFY(finish->isEnabled());

    // Sampled while the first install is still running.
    bool sampled = false;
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
    QVERIFY(sampled);

    QCOMPARE(page->runState(), PkgFinishPage::RunState::Ended);
    QVERIFY(finish->isEnabled());
    QCOMPARE(finish->text(), QStringLiteral("Выход"));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(bars.at(1)->text(), QStringLiteral("100%"));
    QVERIFY(page->finish(exitStatus));
    QCOMPARE(tools->log().size(), 6); // a second press installs nothing more
}

void TestPkgFinishPage::verdicts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("debReport");
    QTest::addColumn<QByteArray>("rpmReport");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("rows");   // "file: verdict", in the order shown
    QTest::addColumn<QStringList>("bars");   // after the run, in the order shown
    QTest::addColumn<QStringList>("errors"); // after the run, in the order shown
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("installs"); // the install commands, in order

    const QString notinstalled = QStringLiteral("notinstalled");
    const QString undecidedHead = QStringLiteral("проверка не выполнена: ");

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
        << strings({"dpkg a.deb", "dpkg b.deb", "dpkg c.deb", "dpkg d.deb", "rpm e.rpm"});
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
        << 1 << strings({"dpkg f.deb"});
    // Each after the ticked packages it needs, whatever the offer's order; otherwise the offer's
    // order stays.
    QTest::newRow("dependency order")
        << strings({"/p/app.deb", "/p/x.rpm", "/p/lib.deb", "/p/base.deb", "/p/y.rpm"})
        << QByteArray("package\t0\tapp\t1\tall\npackage\t1\tlib\t1\tall\n"
                      "package\t2\tbase\t1\tall\n"
                      "after\t0\t1\nneeds\t0\t1\nafter\t1\t2\n")
        << QByteArray("package\t0\tx\t1\tnoarch\npackage\t1\ty\t1\tnoarch\n"
                      "after\t0\t1\n")
        << notinstalled
        << strings({"base.deb: будет установлен 1", "lib.deb: будет установлен 1",
                    "app.deb: будет установлен 1", "y.rpm: будет установлен 1",
                    "x.rpm: будет установлен 1"})
        << strings({"100%", "100%", "100%", "100%", "100%"}) << strings({"", "", "", "", ""}) << 0
        << strings({"dpkg base.deb", "dpkg lib.deb", "dpkg app.deb", "rpm y.rpm", "rpm x.rpm"});
    QTest::newRow("a circle keeps the offer's order and says so")
        << strings({"/p/a.deb", "/p/b.deb", "/p/c.deb"})
        << QByteArray("package\t0\ta\t1\tall\npackage\t1\tb\t1\tall\n"
                      "package\t2\tc\t1\tall\nafter\t0\t2\nafter\t2\t0\n")
        << QByteArray() << notinstalled
        << strings({"a.deb: будет установлен 1; круговая зависимость с c: порядок списка сохранён",
                    "c.deb: будет установлен 1; круговая зависимость с a: порядок списка сохранён",
                    "b.deb: будет установлен 1"})
        << strings({"100%", "100%", "100%"}) << strings({"", "", ""}) << 0
        << strings({"dpkg a.deb", "dpkg c.deb", "dpkg b.deb"});
    // Installing it would leave it unconfigured: a package whose only provider failed is
    // refused.
    QTest::newRow("a needed package that failed")
        << strings({"/p/app.deb", "/p/exit3.deb", "/p/exit2.deb"})
        << QByteArray("package\t0\tapp\t1\tall\npackage\t1\tlib\t1\tall\n"
                      "package\t2\tother\t1\tall\n"
                      "after\t0\t1\nneeds\t0\t1\n")
        << QByteArray() << QStringLiteral("failing")
        << strings({"exit3.deb: будет установлен 1", "app.deb: будет установлен 1",
                    "exit2.deb: будет установлен 1"})
        << strings({"Не выполнено", "Не выполнено", "Не выполнено"})
        << strings({"dpkg: error processing archive /p/exit3.deb (--install):\n",
                    "не установлен нужный пакет lib",
                    "dpkg: error processing archive /p/exit2.deb (--install):\n"})
        << 2 << strings({"dpkg exit3.deb", "dpkg exit2.deb"});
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
        << strings({"dpkg a.deb", "dpkg b.deb", "rpm c.rpm"});
    QTest::newRow("no report of the file")
        << strings({"/p/a.deb"}) << QByteArray("garbage\n\t\tx\npackage\t7\tz\t1\tall\n")
        << QByteArray() << notinstalled
        << QStringList{QStringLiteral("a.deb: ") + undecidedHead +
                       QStringLiteral("нет сведений о пакете")}
        << strings({"100%"}) << strings({""}) << 0 << strings({"dpkg a.deb"});
    QTest::newRow("no checker") << strings({"/p/a.deb"}) << QByteArray("NONE") << QByteArray()
                                << notinstalled
                                << QStringList{QStringLiteral("a.deb: ") + undecidedHead +
                                               QStringLiteral("нет программы gatesetup-debcheck")}
                                << strings({"100%"}) << strings({""}) << 0
                                << strings({"dpkg a.deb"});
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
    QFETCH(QString, scenario);
    tools->use(scenario);
    if (debReport != "NONE") useChecker(debReport, rpmReport);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, files);
    showChecked(wizard, page);

    // Rows in the order shown, top to bottom.
    auto rows = [page] {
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
        const auto verdict = row->findChild<ElidedLabel *>(QStringLiteral("verdictLabel"));
        shown << QFileInfo(labels.at(1)->fullText()).fileName() + QStringLiteral(": ") +
                     verdict->fullText();
    }
    QTEST(shown, "rows");

    ModalCatcher catcher;
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCoreApplication::processEvents();
    QStringList bars;
    QStringList errors;
    for (const QWidget *row : rows()) {
        bars << row->findChild<QProgressBar *>()->text();
        const QTextEdit *view = row->findChild<QTextEdit *>();
        errors << (view->isVisibleTo(page) ? FakeTools::normalized(view->toPlainText())
                                           : QString());
    }
    QTEST(bars, "bars");
    QTEST(errors, "errors");
    QTEST(exitStatus, "exitStatus");
    QCOMPARE(catcher.count(), 0);
    QStringList installs;
    for (const QString &line : tools->log()) {
        static const QRegularExpression install(
            QStringLiteral("^(dpkg|rpm) \\[-i\\].*/([^/]*)\\]$"));
        const QRegularExpressionMatch match = install.match(line);
        if (match.hasMatch()) installs << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    QTEST(installs, "installs");
}

void TestPkgFinishPage::windowAnswersDuringTheCheck()
{
    // The checker takes a second: meanwhile timers fire, the rows are busy and "Установить"
    // waits.
    tools->use(QStringLiteral("notinstalled"));
    useChecker("package\t0\ta\t1\tall\n");
    qputenv("FAKE_CHECK_DELAY", "1");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/a.deb")});
    int ticks = 0;
    bool busy = true;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (page->checked()) return;
        ++ticks;
        busy = busy && !wizard.button(QWizard::FinishButton)->isEnabled() &&
               page->findChild<QProgressBar *>()->isVisible() &&
               page->findChild<QProgressBar *>()->maximum() == 0;
    });
    timer.start(20);
    showChecked(wizard, page);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(busy);
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    // The checker saw the private copy, not the operator's file.
    QCOMPARE(tools->log(), strings({"gatesetup-debcheck [/p/a.deb]"}));
}

void TestPkgFinishPage::checkerThatHangsDoesNotBlock()
{
    tools->use(QStringLiteral("notinstalled"));
    useChecker("package\t0\ta\t1\tall\n");
    qputenv("FAKE_CHECK_DELAY", "10");
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/a.deb")});
    page->check()->setTimeout(300);
    QElapsedTimer clock;
    clock.start();
    showChecked(wizard, page);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(page->findChild<ElidedLabel *>(QStringLiteral("verdictLabel"))->fullText(),
             QStringLiteral("проверка не выполнена: программа gatesetup-debcheck не ответила за "
                            "0.3 с"));
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    QCOMPARE(tools->log().constLast(), QStringLiteral("dpkg [-i] [--force-overwrite] [/p/a.deb]"));
}

void TestPkgFinishPage::replaceQuestionNamesTheNewVersion_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("defaultButton");

    QTest::newRow("older: Нет by default")
        << QByteArray("package\t0\tdemo\t2.0\tall\ninstalled\t0\t2.1\tolder\n")
        << QStringLiteral("Будет установлена версия 2.0 — старее установленной 2.1.")
        << int(QMessageBox::No);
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
    QTest::newRow("undecided: no note")
        << QByteArray("undecided\t0\tbroken\n") << QString() << int(QMessageBox::Yes);
}

void TestPkgFinishPage::replaceQuestionNamesTheNewVersion()
{
    QFETCH(QByteArray, report);
    tools->use(QStringLiteral("installed"));
    useChecker(report);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    showChecked(wizard, page);

    ModalCatcher catcher(QMessageBox::No);
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(catcher.count(), 1);
    const ModalCatcher::Box box = catcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral("demo"));
    QCOMPARE(box.text, QStringLiteral("Уже установлен пакет <b>demo Version: 1.0</b>, заменить?"));
    QTEST(catcher.boxes().first().informativeText, "note");
    QTEST(int(box.defaultButton), "defaultButton");
    QCOMPARE(page->findChild<QProgressBar *>()->text(), QStringLiteral("Уже установлен"));
}

void TestPkgFinishPage::whatWasCheckedIsInstalled()
{
    // The file is swapped after the page was entered and checked: what the tool gets is the
    // copy taken then, under the file's own name.
    tools->use(QStringLiteral("content"));
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    const QString original = tools->packageFile(QStringLiteral("/p/demo.deb"));
    QVERIFY(pagetest::writeFile(original, "checked"));
    showChecked(wizard, page);
    QVERIFY(QFile::remove(original));
    QVERIFY(pagetest::writeFile(original, "swapped"));

    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 0);
    const QStringList log = tools->log();
    QCOMPARE(log.mid(log.size() - 2),
             strings({"dpkg [-i] [--force-overwrite] [/p/demo.deb]", "content: checked"}));
    // The copies are root's alone.
    const QFileInfoList copies =
        QDir(tools->file(QStringLiteral("tmp"))).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    // The row keeps showing the operator's file.
    QVERIFY(page->findChildren<ElidedLabel *>().at(1)->fullText() == original);
}

void TestPkgFinishPage::skippedInstallIsNoSuccess_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("exitStatus");

    // dpkg refusing downgrades skips the file, says so, and exits with 0.
    QTest::newRow("a downgrade dpkg skips")
        << QStringLiteral("skipping") << QStringLiteral("/p/demo.deb")
        << QByteArray("package\t0\tdemo\t1.0\tall\ninstalled\t0\t2.0\tolder\n")
        << QStringLiteral("Не выполнено")
        << QStringLiteral("dpkg: regarding /p/demo.deb containing demo:\n"
                          " will not downgrade demo from 2.0 to 1.0, skipping.\n"
                          "Установлена версия 2.0 пакета demo вместо 1.0.")
        << 1;
    QTest::newRow("a package not there after a silent success")
        << QStringLiteral("skipping") << QStringLiteral("/p/demo.rpm")
        << QByteArray("package\t0\tdemo\t2.5-1\tnoarch\n") << QStringLiteral("Не выполнено")
        << QStringLiteral("Пакет demo не установлен.") << 1;
    QTest::newRow("the version checked is there")
        << QStringLiteral("notinstalled") << QStringLiteral("/p/demo.deb")
        << QByteArray("package\t0\tdemo\t1:1.0-2\tall\n") << QStringLiteral("100%")
        << QString() << 0;
    QTest::newRow("the version checked is there, rpm")
        << QStringLiteral("notinstalled") << QStringLiteral("/p/demo.rpm")
        << QByteArray("package\t0\tdemo\t1:3.0-1\tnoarch\n") << QStringLiteral("100%")
        << QString() << 0;
}

void TestPkgFinishPage::skippedInstallIsNoSuccess()
{
    // The tool's word that it succeeded is not enough: the version checked must be installed.
    QFETCH(QString, scenario);
    QFETCH(QString, file);
    QFETCH(QByteArray, report);
    tools->use(scenario);
    if (file.endsWith(QLatin1String("deb")))
        useChecker(report);
    else
        useChecker(QByteArray(), report);
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {file});
    showChecked(wizard, page);

    ModalCatcher catcher(QMessageBox::Yes); // replace the installed package
    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCoreApplication::processEvents();
    QTEST(page->findChild<QProgressBar *>()->text(), "bar");
    const QTextEdit *view = page->findChild<QTextEdit *>();
    QTEST(view->isVisibleTo(page) ? FakeTools::normalized(view->toPlainText()) : QString(),
          "error");
    QTEST(exitStatus, "exitStatus");
    // The installed version is asked after the install.
    const QString tool = file.endsWith(QLatin1String("deb")) ? QStringLiteral("dpkg [-s] [demo]")
                                                             : QStringLiteral("rpm [-qi] [demo]");
    QCOMPARE(tools->log().constLast(), tool);
}

void TestPkgFinishPage::floodOfOutputKeepsItsEnd()
{
    // 50 MB of coloured error output: the row keeps its end, marked as cut, without the
    // terminal's escape sequences; the window answers meanwhile.
    tools->use(QStringLiteral("flood"));
    QWizard wizard;
    PkgFinishPage *page = addPage(wizard, {QStringLiteral("/p/demo.deb")});
    showChecked(wizard, page);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    auto *output = page->findChild<ElidedLabel *>(QStringLiteral("outputLabel"));
    bool plain = true;
    connect(page->installer(), &CPackageInstaller::outputArrived, this, [&] {
        plain = plain && !output->fullText().contains(QChar(0x1b)) &&
                !output->fullText().contains(QStringLiteral("[1;31m")) &&
                output->fullText().size() <= 2 * 4096 + 1;
    });

    int exitStatus = 0;
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 5);
    QVERIFY(plain);
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    const QString error = page->findChild<QTextEdit *>()->toPlainText();
    QVERIFY2(error.startsWith(QStringLiteral("… (начало вывода не показано)\nxxx")),
             qPrintable(error.left(80)));
    QVERIFY2(error.endsWith(QStringLiteral("x\nlast line\n")), qPrintable(error.right(80)));
    QVERIFY(error.size() <= CCommandRunner::DefaultOutputLimit + 100);
}

QTEST_MAIN(TestPkgFinishPage)
#include "tst_pkgfinishpage.moc"
