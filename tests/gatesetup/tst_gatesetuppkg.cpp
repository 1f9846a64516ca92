/*
 * Drives the GateSetup wizard in "-pkg" mode through real clicks, keys and window closes, with
 * FakeTools standing in for the package commands. A typical test writes an offer file with
 * writeOffer, builds a wizard from it, waits in enterInstallation for the verdicts, presses the
 * finish button, then compares the fakes' log and the status that leave() returns. The statuses
 * expected here are 0 for success, 1 for a failed install, 2 for an unusable offer, 6 for leaving
 * before the run and 7 when not everything was handed on. FakeTools is rebuilt for every data row,
 * so paths under it exist only inside a test body.
 */
#include "chandoverdir.h"
#include "gatesetup.h"
#include "modalcatcher.h"
#include "package/cpackageinstaller.h"
#include "package/faketools.h"
#include "package/trustedscratch.h"
#include "pageids.h"
#include "wizardtestutil.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using wizardtest::Arguments;
using wizardtest::leave;

namespace
{

// A package-mode wizard for `offerFile`, shown, beside the argument vector it was built from.
struct ShownWizard {
    explicit ShownWizard(const QString &offerFile)
        : arguments({QStringLiteral("gatesetup"), QStringLiteral("-pkg"), QStringLiteral("x"),
                     offerFile}),
          wizard(arguments.argc(), arguments.argv())
    {
        wizard.show();
        // A window that is not exposed gives only a warning here, so the test goes on and its own
        // checks decide.
        if (!QTest::qWaitForWindowExposed(&wizard)) qWarning("the wizard was not exposed");
    }

    // Must stay declared before the wizard: members are initialised in declaration order, and the
    // wizard's constructor is given argc and argv from this one. The reverse order of destruction
    // also keeps the vector alive until the wizard is gone.
    Arguments arguments;
    GateSetup wizard;
};

// Unticks the first package with a click on its box, as the operator does.
void untickFirst(GateSetup &wizard)
{
    QCheckBox *first = wizard.page(PageId::PkgStart)->findChildren<QCheckBox *>().first();
    // The click lands 6 pixels from the left edge at half height, on the tick square and not on
    // the caption, however wide the box is laid out.
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(6, first->height() / 2));
    QVERIFY(!first->isChecked());
}

// What the fakes log when of "one.deb", "two.rpm" and "three.deb" the last two are installed.
// The installing commands of the fakes' log: "apt-get: FILE" or "rpm: FILE", the last file of
// each.
QStringList installsOf(const QStringList &log)
{
    QStringList installs;
    for (const QString &line : log) {
        // Only commands that really install start with these options, so simulations and queries
        // in the log are passed over. For example "apt-get [install] [--yes] [/p/three.deb]" gives
        // "apt-get" from the first word and "/p/three.deb" from the text after the last "[", less
        // its closing bracket, joined as "apt-get: /p/three.deb".
        if (line.startsWith(QLatin1String("apt-get [install] [--yes]")) ||
            line.startsWith(QLatin1String("rpm [-U] [--percent]")))
            installs << line.section(QLatin1Char(' '), 0, 0) + QStringLiteral(": ") +
                            line.section(QLatin1Char('['), -1).chopped(1);
    }
    return installs;
}

// The expected log once the first of the three packages is unticked. The deb comes first although
// the offer names the rpm before it, so the order of transactions is checked too.
QStringList twoAndThreeInstalled()
{
    // No checker here: the simulations, then one transaction per kind.
    return {QStringLiteral("apt-get: /p/three.deb"), QStringLiteral("rpm: /p/two.rpm")};
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds each test from the slot of the
// same name ending in "_data". init and cleanup surround every data row, not just every test
// function.
class TestGateSetupPkg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void wholeRun();
    void leavingEndsWithTheStatus_data();
    void leavingEndsWithTheStatus();
    void leavingBeforeTheRun_data();
    void leavingBeforeTheRun();
    void notEverythingHandedOn_data();
    void notEverythingHandedOn();
    void offerProblemsEndWithStatus2_data();
    void offerProblemsEndWithStatus2();
    void handOverFolderNeverChangesTheRun_data();
    void handOverFolderNeverChangesTheRun();
    void longPathsKeepTheWindowOnTheScreen();
    void installationPageFitsTheWindow();
    void closingRefusedDuringTheRun();

private:
    // Kept out of the slots section, since Qt Test would otherwise treat a helper there as a
    // candidate test.
    QString writeOffer(const QByteArray &content);

    std::unique_ptr<FakeTools> tools;
    // The checkers are run only from folders closed to other users.
    TrustedScratch trusted;
};

void TestGateSetupPkg::initTestCase()
{
    // Fixes the codec used for local 8-bit text, so the Cyrillic captions and file names convert
    // the same way whatever locale the tests are started in.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void TestGateSetupPkg::init()
{
    // A new set for each row keeps the log and scratch files of one row from being counted in the
    // next.
    tools = std::make_unique<FakeTools>();
    QVERIFY(tools->isValid());
}

void TestGateSetupPkg::cleanup()
{
    // Destroyed here and not by the next assignment in init, which would build the new set while
    // the old one still existed. Qt Test calls cleanup after a failed row as well.
    tools.reset();
}

// The offer file with `content`; each package file "/p/NAME" it names is made in the scratch
// folder and named by that path instead.
QString TestGateSetupPkg::writeOffer(const QByteArray &content)
{
    QByteArray made;
    for (const QByteArray &line : content.split('\n')) {
        // The path is what stands before the first "|", or the whole line when there is none. From
        // "/p/a.deb|A" it takes "/p/a.deb", and the "|A" is put back unchanged after the replaced
        // path.
        QByteArray path = line.left(line.indexOf('|') < 0 ? line.size() : line.indexOf('|'));
        // Other prefixes are left alone, which lets a test name a package that does not exist,
        // such as "/r/missing-". A path holding a NUL byte also goes through untouched, because no
        // file can be created under such a name.
        if (path.startsWith("/p/") && !path.contains('\0'))
            made += QFile::encodeName(tools->packageFile(QFile::decodeName(path))) +
                    line.mid(path.size());
        else
            made += line;
        made += '\n';
    }
    // The loop adds a newline after every piece, one more than the split removed. "a\nb\n" splits
    // into "a", "b" and an empty piece, becomes "a\nb\n\n", and is cut back to "a\nb\n". An offer
    // without a final newline keeps that form too.
    made.chop(1);
    QFile offer(tools->file(QStringLiteral("offer.txt")));
    // The function returns a value, so QVERIFY, which returns nothing on failure, cannot be used;
    // qFatal ends the program instead. The data reaches the disk when the QFile is destroyed on
    // return, before the caller builds a wizard from it.
    if (!offer.open(QIODevice::WriteOnly) || offer.write(made) != made.size())
        qFatal("cannot write the offer file");
    return offer.fileName();
}

// Moves to the installation page and waits until every row has its verdict.
static void enterInstallation(GateSetup &wizard)
{
    // A test that has already pressed Next itself may call this just for the wait; a second next()
    // would be wrong there.
    if (wizard.currentId() == PageId::PkgStart) wizard.next();
    auto *page = qobject_cast<PkgFinishPage *>(wizard.page(PageId::PkgFinish));
    QTRY_VERIFY_WITH_TIMEOUT(page->checked(), 20000);
}

void TestGateSetupPkg::commandLine_data()
{
    QTest::addColumn<int>("argumentCount"); // of: gatesetup -pkg ARG OFFERFILE
    QTest::addColumn<int>("packages");
    QTest::addColumn<QString>("error");

    QTest::newRow("offer file given") << 4 << 2 << QString();
    QTest::newRow("\"-pkg\" alone")
        << 2 << 0 << QStringLiteral("Не указан файл со списком пакетов.");
    QTest::newRow("no offer file")
        << 3 << 0 << QStringLiteral("Не указан файл со списком пакетов.");
}

void TestGateSetupPkg::commandLine()
{
    QFETCH(int, argumentCount);
    QFETCH(QString, error);
    const QStringList full = {QStringLiteral("gatesetup"), QStringLiteral("-pkg"),
                              QStringLiteral("unused"), writeOffer("/p/a.deb|A\n/p/b.rpm|B\n")};
    // Cuts the full command line to its first argumentCount words: 4 keeps the offer file, 3 ends
    // after "unused", 2 ends after "-pkg".
    Arguments arguments(full.mid(0, argumentCount));

    ModalCatcher catcher;
    GateSetup wizard(arguments.argc(), arguments.argv());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // The box may come up only once events are processed, hence the retrying comparison. The pause
    // after it also gives an unexpected or second box time to appear before the exact list is
    // compared.
    if (!error.isEmpty()) QTRY_COMPARE(catcher.count(), 1);
    QTest::qWait(50);

    QCOMPARE(catcher.shown(), error.isEmpty()
                                  ? QStringList()
                                  : QStringList{QStringLiteral("Инсталляция: ") + error});
    // These hold for the error rows too: a bad command line still opens the wizard on its
    // selection page with both pages present, only without package boxes.
    QCOMPARE(wizard.pageIds(), (QList<int>{PageId::PkgStart, PageId::PkgFinish}));
    QCOMPARE(wizard.currentId(), int(PageId::PkgStart));
    QVERIFY(wizard.testOption(QWizard::NoBackButtonOnStartPage));
    QVERIFY(wizard.testOption(QWizard::NoBackButtonOnLastPage));
    QCOMPARE(wizard.buttonText(QWizard::FinishButton), QStringLiteral("Установить"));
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Инсталляция"));
    QTEST(wizard.page(PageId::PkgStart)->findChildren<QCheckBox *>().size(), "packages");
}

void TestGateSetupPkg::wholeRun()
{
    ShownWizard shown(writeOffer("/p/one.deb|Один\n/p/two.rpm|Два\n/p/three.deb|Три\n"));
    GateSetup &wizard = shown.wizard;

    untickFirst(wizard);
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(PageId::PkgFinish));
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    // The page was already reached by the click above, so this call only waits for the verdicts.
    enterInstallation(wizard);
    QAbstractButton *finish = wizard.button(QWizard::FinishButton);
    QCOMPARE(finish->text(), QStringLiteral("Установить"));
    QCOMPARE(wizard.currentPage()->findChildren<QProgressBar *>().size(), 2);

    // The checks below read the result at once, so they rely on the click returning only after the
    // run has ended.
    QTest::mouseClick(finish, Qt::LeftButton);

    QCOMPARE(installsOf(tools->log()), twoAndThreeInstalled());
    for (const QProgressBar *bar : wizard.currentPage()->findChildren<QProgressBar *>())
        QCOMPARE(bar->text(), QStringLiteral("100%"));
    // The same button starts the installation and then leaves the wizard; its text tells which of
    // the two the next press does.
    QCOMPARE(finish->text(), QStringLiteral("Выход"));
    QVERIFY(finish->isEnabled());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isVisible());
    QVERIFY(wizard.isVisible());
}

void TestGateSetupPkg::leavingEndsWithTheStatus_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Выход") << QStringLiteral("finish");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void TestGateSetupPkg::leavingEndsWithTheStatus()
{
    QFETCH(QString, how);
    // Two failures of different kinds with a success after them: the last good install must not
    // turn the status back to 0.
    ShownWizard shown(writeOffer("/p/fail1.deb|A\n/p/fail2.rpm|B\n/p/ok.deb|C\n"));
    GateSetup &wizard = shown.wizard;
    enterInstallation(wizard);
    wizard.button(QWizard::FinishButton)->click();
    QVERIFY(wizard.isVisible());

    QCOMPARE(leave(wizard, how), 1); // as dpkg and rpm end for a failure
    QVERIFY(!wizard.isVisible());
}

void TestGateSetupPkg::leavingBeforeTheRun_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("how");
    // Three places by three ways of leaving, nine rows in all, each expecting the same status.
    // "selection page" needs no branch in the test, because the wizard opens there.
    for (const char *where : {"selection page", "installation page", "during the check"}) {
        for (const char *how : {"cancel", "escape", "close"})
            QTest::addRow("%s, %s", where, how)
                << QString::fromLatin1(where) << QString::fromLatin1(how);
    }
}

void TestGateSetupPkg::leavingBeforeTheRun()
{
    // Nothing was installed: never the status of success.
    QFETCH(QString, where);
    QFETCH(QString, how);
    ShownWizard shown(writeOffer("/p/one.deb|Один\n"));
    GateSetup &wizard = shown.wizard;
    auto *page = qobject_cast<PkgFinishPage *>(wizard.page(PageId::PkgFinish));
    if (where == QLatin1String("installation page")) enterInstallation(wizard);
    if (where == QLatin1String("during the check")) {
        // A checker that takes its time: the operator leaves while it runs.
        page->check()->setCheckerFolder(
            trusted.checkers(QStringLiteral(TESTS_DIR "/package/fakes/checker")));
        qputenv("FAKE_CHECK_DELAY", "5");
        // Plain next() and not enterInstallation, which would wait for the very verdicts that must
        // still be pending when the operator leaves.
        wizard.next();
        // While the check is running the finish button must be disabled, so that no installation
        // can start without verdicts.
        QTimer::singleShot(300, &wizard, [&wizard] {
            QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());
        });
    }

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(leave(wizard, how), 6);
    qunsetenv("FAKE_CHECK_DELAY");
    QVERIFY(!wizard.isVisible());
    // The slow checker takes 5 seconds, so ending in under 4 shows that leaving does not wait for
    // it to finish.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    for (const QString &command : tools->log())
        QVERIFY2(!command.contains(QStringLiteral("[--yes]")), qPrintable(command));
}

void TestGateSetupPkg::notEverythingHandedOn_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("status");
    QTest::newRow("installed") << QStringLiteral("ok") << 7;
    QTest::newRow("a failed install's status wins") << QStringLiteral("fail") << 1;
}

void TestGateSetupPkg::notEverythingHandedOn()
{
    // A line holding a NUL byte was not offered: even when the rest installs, the caller is told.
    QFETCH(QString, package);
    ModalCatcher catcher;
    ShownWizard shown(
        writeOffer("/p/" + package.toUtf8() + QByteArrayLiteral(".deb|A\n/p/bad\0.deb|B\n")));
    GateSetup &wizard = shown.wizard;
    QTRY_COMPARE(catcher.count(), 1);
    // The wizard is still on its selection page here. The install expected in the log below shows
    // that the "finish" way goes through the whole run before it leaves.
    QTEST(leave(wizard, QStringLiteral("finish")), "status");
    QCOMPARE(installsOf(tools->log()),
             QStringList{QStringLiteral("apt-get: /p/%1.deb").arg(package)});
}

void TestGateSetupPkg::offerProblemsEndWithStatus2_data()
{
    // The words OFFER, FOLDER and EMPTY stand for paths that cannot be known here, since this slot
    // runs before init has made the scratch folder. The test replaces them.
    QTest::addColumn<QStringList>("arguments"); // after "gatesetup"; OFFER: a missing file
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");

    const QString offer = QStringLiteral("OFFER");
    const QList<QPair<const char *, QStringList>> problems = {
        {"-pkg alone", {QStringLiteral("-pkg")}},
        {"no offer file named", {QStringLiteral("-pkg"), QStringLiteral("x")}},
        {"missing offer file", {QStringLiteral("-pkg"), QStringLiteral("x"), offer}},
        {"offer file is a folder",
         {QStringLiteral("-pkg"), QStringLiteral("x"), QStringLiteral("FOLDER")}},
    };
    for (const auto &problem : problems) {
        for (const char *how : {"finish", "close", "escape"}) {
            QTest::addRow("%s, %s", problem.first, how)
                << problem.second << QString::fromLatin1(how) << 2;
        }
    }
    // An empty file is a valid offer of nothing: no message box and status 0, unlike the four
    // problems above.
    QTest::newRow("empty offer file, finish")
        << QStringList{QStringLiteral("-pkg"), QStringLiteral("x"), QStringLiteral("EMPTY")}
        << QStringLiteral("finish") << 0;
}

void TestGateSetupPkg::offerProblemsEndWithStatus2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, how);
    QVERIFY(QDir().mkpath(tools->file(QStringLiteral("FOLDER"))));
    QVERIFY(pagetest::writeFile(tools->file(QStringLiteral("EMPTY")), QByteArray()));
    // Only the three placeholder words become scratch paths. Nothing creates OFFER, so it stays a
    // missing file, while FOLDER and EMPTY were made just above.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("OFFER") || argument == QLatin1String("FOLDER") ||
            argument == QLatin1String("EMPTY"))
            argument = tools->file(argument);
    }
    Arguments argv(QStringList{QStringLiteral("gatesetup")} + arguments);

    ModalCatcher catcher;
    GateSetup wizard(argv.argc(), argv.argv());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Wrapping one side in QByteArray compares the text of the tag; two plain C strings would be
    // compared by address.
    QTRY_COMPARE(catcher.count(),
                 QTest::currentDataTag() == QByteArray("empty offer file, finish") ? 0 : 1);

    QTEST(leave(wizard, how), "status");
    // Even when the wizard is left by "finish", no package command at all may have been run.
    QCOMPARE(tools->log(), QStringList());
}

void TestGateSetupPkg::handOverFolderNeverChangesTheRun_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("boxes"); // "Ошибка записи файла …packages.list: FOLDER REASON"
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("listAfter");
    QTest::addColumn<int>("status");

    // The list left by an earlier run. The rows with a refused folder expect it back unchanged,
    // which shows that nothing was written there.
    const QByteArray stale = "/p/stale.deb|Старый\n";
    QTest::newRow("stale list of an earlier run")
        << QStringLiteral("stale") << 0 << QString() << QByteArray("OURS") << 0;
    QTest::newRow("folder writable by others")
        << QStringLiteral("0777") << 1
        << QStringLiteral(": доступен для записи другим пользователям") << stale << 7;
    QTest::newRow("folder of another user")
        << QStringLiteral("foreign") << 1 << QStringLiteral(": принадлежит другому пользователю")
        << stale << 7;
    QTest::newRow("a later window writes its own list")
        << QStringLiteral("later") << 0 << QString() << QByteArray("/p/later.deb|Позже\n") << 0;
}

void TestGateSetupPkg::handOverFolderNeverChangesTheRun()
{
    QFETCH(QString, folder);
    const QString list = CHandoverDir::path() + QStringLiteral("/packages.list");
    QVERIFY(QDir().mkpath(CHandoverDir::path()));
    // Written while the folder still belongs to the test and has its normal mode; the changes that
    // make it unacceptable come after.
    QVERIFY(pagetest::writeFile(list, "/p/stale.deb|Старый\n"));
    const QByteArray dir = QFile::encodeName(CHandoverDir::path());
    if (folder == QLatin1String("0777")) QVERIFY(::chmod(dir.constData(), 0777) == 0);
    // Giving a folder to another user needs root rights on Linux, so this row fails for an
    // ordinary user.
    if (folder == QLatin1String("foreign")) QVERIFY(::chown(dir.constData(), 65534, 65534) == 0);

    ModalCatcher catcher;
    ShownWizard shown(writeOffer("/p/one.deb|Один\n/p/two.rpm|Два\n/p/three.deb|Три\n"));
    GateSetup &wizard = shown.wizard;
    untickFirst(wizard);

    // The second wizard is built after the untick in the first and before its Next. As the list is
    // expected to end as the second one's, the first must not write it again from Next onwards.
    std::unique_ptr<GateSetup> later;
    if (folder == QLatin1String("later")) {
        Arguments laterArguments({QStringLiteral("gatesetup"), QStringLiteral("-pkg"),
                                  QStringLiteral("x"), tools->file(QStringLiteral("later"))});
        QVERIFY(pagetest::writeFile(tools->file(QStringLiteral("later")), "/p/later.deb|Позже\n"));
        later = std::make_unique<GateSetup>(laterArguments.argc(), laterArguments.argv());
    }
    QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
    enterInstallation(wizard);
    QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);

    // The installation is the same for every row, whatever became of the list: hand-over trouble
    // shows only in the message box and the status.
    QCOMPARE(installsOf(tools->log()), twoAndThreeInstalled());
    QTest::qWait(50);
    QFETCH(int, boxes);
    QFETCH(QString, reason);
    // A refused folder must be reported exactly once over the whole run, with the list's path, the
    // folder and the reason in one text.
    QCOMPARE(catcher.shown(),
             boxes == 0 ? QStringList()
                        : QStringList{QStringLiteral("Инсталляция: Ошибка записи файла ") + list +
                                      QStringLiteral(": ") + CHandoverDir::path() + reason});
    QFETCH(QByteArray, listAfter);
    // The list keeps the order of the offer, two.rpm before three.deb, although the installs run
    // the other way round. The unticked one.deb must be absent.
    if (listAfter == "OURS") {
        listAfter = QFile::encodeName(tools->packageFile(QStringLiteral("/p/two.rpm"))) + "|Два\n" +
                    QFile::encodeName(tools->packageFile(QStringLiteral("/p/three.deb"))) +
                    "|Три\n";
    }
    QCOMPARE(pagetest::readFile(list), listAfter);
    // Everything was installed, but the list for the steps after us is not what was ticked.
    QTEST(leave(wizard, QStringLiteral("finish")), "status");
}

void TestGateSetupPkg::longPathsKeepTheWindowOnTheScreen()
{
    // Starts with "/opt/", so writeOffer passes it on as it is; no file system would accept a name
    // of 20000 characters.
    const QString longPath =
        QStringLiteral("/opt/") + QString(20000, QLatin1Char('p')) + QStringLiteral("/demo.deb");
    ShownWizard shown(writeOffer((longPath + QStringLiteral("|Пакет\n/p/b.deb|Б\n")).toUtf8()));
    GateSetup &wizard = shown.wizard;
    wizard.setFixedSize(wizard.size()); // as the program does
    wizard.next();
    QCOMPARE(wizard.currentId(), int(PageId::PkgFinish));
    // Lets pending layout and resize events take effect before the geometry is measured.
    QCoreApplication::processEvents();

    const QRect screen = wizard.screen()->availableGeometry();
    QVERIFY2(
        wizard.frameGeometry().width() <= screen.width(),
        qPrintable(
            QStringLiteral("%1 > %2").arg(wizard.frameGeometry().width()).arg(screen.width())));
    const QList<QLabel *> labels = wizard.currentPage()->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY(label->text().size() < 1000);
}

void TestGateSetupPkg::installationPageFitsTheWindow()
{
    // Long captions and paths, a refused row and an installed one: after the run every widget
    // of the page lies within the window, within a 1024x768 screen, and every text fits its
    // widget.
    const QByteArray longCaption = QString(40, QChar(0x0416)).toUtf8() + " R&D tools";
    // The first file name is 204 bytes long, within the 255 that common Linux file systems allow,
    // so it can be created. The "/r/" package is never created, which gives the refused row.
    ShownWizard shown(writeOffer("/p/" + QByteArray(200, 'l') + ".deb|" + longCaption +
                                 "\n/r/missing-" + QByteArray(150, 'm') + ".deb|" + longCaption +
                                 "\n"));
    GateSetup &wizard = shown.wizard;
    wizard.setFixedSize(wizard.size()); // as the program does
    QVERIFY(wizard.frameGeometry().width() <= 1024 && wizard.frameGeometry().height() <= 768);
    for (const QCheckBox *box : wizard.page(PageId::PkgStart)->findChildren<QCheckBox *>()) {
        QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) <= box->width());
        // QRect::right() is the last pixel inside, left + width - 1. A box filling a parent 300
        // wide ends at 299, so "less than" is the exact test for fitting.
        QVERIFY(box->geometry().right() < box->parentWidget()->width());
    }
    enterInstallation(wizard);
    int exitStatus = 0;
    auto *page = qobject_cast<PkgFinishPage *>(wizard.currentPage());
    // Runs the installation without the button. The false result goes with the wizard staying open
    // on its results, and the refused row makes the status 1 although the other package installs.
    QVERIFY(!page->finish(exitStatus));
    QCOMPARE(exitStatus, 1);
    QCoreApplication::processEvents();

    // The list lies within the window; each row within the list's width, and each part of a
    // row within the row.
    const auto *area = page->findChild<QScrollArea *>();
    // Mapped to window coordinates, because the area's own geometry is relative to its parent and
    // could not be compared with the window's rectangle.
    const QRect list(area->mapTo(&wizard, QPoint(0, 0)), area->size());
    QVERIFY2(wizard.rect().contains(list),
             qPrintable(QStringLiteral("list %1+%2 in a window %3 wide")
                            .arg(list.x())
                            .arg(list.width())
                            .arg(wizard.width())));
    // Direct children only: a deeper search would also return the labels and bars inside the rows
    // and spoil the count of two.
    const QList<QWidget *> rows =
        area->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(rows.size(), 2);
    for (const QWidget *row : rows) {
        QVERIFY(row->geometry().right() < area->viewport()->width());
        for (const QWidget *part : row->findChildren<QWidget *>()) {
            // Hidden parts take no room in the layout, so their geometry means nothing. Asking
            // relative to the row keeps parts that are merely scrolled out of view in the check.
            if (!part->isVisibleTo(row)) continue;
            const QRect place(part->mapTo(row, QPoint(0, 0)), part->size());
            QVERIFY2(place.left() >= 0 && place.right() < row->width(),
                     qPrintable(QString::fromLatin1(part->metaObject()->className())));
            if (const auto *label = qobject_cast<const QLabel *>(part)) {
                // A verdict wraps instead: it must have the height its lines take.
                if (label->wordWrap()) {
                    QVERIFY(label->height() >= label->heightForWidth(label->width()));
                    continue;
                }
                // Measured line by line, since horizontalAdvance takes the text as a single line
                // and would add the widths together. contentsRect leaves out the label's margins,
                // where no text is drawn.
                for (const QString &line : label->text().split(QLatin1Char('\n')))
                    QVERIFY(label->fontMetrics().horizontalAdvance(line) <=
                            label->contentsRect().width());
            }
        }
    }
}

void TestGateSetupPkg::closingRefusedDuringTheRun()
{
    qputenv("FAKE_APT_DELAY", "1"); // the transaction takes a second
    ShownWizard shown(writeOffer("/p/demo.deb|Demo\n"));
    GateSetup &wizard = shown.wizard;
    auto *page = qobject_cast<PkgFinishPage *>(wizard.page(PageId::PkgFinish));
    // Far shorter than the one-second transaction, so an install wrongly held to this limit would
    // be cut off and the run would not end as checked below.
    page->installer()->setQueryTimeout(100); // never applied to an install
    enterInstallation(wizard);

    bool tried = false;
    // Set before the click because click() returns only after the run. The timer fires at 500 ms,
    // in the middle of the one-second transaction, from the events processed while it waits.
    QTimer::singleShot(500, &wizard, [&] {
        tried = true;
        QVERIFY(!wizard.close());
        QTest::keyClick(&wizard, Qt::Key_Escape);
        QVERIFY(wizard.isVisible());
    });
    wizard.button(QWizard::FinishButton)->click();

    // Without this check the test would pass even if the timer had not fired during the run and
    // neither way of closing had been tried.
    QVERIFY(tried);
    QVERIFY(wizard.isVisible());
    QCOMPARE(page->runState(), PkgFinishPage::RunState::Ended);
    qunsetenv("FAKE_APT_DELAY");
    QCOMPARE(installsOf(tools->log()), QStringList{QStringLiteral("apt-get: /p/demo.deb")});
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestGateSetupPkg)
#include "tst_gatesetuppkg.moc"
