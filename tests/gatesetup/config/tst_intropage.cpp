/*
 * Checks the wizard page that offers gateway 1 or 2 and keeps the choice as a single digit in the
 * file "gate" of the handover folder. Each test points CHandoverDir at a folder inside a scratch
 * directory before it builds the page, because the constructor already reads and writes there. The
 * tests follow that file from the page's start, through clicks on the radio buttons, to the check
 * made by ensureGateFile. The content tells what was written, the inode whether the file was
 * replaced, and ModalCatcher counts the error boxes.
 */
#include "chandoverdir.h"
#include "config/intropage.h"
#include "modalcatcher.h"
#include "pagetestutil.h"

#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QWizard>
#include <QtTest>

#include <sys/stat.h>

using pagetest::inode;
using pagetest::readFile;

class TestIntroPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheChoiceWithGateway1Selected();
    void writesGateway1AsSoonAsItExists();
    void startsFromTheChoiceHandedOver_data();
    void startsFromTheChoiceHandedOver();
    void eachClickRewritesTheGateFile_data();
    void eachClickRewritesTheGateFile();
    void anUntrustedFolderGetsNoGateFileAndABox();
    void finishCheckRewritesAGateFileThatIsNotCurrent_data();
    void finishCheckRewritesAGateFileThatIsNotCurrent();

private:
    static QRadioButton *button(const QWidget *page, const char *name)
    {
        return page->findChild<QRadioButton *>(QString::fromLatin1(name));
    }
};

void TestIntroPage::initTestCase()
{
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
    // The ampersands are part of text() and mark the shortcut letters. They sit on different
    // letters, "Ш" here and "л" below, so the two shortcuts do not clash.
    QCOMPARE(button(&page, "gateway1Button")->text(), QStringLiteral("Установить ПО &Шлюз 1"));
    QCOMPARE(button(&page, "gateway2Button")->text(), QStringLiteral("Установить ПО Ш&люз 2"));
    QVERIFY(button(&page, "gateway1Button")->isChecked());
    QVERIFY(!button(&page, "gateway2Button")->isChecked());
    QCOMPARE(page.pixmap(QWizard::WatermarkPixmap).size(), QSize(260, 450));
    // Room for the watermark beside the page in a 640-pixel wizard.
    QCOMPARE(page.minimumWidth(), 380);
    // Together with the equal minimum this fixes the width: 640 less the watermark's 260 leaves
    // 380.
    QCOMPARE(page.maximumWidth(), 380);
    QCOMPARE(page.nextId(), 2);
}

void TestIntroPage::writesGateway1AsSoonAsItExists()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    // The folder is missing on purpose: the page has to create it as well as the file.
    QVERIFY(!QFile::exists(folder));

    IntroPage page;
    QCOMPARE(readFile(folder + QStringLiteral("/gate")), QByteArray("1"));
    // With 0755 others may enter and list the folder, but only its owner may create or replace
    // files in it.
    QCOMPARE(pagetest::modeOf(folder), mode_t(0755));
}

void TestIntroPage::startsFromTheChoiceHandedOver_data()
{
    QTest::addColumn<QByteArray>("found"); // null: no gate file
    QTest::addColumn<bool>("gateway2");
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("gateway 2") << QByteArray("2") << true << false;
    QTest::newRow("gateway 1") << QByteArray("1") << false << false;
    // The line end does not hide the choice, so gateway 2 is selected, but the file is not exactly
    // "2" and is replaced by the bare digit.
    QTest::newRow("gateway 2, line end typed by hand") << QByteArray("2\n") << true << true;
    QTest::newRow("something else") << QByteArray("3") << false << true;
    // Starting with a 2 is not enough: "22" counts as no valid choice and falls back to gateway 1.
    QTest::newRow("longer") << QByteArray("22") << false << true;
    // QByteArray("") is empty but not null, so this row puts down a file of zero length, while the
    // null array of the next row puts down none.
    QTest::newRow("empty") << QByteArray("") << false << true;
    QTest::newRow("missing") << QByteArray() << false << true;
}

void TestIntroPage::startsFromTheChoiceHandedOver()
{
    QFETCH(QByteArray, found);
    QFETCH(bool, gateway2);
    QFETCH(bool, rewritten);

    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    const QString gateFile = folder + QStringLiteral("/gate");
    if (!found.isNull()) QVERIFY(CHandoverDir::writeFile(QStringLiteral("gate"), found));
    // Taken before the page is built, since the constructor may already replace the file.
    const ino_t before = inode(gateFile);

    ModalCatcher catcher;
    IntroPage page;
    QCOMPARE(button(&page, "gateway2Button")->isChecked(), gateway2);
    QCOMPARE(button(&page, "gateway1Button")->isChecked(), !gateway2);
    // The file says what the page shows; one that already did was not touched.
    QCOMPARE(readFile(gateFile), QByteArray(gateway2 ? "2" : "1"));
    // Equal content would not tell a rewrite from a file left alone. The comparison relies on a
    // write putting a new file in place, which changes the inode; writing into the old file would
    // keep it.
    QCOMPARE(inode(gateFile) != before, rewritten);
    QCOMPARE(catcher.count(), 0);
}

void TestIntroPage::eachClickRewritesTheGateFile_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("gate");

    QTest::newRow("gateway 2") << QStringList{QStringLiteral("gateway2Button")} << QByteArray("2");
    QTest::newRow("2 then 1") << QStringList{QStringLiteral("gateway2Button"),
                                             QStringLiteral("gateway1Button")}
                              << QByteArray("1");
    // The last content is "2" whether or not the second click wrote, so this row depends on the
    // file being removed before each click.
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

void TestIntroPage::anUntrustedFolderGetsNoGateFileAndABox()
{
    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    QVERIFY(QDir().mkdir(folder));
    // mkdir applies the process's umask, so the mode is set explicitly. With 0777 everyone may
    // write to the folder, and that is what makes the page refuse it.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    CHandoverDir::setPath(folder);

    // Has to exist before the page, whose first attempt to write already raises a box.
    ModalCatcher catcher;
    IntroPage page;
    page.show();
    QCOMPARE(catcher.count(), 1);
    QTest::mouseClick(button(&page, "gateway2Button"), Qt::LeftButton);
    QVERIFY(button(&page, "gateway2Button")->isChecked());
    // A failed write does not undo the selection, but ensureGateFile reports it by returning
    // false.
    QVERIFY(!page.ensureGateFile());
    // Hidden entries are included so that a leftover temporary file with a leading dot would be
    // noticed too.
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The same box as the services file's, at the start, at each click and at the finish.
    QCOMPARE(catcher.count(), 3);
    for (const ModalCatcher::Box &box : catcher.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Инсталляция"));
        QCOMPARE(box.text, QStringLiteral("Ошибка записи файла ") + folder + QStringLiteral("/gate"));
    }
}

void TestIntroPage::finishCheckRewritesAGateFileThatIsNotCurrent_data()
{
    QTest::addColumn<QByteArray>("found"); // null: no gate file
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("current") << QByteArray("2") << false;
    // The page shows gateway 2 after the click, so a valid "1" is just as wrong here as a damaged
    // file.
    QTest::newRow("stale") << QByteArray("1") << true;
    QTest::newRow("longer") << QByteArray("2\n") << true;
    QTest::newRow("removed") << QByteArray() << true;
}

void TestIntroPage::finishCheckRewritesAGateFileThatIsNotCurrent()
{
    QFETCH(QByteArray, found);
    QFETCH(bool, rewritten);

    pagetest::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("orvida"));
    CHandoverDir::setPath(folder);
    const QString gateFile = folder + QStringLiteral("/gate");
    ModalCatcher catcher;
    IntroPage page;
    page.show();
    QTest::mouseClick(button(&page, "gateway2Button"), Qt::LeftButton);
    // The click has written "2" by now. Removing the file lets each row put its own content there
    // without the page knowing.
    QVERIFY(QFile::remove(gateFile));
    if (!found.isNull()) QVERIFY(CHandoverDir::writeFile(QStringLiteral("gate"), found));
    // In the "removed" row there is no file to take an inode from. 0 stands for that, so the file
    // written next compares as different.
    const ino_t before = QFileInfo(gateFile).exists() ? inode(gateFile) : 0;

    QVERIFY(page.ensureGateFile());
    QCOMPARE(readFile(gateFile), QByteArray("2"));
    QCOMPARE(inode(gateFile) != before, rewritten);
    QCOMPARE(catcher.count(), 0);
}

QTEST_MAIN(TestIntroPage)
#include "tst_intropage.moc"
