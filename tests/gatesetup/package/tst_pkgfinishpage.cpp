#include "package/cpackageinstaller.h"
#include "package/cpackagelist.h"
#include "elidedlabel.h"
#include "package/faketools.h"
#include "modalcatcher.h"
#include "package/pkgfinishpage.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextCodec>
#include <QTextEdit>
#include <QWizard>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace
{

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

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

private:
    static PkgFinishPage *addPage(QWizard &wizard, const QStringList &files);

    std::unique_ptr<FakeTools> tools;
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
    qunsetenv("DEBIAN_FRONTEND");
    tools.reset();
}

// The installation page as page 6 of `wizard`, to install `files` (captioned "Пакет FILE").
PkgFinishPage *TestPkgFinishPage::addPage(QWizard &wizard, const QStringList &files)
{
    QVector<CPackageList::Entry> entries;
    for (const QString &file : files)
        entries.append({file, QStringLiteral("Пакет ") + file});
    auto *page = new PkgFinishPage;
    page->setPackages(entries);
    wizard.setPage(6, page);
    return page;
}

void TestPkgFinishPage::rowsFollowThePackages()
{
    QWizard wizard;
    auto *page = new PkgFinishPage;
    page->setPackages({{QStringLiteral("/p/a.deb"), QStringLiteral("Сервер <b>1</b>")},
                       {QStringLiteral("-b.rpm"), QString()}});
    wizard.setPage(6, page);
    wizard.show();

    QStringList texts;
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text().isEmpty() || label->parentWidget() == page)
            continue; // the page's own title and watermark labels
        texts << label->text() + (label->font().bold() ? QStringLiteral(" (bold)") : QString());
    }
    QCOMPARE(texts, strings({"Сервер <b>1</b>", "/p/a.deb (bold)", "-b.rpm (bold)"}));
    QCOMPARE(page->findChildren<QProgressBar *>().size(), 2);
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
    wizard.show();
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
    // The fakes name a package after its file: "-demo" would reach the installed query as an
    // option, so it is not asked.
    QTest::newRow("path and name that look like options")
        << notinstalled << QByteArray() << strings({"-demo.deb", "--x.rpm"}) << no << none
        << done + done << noError + noError << 0
        << strings({"dpkg [-f] [./-demo.deb] [Package]",
                    "dpkg [-i] [--force-overwrite] [./-demo.deb]", "rpm [-qip] [./--x.rpm]",
                    "rpm [-i] [--force] [./--x.rpm]"});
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
    // Linux takes no single argument longer than 128 KiB.
    QTest::newRow("path too long to be passed")
        << notinstalled << QByteArray()
        << QStringList{QStringLiteral("/p/") + QString(200 * 1024, QLatin1Char('x')) +
                       QStringLiteral(".deb")}
        << no << none << failed
        << QStringList{QStringLiteral("dpkg: не удалось запустить: ") + systemText(E2BIG)} << 126
        << none;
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
    wizard.show();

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
    wizard.show();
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
    page->installer()->setQueryTimeout(100); // never applied to an install
    wizard.show();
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

QTEST_MAIN(TestPkgFinishPage)
#include "tst_pkgfinishpage.moc"
