/*
 * Drives an IntroPage against a handover folder in a scratch directory and checks both what it
 * shows and what it leaves on disk. Each test points CHandoverDir at its own path before it builds
 * the page, because building the page already writes the gate file. Clicks then go to the radio
 * buttons, and the file or the folder is read back.
 */
#include "chandoverdir.h"
#include "intropage.h"
#include "pagetestutil.h"

#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QWizard>
#include <QtTest>

#include <sys/stat.h>

using pagetest::readFile;

class TestIntroPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheChoiceWithGateway1Selected();
    void writesGateway1AsSoonAsItExists();
    void eachClickRewritesTheGateFile_data();
    void eachClickRewritesTheGateFile();
    void anUntrustedFolderGetsNoGateFile();

private:
    static QRadioButton *button(const QWidget *page, const char *name)
    {
        // The lookup goes by object name, so a button renamed in the page must be renamed in these
        // tests too; findChild() gives null for a name it does not find.
        return page->findChild<QRadioButton *>(QString::fromLatin1(name));
    }
};

void TestIntroPage::initTestCase()
{
    // Resources linked in from a static library are not registered on their own; the argument is
    // the base name of the .qrc file.
    Q_INIT_RESOURCE(gatesetup);
}

void TestIntroPage::showsTheChoiceWithGateway1Selected()
{
    pagetest::ScratchDir dir;
    CHandoverDir::setPath(dir.file(QStringLiteral("orvida")));
    IntroPage page;

    QCOMPARE(page.title(), QStringLiteral("Установка ПО ПТК СКУ \"ОРВИДА\""));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("promptLabel"))->text(),
             QStringLiteral("Выберите метод установки:\n"));
    QCOMPARE(button(&page, "gateway1Button")->text(), QStringLiteral("Установить ПО &Шлюз 1"));
    // The ampersand marks the Alt letter, which differs between the two choices: Ш for the first,
    // л for the second.
    QCOMPARE(button(&page, "gateway2Button")->text(), QStringLiteral("Установить ПО Ш&люз 2"));
    QVERIFY(button(&page, "gateway1Button")->isChecked());
    QVERIFY(!button(&page, "gateway2Button")->isChecked());
    QCOMPARE(page.pixmap(QWizard::WatermarkPixmap).size(), QSize(260, 450));
    // Room for the watermark beside the page in a 640-pixel wizard.
    QCOMPARE(page.minimumWidth(), 380);
    QCOMPARE(page.maximumWidth(), 380);
    QCOMPARE(page.nextId(), 2);
}

void TestIntroPage::writesGateway1AsSoonAsItExists()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    // The folder must be absent here, so that the mode checked below is the one the page gave it.
    QVERIFY(!QFile::exists(folder));

    IntroPage page;
    QCOMPARE(readFile(folder + QStringLiteral("/gate")), QByteArray("1"));
    struct stat st;
    // lstat() does not follow a symbolic link, and the mask 07777 drops only the file type, so a
    // set-group-ID or sticky bit would fail the comparison as well.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
}

void TestIntroPage::eachClickRewritesTheGateFile_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("gate");

    QTest::newRow("gateway 2") << QStringList{QStringLiteral("gateway2Button")} << QByteArray("2");
    QTest::newRow("2 then 1") << QStringList{QStringLiteral("gateway2Button"),
                                             QStringLiteral("gateway1Button")}
                              << QByteArray("1");
    // The second click changes no selection, so a page that wrote only on a change would leave the
    // removed file missing.
    QTest::newRow("2 twice") << QStringList{QStringLiteral("gateway2Button"),
                                            QStringLiteral("gateway2Button")}
                             << QByteArray("2");
}

void TestIntroPage::eachClickRewritesTheGateFile()
{
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, gate);

    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    IntroPage page;
    page.show();
    const QString gateFile = folder + QStringLiteral("/gate");
    for (const QString &name : clicks) {
        // Each click writes anew, also on the button already selected.
        QVERIFY(QFile::remove(gateFile));
        QTest::mouseClick(button(&page, name.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(QFile::exists(gateFile));
    }
    QCOMPARE(readFile(gateFile), gate);
}

void TestIntroPage::anUntrustedFolderGetsNoGateFile()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    QVERIFY(QDir().mkdir(folder));
    // The mode that mkdir() gives is cut by the umask, while chmod() sets 0777 exactly.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    CHandoverDir::setPath(folder);

    IntroPage page;
    page.show();
    QTest::mouseClick(button(&page, "gateway2Button"), Qt::LeftButton);
    QVERIFY(button(&page, "gateway2Button")->isChecked());
    // Hidden entries count too, so a leftover dot file would also fail the test. The selection
    // itself still follows the click.
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_MAIN(TestIntroPage)
#include "tst_intropage.moc"
