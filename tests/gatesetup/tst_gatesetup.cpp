#include "chandoverdir.h"
#include "gatesetup.h"
#include "modalcatcher.h"
#include "pageids.h"
#include "pagetestutil.h"
#include "config/storetestutil.h"
#include "toolkitsetup.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

#include <memory>
#include <vector>

using pagetest::readFile;

namespace
{

// An argument vector as main() gets it, terminated by a null entry.
class Args
{
public:
    explicit Args(const QStringList &args)
    {
        for (const QString &arg : args)
            m_storage.push_back(arg.toUtf8());
        for (QByteArray &arg : m_storage)
            m_argv.push_back(arg.data());
        m_argv.push_back(nullptr);
    }
    int argc() const { return int(m_argv.size()) - 1; }
    char **argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_argv;
};

} // namespace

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
    void toolkitGetsTheWindowsStyle();

private:
    std::unique_ptr<GateSetup> configurationWizard();
    static void goTo(QWizard &wizard, int id);

    std::unique_ptr<pagetest::ScratchDir> dir;
    QString handover;
};

void TestGateSetup::initTestCase()
{
    Q_INIT_RESOURCE(gatesetup);
}

void TestGateSetup::init()
{
    // Every wizard of a test reads private copies of the delivered settings and hands over
    // into a private folder.
    dir = std::make_unique<pagetest::ScratchDir>();
    const QString ether = dir->file(QStringLiteral("ether.xml"));
    const QString ntp = dir->file(QStringLiteral("ntp.xml"));
    QVERIFY(QFile::copy(QStringLiteral(DEFAULTS_DIR "/ether.xml"), ether));
    QVERIFY(QFile::copy(QStringLiteral(DEFAULTS_DIR "/ntp.xml"), ntp));
    GateSetup::setSettingsPaths(ether, ntp);
    handover = dir->file(QStringLiteral("orvida"));
    CHandoverDir::setPath(handover);
}

void TestGateSetup::cleanup()
{
    dir.reset();
}

std::unique_ptr<GateSetup> TestGateSetup::configurationWizard()
{
    Args args({QStringLiteral("gatesetup"), QStringLiteral("config")});
    return std::make_unique<GateSetup>(args.argc(), args.argv());
}

void TestGateSetup::goTo(QWizard &wizard, int id)
{
    while (wizard.currentId() != id && wizard.currentId() != -1) {
        const int before = wizard.currentId();
        wizard.button(QWizard::NextButton)->click();
        if (wizard.currentId() == before) break;
    }
}

void TestGateSetup::firstArgumentChoosesTheMode_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("pages");
    const QList<int> configuration{1, 2, 3, 4, 5};
    const QString offer = QStringLiteral("/nonexistent/offer");

    QTest::newRow("-pkg") << QStringList{QStringLiteral("-pkg"), QStringLiteral("x"), offer}
                          << QList<int>{0, 6};
    for (const char *first : {"config", "-pkgx", "-PKG", "pkg", "--pkg", "", "-pk"})
        QTest::newRow(first) << QStringList{QString::fromLatin1(first), QStringLiteral("x"), offer}
                             << configuration;
}

void TestGateSetup::firstArgumentChoosesTheMode()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, pages);
    Args argv(QStringList{QStringLiteral("gatesetup")} + args);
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
    QCOMPARE(wizard->pixmap(QWizard::LogoPixmap).size(), QSize(67, 68));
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
    auto wizard = configurationWizard();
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
    QTest::newRow("both") << true << true << QByteArray("ntp\nnetwork\n");
    QTest::newRow("ntp") << true << false << QByteArray("ntp\n");
    QTest::newRow("networking") << false << true << QByteArray("network\n");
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
    wizard->button(QWizard::FinishButton)->click();
    QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
    QCOMPARE(accepted.count(), 1);
}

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
        QVERIFY(full.active());
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("19"));
        QTest::keyClick(address, Qt::Key_Backspace);
        QCOMPARE(address->text(), QStringLiteral("1"));
        // One box for the failing file, not one per keystroke.
        QCOMPARE(catcher.count(), 1);
        QCOMPARE(readFile(ether), delivered);

        goTo(*wizard, PageId::Finish);
        wizard->button(QWizard::FinishButton)->click();
        QCOMPARE(catcher.count(), 2);
        QVERIFY(wizard->isVisible());
        QCOMPARE(accepted.count(), 0);
        QVERIFY(!QFile::exists(services));
    }
    for (const ModalCatcher::Box &box : catcher.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Инсталляция"));
        QCOMPARE(box.text, QStringLiteral("Ошибка записи файла ") + ether);
    }

    // There is room again: the finish writes what the field shows, then hands on.
    wizard->button(QWizard::FinishButton)->click();
    QVERIFY(readFile(ether).contains("<ADDRESS>address 1</ADDRESS>"));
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
    QTest::mouseClick(
        wizard->currentPage()->findChild<QAbstractButton *>(QStringLiteral("gateway2Button")),
        Qt::LeftButton);
    goTo(*wizard, PageId::Finish);
    const QString gate = handover + QStringLiteral("/gate");
    const QString services = handover + QStringLiteral("/services");
    QVERIFY(QFile::remove(gate));
    if (untrusted) QCOMPARE(::chmod(QFile::encodeName(handover).constData(), 0777), 0);

    QSignalSpy accepted(wizard.get(), &QDialog::accepted);
    ModalCatcher catcher;
    wizard->button(QWizard::FinishButton)->click();
    if (untrusted) {
        QCOMPARE(catcher.count(), 1);
        QCOMPARE(catcher.boxes().first().text, QStringLiteral("Ошибка записи файла ") + gate);
        QVERIFY(wizard->isVisible());
        QCOMPARE(accepted.count(), 0);
        QVERIFY(!QFile::exists(gate));
        QVERIFY(!QFile::exists(services));
    } else {
        QCOMPARE(catcher.count(), 0);
        QCOMPARE(readFile(gate), QByteArray("2"));
        QCOMPARE(readFile(services), QByteArray("ntp\nnetwork\n"));
        QCOMPARE(accepted.count(), 1);
    }
}

void TestGateSetup::toolkitGetsTheWindowsStyle()
{
    setUpToolkit(*qApp);
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("windows"));
}

QTEST_MAIN(TestGateSetup)
#include "tst_gatesetup.moc"
