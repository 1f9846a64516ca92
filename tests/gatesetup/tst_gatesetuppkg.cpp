#include "chandoverdir.h"
#include "cpackageinstaller.h"
#include "faketools.h"
#include "gatesetup.h"
#include "modalcatcher.h"
#include "pageids.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace
{

// An argument vector that outlives the wizard built from it.
class Arguments
{
public:
    explicit Arguments(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            storage.append(QFile::encodeName(argument));
        for (QByteArray &argument : storage)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return int(storage.size()); }
    char **argv() { return pointers.data(); }

private:
    QByteArrayList storage;
    std::vector<char *> pointers;
};

} // namespace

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
    void closingRefusedDuringTheRun();

private:
    QString writeOffer(const QByteArray &content);

    std::unique_ptr<FakeTools> tools;
};

void TestGateSetupPkg::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void TestGateSetupPkg::init()
{
    tools = std::make_unique<FakeTools>();
    QVERIFY(tools->isValid());
}

void TestGateSetupPkg::cleanup()
{
    tools.reset();
}

QString TestGateSetupPkg::writeOffer(const QByteArray &content)
{
    QFile offer(tools->file(QStringLiteral("offer.txt")));
    if (!offer.open(QIODevice::WriteOnly) || offer.write(content) != content.size())
        qFatal("cannot write the offer file");
    return offer.fileName();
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
    Arguments arguments(full.mid(0, argumentCount));

    ModalCatcher catcher;
    GateSetup wizard(arguments.argc(), arguments.argv());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    if (!error.isEmpty()) QTRY_COMPARE(catcher.count(), 1);
    QTest::qWait(50);

    QStringList boxes;
    for (const ModalCatcher::Box &box : catcher.boxes())
        boxes << box.title + QStringLiteral(": ") + box.text;
    QCOMPARE(boxes, error.isEmpty() ? QStringList()
                                    : QStringList{QStringLiteral("Инсталляция: ") + error});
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
    tools->use(QStringLiteral("notinstalled"));
    Arguments arguments({QStringLiteral("gatesetup"), QStringLiteral("-pkg"), QStringLiteral("x"),
                         writeOffer("/p/one.deb|Один\n/p/two.rpm|Два\n/p/three.deb|Три\n")});
    GateSetup wizard(arguments.argc(), arguments.argv());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    QCheckBox *first = wizard.page(PageId::PkgStart)->findChildren<QCheckBox *>().first();
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(6, first->height() / 2));
    QVERIFY(!first->isChecked());
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
    QCOMPARE(wizard.currentId(), int(PageId::PkgFinish));
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    QAbstractButton *finish = wizard.button(QWizard::FinishButton);
    QCOMPARE(finish->text(), QStringLiteral("Установить"));
    QCOMPARE(wizard.currentPage()->findChildren<QProgressBar *>().size(), 2);

    QTest::mouseClick(finish, Qt::LeftButton);

    QCOMPARE(
        tools->log(),
        (QStringList{QStringLiteral("rpm [-qip] [/p/two.rpm]"), QStringLiteral("rpm [-qi] [two]"),
                     QStringLiteral("rpm [-i] [--force] [/p/two.rpm]"),
                     QStringLiteral("dpkg [-f] [/p/three.deb] [Package]"),
                     QStringLiteral("dpkg [-s] [three]"),
                     QStringLiteral("dpkg [-i] [--force-overwrite] [/p/three.deb]")}));
    for (const QProgressBar *bar : wizard.currentPage()->findChildren<QProgressBar *>())
        QCOMPARE(bar->text(), QStringLiteral("100%"));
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
    tools->use(QStringLiteral("failing"));
    Arguments arguments({QStringLiteral("gatesetup"), QStringLiteral("-pkg"), QStringLiteral("x"),
                         writeOffer("/p/exit1.deb|A\n/p/exit2.rpm|B\n/p/exit0.deb|C\n")});
    GateSetup wizard(arguments.argc(), arguments.argv());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.next();
    wizard.button(QWizard::FinishButton)->click();
    QVERIFY(wizard.isVisible());

    QTimer::singleShot(0, &wizard, [&] {
        if (how == QLatin1String("finish"))
            wizard.button(QWizard::FinishButton)->click();
        else if (how == QLatin1String("close"))
            wizard.close();
        else
            QTest::keyClick(&wizard, Qt::Key_Escape);
    });
    QTimer::singleShot(5000, [] { QApplication::exit(-1); }); // a guard, never reached
    QCOMPARE(QApplication::exec(), 2);
    QVERIFY(!wizard.isVisible());
}

void TestGateSetupPkg::closingRefusedDuringTheRun()
{
    tools->use(QStringLiteral("slow")); // the install takes a second
    Arguments arguments({QStringLiteral("gatesetup"), QStringLiteral("-pkg"), QStringLiteral("x"),
                         writeOffer("/p/demo.deb|Demo\n")});
    GateSetup wizard(arguments.argc(), arguments.argv());
    auto *page = qobject_cast<PkgFinishPage *>(wizard.page(PageId::PkgFinish));
    page->installer()->setQueryTimeout(100);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.next();

    bool tried = false;
    QTimer::singleShot(500, &wizard, [&] {
        tried = true;
        QVERIFY(!wizard.close());
        QTest::keyClick(&wizard, Qt::Key_Escape);
        QVERIFY(wizard.isVisible());
    });
    wizard.button(QWizard::FinishButton)->click();

    QVERIFY(tried);
    QVERIFY(wizard.isVisible());
    QCOMPARE(page->runState(), PkgFinishPage::RunState::Ended);
    QCOMPARE(tools->log().constLast(),
             QStringLiteral("dpkg [-i] [--force-overwrite] [/p/demo.deb]"));
}

QTEST_MAIN(TestGateSetupPkg)
#include "tst_gatesetuppkg.moc"
