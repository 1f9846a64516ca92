#include "toolkitsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QWizard>
#include <QtTest>

// The toolkit set-up of the program: its style, and Qt's own Russian texts under any locale.
// The test runs under C.UTF-8 (see CMakeLists.txt), a locale whose own catalogue is English.
class TestToolkitSetup : public QObject
{
    Q_OBJECT

private slots:
    // First: once installed, a catalogue stays for the rest of the process.
    void withoutTheCatalogueButtonsStayEnglish();
    void buttonsAreRussianWhateverTheLocale();
};

namespace
{

QString wizardButton(QWizard::WizardButton which)
{
    QWizard wizard;
    return wizard.buttonText(which);
}

} // namespace

void TestToolkitSetup::withoutTheCatalogueButtonsStayEnglish()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(!setUpToolkit(*qApp, empty.path()));
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("windows"));
    QCOMPARE(wizardButton(QWizard::NextButton), QStringLiteral("&Next >"));
}

void TestToolkitSetup::buttonsAreRussianWhateverTheLocale()
{
    QCOMPARE(QLocale::system().language(), QLocale::C);
    QVERIFY2(setUpToolkit(*qApp), "qttranslations5-l10n is not installed");
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("windows"));
    QCOMPARE(wizardButton(QWizard::NextButton), QStringLiteral("&Далее >"));
    QCOMPARE(wizardButton(QWizard::FinishButton), QStringLiteral("&Завершить"));
    QCOMPARE(wizardButton(QWizard::CancelButton), QStringLiteral("Отмена"));

    // The replace question's buttons, which the operator answers with Alt and a letter.
    QMessageBox box(QMessageBox::Question, QStringLiteral("demo"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
}

QTEST_MAIN(TestToolkitSetup)
#include "tst_toolkitsetup.moc"
