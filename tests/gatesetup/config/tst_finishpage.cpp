/*
 * Checks the wizard's closing page as a widget on its own, with no wizard around it. One test
 * reads its texts, its watermark and the starting state of the two boxes; a table-driven test then
 * clicks boxes and compares the page's accessors with them. Child widgets are looked up by object
 * name, so a name changed in the page has to change here too.
 */
#include "config/finishpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QWizard>
#include <QtTest>

class TestFinishPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt needs this call to register resources that are linked in from a static library, and it
    // has to run before a page asks for them.
    void initTestCase() { Q_INIT_RESOURCE(gatesetup); }
    void showsTheNoteAndBothBoxesTicked();
    void accessorsFollowTheBoxes_data();
    void accessorsFollowTheBoxes();
};

void TestFinishPage::showsTheNoteAndBothBoxesTicked()
{
    FinishPage page;
    QCOMPARE(page.title(), QStringLiteral("<b>Завершение настройки</b>"));
    QCOMPARE(page.pixmap(QWizard::WatermarkPixmap).size(), QSize(260, 450));
    auto *note = page.findChild<QLabel *>(QStringLiteral("noteLabel"));
    QCOMPARE(note->text(),
             QStringLiteral("Для окончания настройки нажмите кнопку \"Завершить\". \n "));
    QVERIFY(note->wordWrap());
    auto *ntp = page.findChild<QCheckBox *>(QStringLiteral("ntpCheckBox"));
    auto *networking = page.findChild<QCheckBox *>(QStringLiteral("networkingCheckBox"));
    QCOMPARE(ntp->text(), QStringLiteral("Перезапустить сервис ntp"));
    QCOMPARE(networking->text(), QStringLiteral("Перезапустить сервис networking"));
    QVERIFY(page.ntpChecked());
    QVERIFY(page.etherChecked());
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("logLabel"))->text(),
             QStringLiteral("Журнал работы программы:\n/var/log/orvida/gatesetup.log"));
}

void TestFinishPage::accessorsFollowTheBoxes_data()
{
    QTest::addColumn<bool>("untickNtp");
    QTest::addColumn<bool>("untickNetworking");
    // There is no row with both columns false, because the test above already covers the untouched
    // page.
    QTest::newRow("ntp unticked") << true << false;
    QTest::newRow("networking unticked") << false << true;
    QTest::newRow("both unticked") << true << true;
}

void TestFinishPage::accessorsFollowTheBoxes()
{
    QFETCH(bool, untickNtp);
    QFETCH(bool, untickNetworking);
    FinishPage page;
    page.show();
    // The boxes start ticked, so a single click unticks one: a true column must read back as
    // false.
    if (untickNtp)
        QTest::mouseClick(page.findChild<QCheckBox *>(QStringLiteral("ntpCheckBox")),
                          Qt::LeftButton);
    if (untickNetworking)
        QTest::mouseClick(page.findChild<QCheckBox *>(QStringLiteral("networkingCheckBox")),
                          Qt::LeftButton);
    QCOMPARE(page.ntpChecked(), !untickNtp);
    QCOMPARE(page.etherChecked(), !untickNetworking);
}

QTEST_MAIN(TestFinishPage)
#include "tst_finishpage.moc"
