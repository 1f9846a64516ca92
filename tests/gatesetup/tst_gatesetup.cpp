/*
 * Drives the GateSetup wizard the way an operator does, with clicks and keystrokes, and checks the
 * pages, the message boxes, the end status and the files on disk. init() points the program at
 * private copies of ether.xml and ntp.xml and at a private hand-over folder; this has to happen
 * before a wizard is built, because building it already writes the gate file and removes an old
 * services file. Typing in a field goes to the settings file at once and refreshes the findings on
 * the pages. The finish first makes sure that settings and gate are written and only then writes
 * the services file, which names what is to be restarted.
 */
#include "chandoverdir.h"
#include "config/storetestutil.h"
#include "crunlog.h"
#include "gatesetup.h"
#include "modalcatcher.h"
#include "pageids.h"
#include "pagetestutil.h"
#include "toolkitsetup.h"
#include "wizardtestutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using pagetest::findingMark;
using pagetest::findingsShown;
using pagetest::readFile;

namespace
{

// Looks a line edit up by the label whose buddy it is, so the tests name fields by what stands on
// the page. The label is given with its "&" shortcut mark. The result belongs to the page and is
// valid only as long as the wizard lives.
QLineEdit *field(const QWizard &wizard, int id, const char *label)
{
    return pagetest::buddyOf<QLineEdit>(wizard.page(id), QString::fromUtf8(label));
}

} // namespace

// The settings and hand-over paths are set through static functions and so are shared by the whole
// process. init() sets them anew for each test function and data row, which keeps one row's files
// out of the next.
class TestGateSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstArgumentChoosesTheMode_data();
    void firstArgumentChoosesTheMode();
    void configurationModeLooksAsExpected();
    void nextAndBackWalkThePagesInOrder();
    void pagesShowTheSettingsFiles();
    void finishWritesTheServicesFileAndCloses_data();
    void finishWritesTheServicesFileAndCloses();
    void finishThatCannotWriteStaysOpen();
    void finishWritesTheSettingsAWriteMissedFirst();
    void finishChecksTheGateFile_data();
    void finishChecksTheGateFile();
    void findingsFollowTheTyping();
    void aFindingOfBothInterfacesShowsOnBothPages();
    void finishAsksWhenTheCheckFindsSomething_data();
    void finishAsksWhenTheCheckFindsSomething();
    void leavingWithoutFinishEndsWithItsOwnStatus_data();
    void leavingWithoutFinishEndsWithItsOwnStatus();
    void longValuesKeepTheWindowOnTheScreen();
    void aRefusedFileIsNeitherSavedNorHandedOn();
    void anEarlierServicesFileThatCannotGoIsTold();
    void theLogSaysWhatAFailedWriteLeftOut();
    void toolkitGetsTheWindowsStyle();

private:
    std::unique_ptr<GateSetup> configurationWizard();
    // Only goes forward, and the wizard must have been shown before.
    static void goTo(QWizard &wizard, int id);

    // Replaced in init() and dropped in cleanup(), after the wizards local to a test function are
    // gone, so they never write into a deleted folder.
    std::unique_ptr<pagetest::ScratchDir> dir;
    // The path of the hand-over folder inside dir. init() only names it; the folder comes into
    // being when a wizard is built or when a test makes it.
    QString handover;
};

void TestGateSetup::initTestCase()
{
    // Resources linked in from a static library are not registered unless this macro is called. It
    // must stand outside a namespace, which is why it is used in a member of a global class.
    Q_INIT_RESOURCE(gatesetup);
}

void TestGateSetup::init()
{
    // Every wizard of a test reads private copies of the delivered settings and hands over
    // into a private folder.
    dir = std::make_unique<pagetest::ScratchDir>();
    const QString ether = dir->file(QStringLiteral("ether.xml"));
    const QString ntp = dir->file(QStringLiteral("ntp.xml"));
    // QFile::copy() does not overwrite and returns false if the target exists, so a pass also
    // shows that the folder was fresh. DEFAULTS_DIR is a string literal that joins with the file
    // name at compile time.
    QVERIFY(QFile::copy(QStringLiteral(DEFAULTS_DIR "/ether.xml"), ether));
    QVERIFY(QFile::copy(QStringLiteral(DEFAULTS_DIR "/ntp.xml"), ntp));
    GateSetup::setSettingsPaths(ether, ntp);
    handover = dir->file(QStringLiteral("orvida"));
    CHandoverDir::setPath(handover);
}

void TestGateSetup::cleanup()
{
    dir.reset();
    // Leaving sets it aside to end the event loop with its own status.
    QApplication::setQuitOnLastWindowClosed(true);
}

std::unique_ptr<GateSetup> TestGateSetup::configurationWizard()
{
    // The argument array lives only until this function returns, so GateSetup must be done with
    // argc and argv when its constructor ends.
    wizardtest::Arguments args({QStringLiteral("gatesetup"), QStringLiteral("config")});
    return std::make_unique<GateSetup>(args.argc(), args.argv());
}

void TestGateSetup::goTo(QWizard &wizard, int id)
{
    // currentId() is -1 before the wizard is first shown and once no page is current; the loop
    // ends then instead of clicking on.
    while (wizard.currentId() != id && wizard.currentId() != -1) {
        const int before = wizard.currentId();
        wizard.button(QWizard::NextButton)->click();
        // A click that does not move the wizard would otherwise repeat for ever. The caller is
        // left on the page where it stuck, and its next check tells.
        if (wizard.currentId() == before) break;
    }
}

void TestGateSetup::firstArgumentChoosesTheMode_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("pages");
    const QList<int> configuration{1, 2, 3, 4, 5};
    // The arguments after the first are the same in each row, so a difference in the mode can only
    // come from the first one.
    const QString offer = QStringLiteral("/nonexistent/offer");

    QTest::newRow("-pkg") << QStringList{QStringLiteral("-pkg"), QStringLiteral("x"), offer}
                          << QList<int>{0, 6};
    // Near misses of "-pkg": longer, shorter, in upper case, with no dash or two, and empty. They
    // all give the configuration pages, so the match must be exact.
    for (const char *first : {"config", "-pkgx", "-PKG", "pkg", "--pkg", "", "-pk"})
        QTest::newRow(first) << QStringList{QString::fromLatin1(first), QStringLiteral("x"), offer}
                             << configuration;
}

void TestGateSetup::firstArgumentChoosesTheMode()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, pages);
    // The program name goes in front as argv[0], which makes the row's first entry the first real
    // argument.
    wizardtest::Arguments argv(QStringList{QStringLiteral("gatesetup")} + args);
    // Package mode may tell about the missing offer file; that is not what this test is about.
    ModalCatcher catcher;
    GateSetup wizard(argv.argc(), argv.argv());
    QCOMPARE(wizard.pageIds(), pages);
    QCOMPARE(wizard.startId(), pages.first());
}

void TestGateSetup::configurationModeLooksAsExpected()
{
    auto wizard = configurationWizard();
    QCOMPARE(wizard->windowTitle(), QStringLiteral("Инсталляция"));
    QCOMPARE(wizard->startId(), 1);
    QCOMPARE(wizard->wizardStyle(), QWizard::AeroStyle);
    QVERIFY(!wizard->testOption(QWizard::HaveHelpButton));
    QVERIFY(!wizard->testOption(QWizard::NoBackButtonOnLastPage));
    // A pixmap that could not be loaded has size 0x0, so this also proves that the resources were
    // registered.
    QCOMPARE(wizard->pixmap(QWizard::LogoPixmap).size(), QSize(67, 68));
    // The casts tie each page id to its class; two pages added under swapped ids would still give
    // the right id list, but not pass here.
    QVERIFY(qobject_cast<IntroPage *>(wizard->page(PageId::Intro)));
    QVERIFY(qobject_cast<Bond0Page *>(wizard->page(PageId::Bond0)));
    QVERIFY(qobject_cast<Bond1Page *>(wizard->page(PageId::Bond1)));
    QVERIFY(qobject_cast<NtpPage *>(wizard->page(PageId::Ntp)));
    QVERIFY(qobject_cast<FinishPage *>(wizard->page(PageId::Finish)));
    // Building the wizard already handed over the default gateway.
    QCOMPARE(readFile(handover + QStringLiteral("/gate")), QByteArray("1"));
}

void TestGateSetup::nextAndBackWalkThePagesInOrder()
{
    auto wizard = configurationWizard();
    wizard->show();
    QCOMPARE(wizard->currentId(), 1);
    QAbstractButton *back = wizard->button(QWizard::BackButton);
    QAbstractButton *next = wizard->button(QWizard::NextButton);
    // Next leads from page 1 through 2, 3 and 4 to 5, then Back through 4, 3 and 2 to 1. Back is
    // checked on page 5 as well, where a wizard can be set to hide it.
    for (int id = 2; id <= 5; ++id) {
        next->click();
        QCOMPARE(wizard->currentId(), id);
        QVERIFY(back->isVisible());
        QVERIFY(back->isEnabled());
    }
    QVERIFY(wizard->button(QWizard::FinishButton)->isVisible());
    QVERIFY(!wizard->button(QWizard::HelpButton)->isVisible());
    for (int id = 4; id >= 1; --id) {
        back->click();
        QCOMPARE(wizard->currentId(), id);
    }
}

void TestGateSetup::pagesShowTheSettingsFiles()
{
    // The wizard is not shown in this test, so the fields must be filled while it is being built
    // and not when a page is entered.
    auto wizard = configurationWizard();
    // Hides the file's field() inside this test and returns the text instead of the widget.
    const auto field = [&](int id, const char *label) {
        return pagetest::buddyOf<QLineEdit>(wizard->page(id), QString::fromUtf8(label))->text();
    };
    QCOMPARE(field(PageId::Bond0, "&IP-адрес:"), QStringLiteral("192.168.1.1"));
    QCOMPARE(field(PageId::Bond1, "&IP-адрес:"), QStringLiteral("192.168.2.1"));
    QCOMPARE(field(PageId::Ntp, "&IP-адрес сервера:"), QStringLiteral("192.168.1.100"));
}

void TestGateSetup::finishWritesTheServicesFileAndCloses_data()
{
    QTest::addColumn<bool>("ntp");
    QTest::addColumn<bool>("networking");
    QTest::addColumn<QByteArray>("services");
    // The file has one name per line, ntp first. The networking box stands for the line "network",
    // not for its own name.
    QTest::newRow("both") << true << true << QByteArray("ntp\nnetwork\n");
    QTest::newRow("ntp") << true << false << QByteArray("ntp\n");
    QTest::newRow("networking") << false << true << QByteArray("network\n");
    // With neither box checked the old lines must still go, which leaves no names in the file.
    QTest::newRow("none") << false << false << QByteArray("");
}

void TestGateSetup::finishWritesTheServicesFileAndCloses()
{
    QFETCH(bool, ntp);
    QFETCH(bool, networking);
    QFETCH(QByteArray, services);

    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Finish);
    QWidget *page = wizard->currentPage();
    // Both boxes are set in each row because they start out checked: the tests that leave them
    // alone get both names in the file.
    page->findChild<QCheckBox *>(QStringLiteral("ntpCheckBox"))->setChecked(ntp);
    page->findChild<QCheckBox *>(QStringLiteral("networkingCheckBox"))->setChecked(networking);
    // An older file from an earlier run is replaced.
    QVERIFY(pagetest::writeFile(handover + QStringLiteral("/services"), "old\nlines\n"));

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    ModalCatcher catcher;
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(readFile(handover + QStringLiteral("/services")), services);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    QVERIFY(!wizard->isVisible());
    QCOMPARE(catcher.count(), 0);
}

void TestGateSetup::finishThatCannotWriteStaysOpen()
{
    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Finish);
    const QString services = handover + QStringLiteral("/services");
    // A folder in place of the file stops the write even for root, whom file permissions would not
    // stop.
    QVERIFY(QDir().mkdir(services));

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    ModalCatcher catcher;
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    // The file's path, "/tmp/orvida/services" for the program.
    QCOMPARE(catcher.boxes().first().text, QStringLiteral("Ошибка записи файла ") + services);
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->currentId(), int(PageId::Finish));
    QCOMPARE(accepted.count(), 0);

    // The operator clears the obstacle and presses the button again.
    QVERIFY(QDir().rmdir(services));
    // Nothing but the obstacle changed since the first press, so this shows that a failed finish
    // leaves the wizard ready for another one.
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
    QCOMPARE(accepted.count(), 1);
}

// Follows one failed settings write to its end: a box at the first keystroke that fails, another
// at a finish that still cannot write, and success once there is room. The services file must not
// appear before the settings are on disk.
void TestGateSetup::finishWritesTheSettingsAWriteMissedFirst()
{
    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Bond0);
    auto *address =
        pagetest::buddyOf<QLineEdit>(wizard->currentPage(), QStringLiteral("&IP-адрес:"));
    const QString ether = dir->file(QStringLiteral("ether.xml"));
    const QByteArray delivered = readFile(ether);
    const QString services = handover + QStringLiteral("/services");

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    ModalCatcher catcher;
    {
        // The settings no longer fit on the disk; the small hand-over files still do.
        const storetest::BrokenWrites full(storetest::WriteFailure::SizeLimit, dir->path());
        // Without this check the test could go on with writes that work, and then prove nothing.
        QVERIFY(full.active());
        address->selectAll();
        // Twelve characters and a Backspace make thirteen edits of the field, and still only one
        // box may come.
        QTest::keyClicks(address, QStringLiteral("192.168.1.29"));
        QTest::keyClick(address, Qt::Key_Backspace);
        QCOMPARE(address->text(), QStringLiteral("192.168.1.2"));
        // One box for the failing file, not one per keystroke.
        QCOMPARE(catcher.count(), 1);
        // The failed writes must leave the delivered file whole, not cut short at the size limit.
        QCOMPARE(readFile(ether), delivered);

        goTo(*wizard, PageId::Finish);
        wizard->button(QWizard::FinishButton)->click();
        // The finish tries the settings again and tells of the failure a second time, although the
        // typing had already raised its box.
        QCOMPARE(catcher.count(), 2);
        QVERIFY(wizard->isVisible());
        QCOMPARE(accepted.count(), 0);
        // The hand-over folder could still take this small file, so its absence shows that the
        // finish stopped at the settings.
        QVERIFY(!QFile::exists(services));
    }
    for (const ModalCatcher::Box &box : catcher.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Инсталляция"));
        QCOMPARE(box.text, QStringLiteral("Ошибка записи файла ") + ether);
    }

    // There is room again: the finish writes what the field shows, then hands on.
    wizard->button(QWizard::FinishButton)->click();
    QVERIFY(readFile(ether).contains("<ADDRESS>address 192.168.1.2</ADDRESS>"));
    QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(catcher.count(), 2);
}

void TestGateSetup::finishChecksTheGateFile_data()
{
    QTest::addColumn<bool>("untrusted"); // else the gate file is gone
    QTest::newRow("gate file removed") << false;
    QTest::newRow("folder writable by others") << true;
}

void TestGateSetup::finishChecksTheGateFile()
{
    QFETCH(bool, untrusted);

    auto wizard = configurationWizard();
    wizard->show();
    // Choosing the second gateway makes the expected content "2". With the default "1" the test
    // could not tell the operator's choice from the value written when the wizard was built.
    QTest::mouseClick(
        wizard->currentPage()->findChild<QAbstractButton *>(QStringLiteral("gateway2Button")),
        Qt::LeftButton);
    goTo(*wizard, PageId::Finish);
    const QString gate = handover + QStringLiteral("/gate");
    const QString services = handover + QStringLiteral("/services");
    // The removal only succeeds if the file was there, so it also shows that the click had written
    // it.
    QVERIFY(QFile::remove(gate));
    // Mode 0777 lets every user write to the folder, and the finish must then refuse to put its
    // files there.
    if (untrusted) QCOMPARE(::chmod(QFile::encodeName(handover).constData(), 0777), 0);

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    ModalCatcher catcher;
    wizard->button(QWizard::FinishButton)->click();
    if (untrusted) {
        QCOMPARE(catcher.count(), 1);
        // The box names the gate file, not the services file: the gate comes first, and its
        // failure ends the finish before the services are written.
        QCOMPARE(catcher.boxes().first().text, QStringLiteral("Ошибка записи файла ") + gate);
        QVERIFY(wizard->isVisible());
        QCOMPARE(accepted.count(), 0);
        QVERIFY(!QFile::exists(gate));
        QVERIFY(!QFile::exists(services));
    } else {
        QCOMPARE(catcher.count(), 0);
        // The lost file is written again without a box, with the choice made on the first page.
        QCOMPARE(readFile(gate), QByteArray("2"));
        QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
        QCOMPARE(accepted.count(), 1);
    }
}

void TestGateSetup::findingsFollowTheTyping()
{
    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Bond0);
    QLineEdit *address = field(*wizard, PageId::Bond0, "&IP-адрес:");
    QLineEdit *gateway = field(*wizard, PageId::Bond0, "&Шлюз:");
    // The delivered settings give none.
    QVERIFY(findingsShown(wizard->page(PageId::Bond0)).isEmpty());

    ModalCatcher catcher;
    gateway->selectAll();
    QTest::keyClick(gateway, Qt::Key_Delete);
    const QString typed = QStringLiteral("10.0.0.1");
    // The checks stand before the key press, so they see the field empty, then "1", "10" and so on
    // up to "10.0.0.". The complete address is looked at only after the loop.
    for (const QChar c : typed) {
        // Half typed: whatever it may become, it is no finding yet.
        QVERIFY2(findingsShown(wizard->page(PageId::Bond0)).isEmpty(), qPrintable(gateway->text()));
        QVERIFY(!findingMark(gateway));
        QTest::keyClicks(gateway, QString(c));
    }
    const QString outside = QStringLiteral("bond0: шлюз 10.0.0.1 вне подсети 192.168.1.0/24");
    QCOMPARE(findingsShown(wizard->page(PageId::Bond0)), QStringList{outside});
    QVERIFY(findingMark(gateway));
    QCOMPARE(findingMark(gateway)->toolTip(), outside);
    QVERIFY(!findingMark(address));

    // The operator moves the interface instead: the gateway is in its subnet again.
    pagetest::retype(address, QStringLiteral("10.0.0.5"));
    QVERIFY(findingsShown(wizard->page(PageId::Bond0)).isEmpty());
    QVERIFY(!findingMark(gateway));
    // Then the gateway becomes the address itself.
    QTest::keyClick(gateway, Qt::Key_Backspace);
    // Backspace leaves "10.0.0.", which counts as half typed again and not as a wrong gateway.
    QVERIFY(findingsShown(wizard->page(PageId::Bond0)).isEmpty());
    QTest::keyClick(gateway, '5');
    QCOMPARE(findingsShown(wizard->page(PageId::Bond0)),
             QStringList{QStringLiteral("bond0: шлюз 10.0.0.5 совпадает с IP-адресом интерфейса")});
    pagetest::retype(gateway, QStringLiteral("10.0.0.254"));
    QVERIFY(findingsShown(wizard->page(PageId::Bond0)).isEmpty());
    // The checks only show: every keystroke was written, and no box came.
    QVERIFY(readFile(dir->file(QStringLiteral("ether.xml")))
                .contains("<GATEWAY>gateway 10.0.0.254</GATEWAY>"));
    QCOMPARE(catcher.count(), 0);
}

void TestGateSetup::aFindingOfBothInterfacesShowsOnBothPages()
{
    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Bond1);
    pagetest::retype(field(*wizard, PageId::Bond1, "&IP-адрес:"), QStringLiteral("192.168.1.2"));

    const QString same = QStringLiteral("bond0 и bond1: одна и та же подсеть 192.168.1.0/24");
    QCOMPARE(findingsShown(wizard->page(PageId::Bond1)), QStringList{same});
    // The page not shown is up to date when the operator goes back to it.
    QCOMPARE(findingsShown(wizard->page(PageId::Bond0)), QStringList{same});
    // Address and mask together make the subnet, so both carry the mark; the gateway has no part
    // in this finding and stays without one.
    QVERIFY(findingMark(field(*wizard, PageId::Bond0, "&IP-адрес:")));
    QVERIFY(findingMark(field(*wizard, PageId::Bond0, "&Маска сети:")));
    QVERIFY(!findingMark(field(*wizard, PageId::Bond0, "&Шлюз:")));
    QVERIFY(findingsShown(wizard->page(PageId::Ntp)).isEmpty());

    // The time server on the node's own address shows on its page.
    goTo(*wizard, PageId::Ntp);
    pagetest::retype(field(*wizard, PageId::Ntp, "&IP-адрес сервера:"),
                     QStringLiteral("192.168.1.1"));
    QCOMPARE(findingsShown(wizard->page(PageId::Ntp)),
             QStringList{QStringLiteral(
                 "ntp: IP-адрес сервера 192.168.1.1 — собственный адрес узла (bond0)")});
}

void TestGateSetup::finishAsksWhenTheCheckFindsSomething_data()
{
    QTest::addColumn<bool>("finish"); // the answer: "Да", else "Нет"
    QTest::newRow("Нет") << false;
    QTest::newRow("Да") << true;
}

void TestGateSetup::finishAsksWhenTheCheckFindsSomething()
{
    QFETCH(bool, finish);

    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Bond1);
    pagetest::retype(field(*wizard, PageId::Bond1, "&Шлюз:"), QStringLiteral("10.0.0.1"));
    goTo(*wizard, PageId::Ntp);
    QLineEdit *server = field(*wizard, PageId::Ntp, "&IP-адрес сервера:");
    pagetest::retype(server, QString());
    // An empty server is a finding only at the finish.
    QVERIFY(findingsShown(wizard->page(PageId::Ntp)).isEmpty());
    goTo(*wizard, PageId::Finish);
    const QString services = handover + QStringLiteral("/services");

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    // The catcher answers the question with the given button, so it must be in place before the
    // click opens the box.
    ModalCatcher catcher(finish ? QMessageBox::Yes : QMessageBox::No);
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(catcher.count(), 1);
    const ModalCatcher::Box question = catcher.boxes().first();
    QCOMPARE(question.title, QStringLiteral("Инсталляция"));
    const QString gatewayFinding =
        QStringLiteral("bond1: шлюз 10.0.0.1 вне подсети 192.168.2.0/24");
    const QString twoGateways = QStringLiteral(
        "bond0 и bond1: два шлюза по умолчанию (192.168.1.254 и 10.0.0.1), оставьте один");
    const QString serverFinding = QStringLiteral("ntp: IP-адрес сервера не указан");
    // The findings stand one to a line, in the order bond1, both interfaces, ntp; a blank line
    // sets the question apart.
    QCOMPARE(question.text, gatewayFinding + QStringLiteral("\n") + twoGateways +
                                QStringLiteral("\n") + serverFinding +
                                QStringLiteral("\n\nЗавершить с этими настройками?"));
    // Enter pressed without reading must not finish the wizard, so "Нет" is the default.
    QCOMPARE(question.defaultButton, QMessageBox::No);

    if (finish) {
        QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!wizard->isVisible());
        // The settings are as typed: the check changed nothing.
        QVERIFY(readFile(dir->file(QStringLiteral("ether.xml")))
                    .contains("<GATEWAY>gateway 10.0.0.1</GATEWAY>"));
        // An emptied server field leaves no server_ip element in the file, rather than an empty
        // one.
        QVERIFY(!readFile(dir->file(QStringLiteral("ntp.xml"))).contains("<server_ip>"));
        return;
    }
    // "Нет": back on the page of the first finding, nothing handed on.
    QVERIFY(wizard->isVisible());
    // The first finding in the list belongs to bond1 alone, so the wizard returns there, although
    // the second one concerns bond0 as well.
    QCOMPARE(wizard->currentId(), int(PageId::Bond1));
    QCOMPARE(accepted.count(), 0);
    QVERIFY(!QFile::exists(services));
    // Every page shows what the question listed, the empty server too, until the next edit.
    QCOMPARE(findingsShown(wizard->page(PageId::Bond1)),
             (QStringList{gatewayFinding, twoGateways}));
    QCOMPARE(findingsShown(wizard->page(PageId::Bond0)), QStringList{twoGateways});
    QCOMPARE(findingsShown(wizard->page(PageId::Ntp)), QStringList{serverFinding});
    QVERIFY(findingMark(server));
    QTest::keyClicks(field(*wizard, PageId::Bond1, "&Шлюз:"), QStringLiteral("0"));
    QVERIFY(findingsShown(wizard->page(PageId::Ntp)).isEmpty());
}

void TestGateSetup::leavingWithoutFinishEndsWithItsOwnStatus_data()
{
    QTest::addColumn<QString>("way");
    // QTestData turns a plain string literal into a QString, so it fits the column's type.
    QTest::newRow("Отмена") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close button") << "close";
}

void TestGateSetup::leavingWithoutFinishEndsWithItsOwnStatus()
{
    QFETCH(QString, way);

    // A services file of an earlier run goes as the wizard starts: only a finish hands one on.
    const QString services = handover + QStringLiteral("/services");
    // Written through the program's own class, because the hand-over folder does not exist yet at
    // this point.
    QVERIFY(CHandoverDir::writeFile(QStringLiteral("services"), "ntp\nnetwork\n"));
    auto wizard = configurationWizard();
    // The old file must be gone once the wizard is built, before it is even shown. Otherwise
    // leaving early would hand on the services of the earlier run.
    QVERIFY(!QFile::exists(services));
    wizard->show();
    goTo(*wizard, PageId::Bond0);
    pagetest::retype(field(*wizard, PageId::Bond0, "&IP-адрес:"), QStringLiteral("10.0.0.7"));

    // Cancel, Escape and the close button must all end with the same status, 6, so that a caller
    // can tell them from a finish.
    QCOMPARE(wizardtest::leave(*wizard, way), 6);
    QVERIFY(!wizard->isVisible());
    // What was typed stays; nothing is handed on to be applied.
    QVERIFY(readFile(dir->file(QStringLiteral("ether.xml")))
                .contains("<ADDRESS>address 10.0.0.7</ADDRESS>"));
    QVERIFY(!QFile::exists(services));
}

void TestGateSetup::longValuesKeepTheWindowOnTheScreen()
{
    // A 300-character address from the file, shown with its finding on the page: the window
    // still fits a 1024x768 screen.
    const QString ether = dir->file(QStringLiteral("ether.xml"));
    QByteArray text = readFile(ether);
    text.replace("address 192.168.1.1<", "address 10." + QByteArray(300, '7') + '<');
    QVERIFY(pagetest::writeFile(ether, text));
    auto wizard = configurationWizard();
    wizard->show();
    goTo(*wizard, PageId::Bond0);
    QTest::keyClick(field(*wizard, PageId::Bond0, "&Шлюз:"), Qt::Key_Backspace);
    QVERIFY(!findingsShown(wizard->page(PageId::Bond0)).isEmpty());
    // The minimum hint is the width below which the layout cannot shrink; the second check is for
    // the width it asks for by itself.
    QVERIFY2(wizard->minimumSizeHint().width() <= 1024,
             qPrintable(QString::number(wizard->minimumSizeHint().width())));
    QVERIFY2(wizard->sizeHint().width() <= 1024,
             qPrintable(QString::number(wizard->sizeHint().width())));
}

void TestGateSetup::aRefusedFileIsNeitherSavedNorHandedOn()
{
    // ntp.xml cannot be read: its page says so, and the finish tells that its settings were not
    // saved, hands on only the network for a restart and ends with a status of its own.
    const QString ntp = dir->file(QStringLiteral("ntp.xml"));
    // Neither element is closed, so the parser meets the end of the file in the middle of the
    // text.
    QVERIFY(pagetest::writeFile(ntp, "<ntp><server_ip>server 10.0.0.1"));
    ModalCatcher catcher;
    auto wizard = configurationWizard();
    QCOMPARE(catcher.count(), 1);
    // The column is the length of the text: 5 characters for <ntp>, 11 for <server_ip>, 7 for
    // "server " and 8 for the address make 31.
    const QString reason = QStringLiteral("ошибка XML в строке 1, столбец 31: ");
    QVERIFY2(catcher.boxes().first().informativeText.startsWith(QStringLiteral("Ошибка XML")),
             qPrintable(catcher.boxes().first().informativeText));
    auto *note = wizard->page(PageId::Ntp)->findChild<QLabel *>(QStringLiteral("noSettingsLabel"));
    QVERIFY2(note->text().startsWith(QStringLiteral("Файл %1 не принят: ").arg(ntp) + reason),
             qPrintable(note->text()));
    wizard->show();

    goTo(*wizard, PageId::Finish);
    // Its service cannot be chosen for a restart; the other one still can.
    auto *ntpBox =
        wizard->page(PageId::Finish)->findChild<QCheckBox *>(QStringLiteral("ntpCheckBox"));
    auto *networkBox =
        wizard->page(PageId::Finish)->findChild<QCheckBox *>(QStringLiteral("networkingCheckBox"));
    // Unchecked and disabled at once: the operator cannot ask for a restart of a service whose
    // settings were never read.
    QVERIFY(!ntpBox->isChecked() && !ntpBox->isEnabled());
    QVERIFY(networkBox->isChecked() && networkBox->isEnabled());
    // The wizard does close here, unlike after a failed write, but the status tells the caller
    // that not everything was saved.
    QCOMPARE(wizardtest::leave(*wizard, QStringLiteral("finish")), GateSetup::NotSavedStatus);
    QCOMPARE(catcher.count(), 2);
    QVERIFY2(
        catcher.boxes().last().text.startsWith(
            QStringLiteral("Настройки службы времени не сохранены: файл %1 не принят (").arg(ntp) +
            reason),
        qPrintable(catcher.boxes().last().text));
    QCOMPARE(readFile(handover + QStringLiteral("/services")), QByteArray("network\n"));
    // The refused file stays as it was to the last byte, so what stands in it is not lost to a
    // file built from nothing.
    QCOMPARE(readFile(ntp), QByteArray("<ntp><server_ip>server 10.0.0.1"));
}

void TestGateSetup::anEarlierServicesFileThatCannotGoIsTold()
{
    // A folder in its place cannot be unlinked, even by root: whatever runs next would take it
    // for services to restart, so the operator hears of it before typing anything.
    const QString services = handover + QStringLiteral("/services");
    // mkpath() makes the hand-over folder too, which does not exist before the first wizard of the
    // test.
    QVERIFY(QDir().mkpath(services));
    ModalCatcher catcher;
    auto wizard = configurationWizard();
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    // Linux answers unlink() on a folder with EISDIR, and the box ends with the system's text for
    // it. Both values go into one arg() call, which fills the places in a single pass, so a "%" in
    // the path is not taken for a place.
    QCOMPARE(catcher.boxes().first().text,
             QStringLiteral("Ошибка удаления файла %1\n%1: %2")
                 .arg(services, QString::fromLocal8Bit(std::strerror(EISDIR))));
    // The finish cannot put its file there either, and says so.
    wizard->show();
    goTo(*wizard, PageId::Finish);
    wizard->button(QWizard::FinishButton)->click();
    // The box from the start and the one from the finish make two. The wizard stays open, as with
    // other writes that fail.
    QCOMPARE(catcher.count(), 2);
    QVERIFY(wizard->isVisible());
}

void TestGateSetup::theLogSaysWhatAFailedWriteLeftOut()
{
    // The log gets a folder of its own, because the one with the settings is made unwritable for
    // the program below.
    pagetest::ScratchDir logDir;
    CRunLog log(logDir.file(QStringLiteral("log/gatesetup.log")));
    QVERIFY(log.open());
    CRunLog::install(&log);
    auto wizard = configurationWizard();
    wizard->show();
    QLineEdit *address = field(*wizard, PageId::Bond0, "&IP-адрес:");
    const QString ether = dir->file(QStringLiteral("ether.xml"));
    ModalCatcher catcher;
    {
        // The object covers the typing and the reject() alike, so the address cannot reach the
        // file on the way out either.
        const storetest::BrokenWrites gone(storetest::WriteFailure::FolderOpenToOthers,
                                           dir->path());
        QVERIFY(gone.active());
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("10.0.0.7"));
        QCOMPARE(catcher.count(), 1);
        wizard->reject();
    }
    // Taken out before the file is read, and before log goes out of scope while still installed.
    CRunLog::install(nullptr);
    // The field's value is a change of the run, but the file never got it.
    const QString text = QString::fromUtf8(readFile(log.path()));
    // The entry goes from the value read at the start straight to the last one typed, without the
    // steps between.
    QVERIFY2(text.contains(QStringLiteral("changed: bond0 ADDRESS: address 192.168.1.1 → address "
                                          "10.0.0.7")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("not saved: the last write of %1 failed").arg(ether)),
             qPrintable(text));
    // Only the file whose write failed may be named; ntp.xml was not edited.
    QVERIFY(!text.contains(QStringLiteral("ntp.xml failed")));
}

void TestGateSetup::toolkitGetsTheWindowsStyle()
{
    // The style belongs to the whole application and stays set afterwards. Slots run in the order
    // of their declaration, and this one is the last, so the other tests do not see it.
    setUpToolkit(*qApp);
    // Styles made by QStyleFactory carry their key in lower case as object name, which makes it
    // possible to tell them apart here.
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("windows"));
}

QTEST_MAIN(TestGateSetup)
#include "tst_gatesetup.moc"
